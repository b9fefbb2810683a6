#include "services/image_service.h"

#include "ipc/access_policy.h"

namespace veloria::services {

ImageService::ImageService()
    : UnavailableService("image", ipc::allowed_commands_of(ipc::program_policy(), "image")) {}

}  // namespace veloria::services
