// "resources": the page's handle on objects the native side holds for it.
//
//   close {rid: u32} -> null; the resource's on_close() has run.
//   Failure: "The resource id N is invalid." when no live resource has that handle (never
//   opened, or closed already).
#pragma once

#include "ipc/resource_table.h"
#include "ipc/service.h"

#include <string>

namespace veloria::services {

class ResourcesService : public ipc::Service {
 public:
  // `table` is shared with the services that open resources and must outlive this service.
  explicit ResourcesService(ipc::ResourceTable& table);

  const std::string& name() const override { return name_; }

  // Runs on the UI thread; the table does its own locking, as the store uses it from its worker.
  std::optional<ipc::CommandResult> handle(const std::string& command,
                                           const ipc::CommandArgs& args) override;

 private:
  const std::string name_ = "resources";
  ipc::ResourceTable& table_;
};

}  // namespace veloria::services
