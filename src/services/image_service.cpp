/*
 * Gives UnavailableService the name "image" and the commands it is to answer.
 */
#include "services/image_service.h"

#include <utility>

namespace veloria::services {

ImageService::ImageService(std::vector<std::string> commands)
    : UnavailableService("image", std::move(commands)) {}

}  // namespace veloria::services
