// Objects the native side holds for the page, named by unsigned 32-bit handles ("rid").
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace veloria::ipc {

class Resource {
 public:
  virtual ~Resource() = default;
  // Called once when the page (or the service that owns it) closes the handle.
  virtual void on_close() {}
};

// Thread-safe. Handles are drawn from the system's random source and drawn again while they equal
// a live handle.
class ResourceTable {
 public:
  // Source of candidate handles; replaceable so tests can force collisions.
  using HandleSource = std::function<std::uint32_t()>;

  ResourceTable();
  explicit ResourceTable(HandleSource source);

  // Registers the resource and returns its new handle.
  std::uint32_t add(std::shared_ptr<Resource> resource);

  // The live resource behind the handle, or nullptr.
  std::shared_ptr<Resource> get(std::uint32_t rid) const;

  // Removes the handle and calls the resource's on_close(). Returns false when the handle names
  // nothing.
  bool close(std::uint32_t rid);

  std::size_t size() const;

 private:
  HandleSource source_;
  mutable std::mutex mutex_;
  std::unordered_map<std::uint32_t, std::shared_ptr<Resource>> live_;
};

// "The resource id N is invalid."
std::string invalid_resource_text(std::uint32_t rid);

// A handle from the system's random source (base::system_random).
std::uint32_t random_handle();

}  // namespace veloria::ipc
