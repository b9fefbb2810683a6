#include "services/image_service.h"

namespace veloria::services {

ImageService::ImageService()
    : UnavailableService("image", {"from_bytes", "from_path", "new", "rgba", "size"}) {}

}  // namespace veloria::services
