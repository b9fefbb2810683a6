/*
 * Lets the page release a native object by its number: handle() knows the single command close,
 * passes the id to the shared table and turns the table's refusal into the invalid-id error.
 */
#include "services/resources_service.h"

namespace veloria::services {

ResourcesService::ResourcesService(ipc::ResourceTable& table) : table_(table) {}

std::optional<ipc::CommandResult> ResourcesService::handle(const std::string& command,
                                                           const ipc::CommandArgs& args) {
  if (command != "close") return std::nullopt;
  auto rid = ipc::require_u32(args, "rid", command);
  if (!rid) return rid.as_result();
  if (!table_.close(*rid)) return ipc::CommandResult::Error(ipc::invalid_resource_text(*rid));
  return ipc::CommandResult::Ok();
}

}  // namespace veloria::services
