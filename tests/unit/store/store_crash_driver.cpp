// Saves the settings store over and over until it is killed: set "n", a padding whose length
// follows from n and a check value, then save. Started again, it continues from the saved n.
//
// Usage: veloria_store_crash_driver /absolute/path/store.json
// Writes one line to standard output when the store is open and the saving starts.
#include "ipc/resource_table.h"
#include "store/store_service.h"

#include <cstdio>
#include <memory>
#include <string>

using veloria::ipc::CommandArgs;
using veloria::store::Json;

namespace {

Json call(veloria::store::StoreService& service, const std::string& command, Json args) {
  CommandArgs request;
  request.value = std::move(args);
  auto result = service.handle(command, request);
  if (!result || !result->ok()) {
    std::fprintf(stderr, "%s failed: %s\n", command.c_str(), result ? result->error().c_str() : "");
    std::exit(2);
  }
  return result->value();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s /absolute/path/store.json\n", argv[0]);
    return 2;
  }
  auto table = std::make_shared<veloria::ipc::ResourceTable>();
  veloria::store::StoreService service(
      table, [] { return std::nullopt; }, nullptr);
  const Json rid = call(service, "load", {{"path", argv[1]}, {"options", {{"autoSave", false}}}});
  const Json saved = call(service, "get", {{"rid", rid}, {"key", "n"}});
  std::uint64_t n = saved[1].get<bool>() ? saved[0].get<std::uint64_t>() : 0;
  std::fputs("saving\n", stdout);
  std::fflush(stdout);
  for (;;) {
    ++n;
    call(service, "set", {{"rid", rid}, {"key", "n"}, {"value", n}});
    call(service, "set",
         {{"rid", rid}, {"key", "pad"}, {"value", std::string(n * 37 % 4096, 'x')}});
    call(service, "set", {{"rid", rid}, {"key", "check"}, {"value", n * 7}});
    call(service, "save", {{"rid", rid}});
  }
}
