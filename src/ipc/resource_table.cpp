#include "ipc/resource_table.h"

#include "base/platform.h"

#include <random>
#include <string>

namespace veloria::ipc {

std::uint32_t random_handle() {
  std::uint32_t value = 0;
  if (base::system_random(&value, sizeof value)) return value;
  // The system's random source is always present on the systems we run on; the library's source
  // rather than a fixed number all the same.
  return std::random_device{}();
}

ResourceTable::ResourceTable() : source_(random_handle) {}
ResourceTable::ResourceTable(HandleSource source) : source_(std::move(source)) {}

std::uint32_t ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::uint32_t rid = source_();
  while (live_.count(rid) != 0) rid = source_();
  live_.emplace(rid, std::move(resource));
  return rid;
}

std::shared_ptr<Resource> ResourceTable::get(std::uint32_t rid) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = live_.find(rid);
  return it == live_.end() ? nullptr : it->second;
}

bool ResourceTable::close(std::uint32_t rid) {
  std::shared_ptr<Resource> closed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = live_.find(rid);
    if (it == live_.end()) return false;
    closed = std::move(it->second);
    live_.erase(it);
  }
  // Outside the table's lock: a resource may take its own locks while closing.
  closed->on_close();
  return true;
}

std::size_t ResourceTable::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return live_.size();
}

std::string invalid_resource_text(std::uint32_t rid) {
  return "The resource id " + std::to_string(rid) + " is invalid.";
}

}  // namespace veloria::ipc
