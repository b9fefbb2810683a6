// "image": image handles. The program makes no images for the page, so every command is answered
// with "image.COMMAND is not available in this program".
#pragma once

#include "services/unavailable_service.h"

namespace veloria::services {

class ImageService : public UnavailableService {
 public:
  // `commands`: the image commands the access policy allows.
  explicit ImageService(std::vector<std::string> commands);
};

}  // namespace veloria::services
