// The command bridge on any message: decoding, the access policy, dispatch, the argument readers
// and two services that guard the file system and the desktop, each answer encoded as the page
// receives it. Properties besides "no crash":
// - every call gets exactly one answer, and every answer is a JSON object the page can read,
//   carrying the call's id;
// - the path service never resolves a folder code to a path outside that folder;
// - the opener hands the desktop only addresses in its scope and only absolute paths that exist,
//   exactly as they were checked.
#include "ipc/access_policy.h"
#include "ipc/bridge_message.h"
#include "ipc/dispatcher.h"
#include "services/opener_service.h"
#include "services/path_service.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using veloria::ipc::AccessPolicy;
using veloria::ipc::Caller;
using veloria::ipc::CommandArgs;
using veloria::ipc::CommandResult;
using veloria::ipc::ExecutionContext;
using veloria::ipc::Json;
using veloria::services::Directory;
using veloria::services::DirectoryTable;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bridge: %s\n", what.c_str());
  std::abort();
}

bool starts_with(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The folders behind the codes: one with a trailing slash and one at the root, where ".."
// handling is easiest to get wrong.
const DirectoryTable& folders() {
  static const DirectoryTable table = {
      {Directory::kHome, "/home/kiosk"},
      {Directory::kConfig, "/home/kiosk/.config/"},
      {Directory::kTemp, "/tmp"},
      {Directory::kRuntime, "/"},
      {Directory::kAppConfig, "/home/kiosk/.config/de.quendrel.veloria-display"},
  };
  return table;
}

// Whether `path` is `folder` or lies inside it, by plain string comparison on the normalized
// folder.
bool inside(const std::string& path, const std::string& folder) {
  std::string base = folder;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (path == base) return true;
  return starts_with(path, base == "/" ? "/" : base + "/");
}

// The program's opener scope, checked here by prefix rather than by the policy's patterns.
bool in_opener_scope(const std::string& url) {
  for (std::string_view scheme : {"mailto:", "tel:", "http://", "https://"}) {
    if (starts_with(url, scheme)) return true;
  }
  return false;
}

// Stands in for the desktop: checks what it is asked to open and opens nothing. The real launcher
// hands the strings on as C strings, so a NUL byte would cut them short of what was checked.
class CheckingLauncher : public veloria::services::DesktopLauncher {
 public:
  // The program's id is compared as a whole string, so any `with` is safe.
  std::optional<std::string> open_uri(const std::string& uri,
                                      const std::optional<std::string>&) override {
    if (uri.find('\0') != std::string::npos) fail("opener: address with a NUL byte: " + uri);
    if (!in_opener_scope(uri)) fail("opener: address outside the scope: " + uri);
    return std::nullopt;
  }
  std::optional<std::string> reveal(const std::string& path) override {
    if (path.find('\0') != std::string::npos) fail("opener: path with a NUL byte: " + path);
    struct stat info {};
    if (path.empty() || path[0] != '/' || ::stat(path.c_str(), &info) != 0) {
      fail("opener: revealing a path that is not absolute or does not exist: " + path);
    }
    return std::nullopt;
  }
};

// Runs a service's commands on the calling thread, so that each input is answered before the
// next one; the command handling is the service's own.
class InlineService : public veloria::ipc::Service {
 public:
  explicit InlineService(std::shared_ptr<veloria::ipc::Service> inner) : inner_(std::move(inner)) {}
  const std::string& name() const override { return inner_->name(); }
  std::optional<CommandResult> handle(const std::string& command,
                                      const CommandArgs& args) override {
    return inner_->handle(command, args);
  }

 private:
  std::shared_ptr<veloria::ipc::Service> inner_;
};

// The path service, with its answers to resolve_directory checked against the folder table.
class CheckedPathService : public veloria::ipc::Service {
 public:
  const std::string& name() const override { return inner_.name(); }
  std::optional<CommandResult> handle(const std::string& command,
                                      const CommandArgs& args) override {
    std::optional<CommandResult> result = inner_.handle(command, args);
    if (command != "resolve_directory" || !result || !result->ok()) return result;
    const Json& code = args.value.at("directory");
    auto folder = folders().find(static_cast<Directory>(code.get<std::uint32_t>()));
    if (folder == folders().end()) fail("path: a folder that is not in the table was resolved");
    const std::string& resolved = result->value().get_ref<const std::string&>();
    if (!inside(resolved, folder->second)) {
      fail("path: " + args.value.dump() + " resolved to " + resolved + ", outside " +
           folder->second);
    }
    return result;
  }

 private:
  veloria::services::PathService inner_{folders()};
};

// A service whose commands are the argument readers: "string", "bool", "u32", "f64", "value",
// "object", "array", "optional_string", "optional_object", each reading the member "k". A value
// read must be of the type asked for.
class ArgumentReaders : public veloria::ipc::Service {
 public:
  const std::string& name() const override { return name_; }
  std::optional<CommandResult> handle(const std::string& command,
                                      const CommandArgs& args) override {
    namespace ipc = veloria::ipc;
    const std::string key = "k";
    if (command == "string") return answer(ipc::require_string(args, key, command));
    if (command == "bool") return answer(ipc::require_bool(args, key, command));
    if (command == "u32") {
      auto read = ipc::require_u32(args, key, command);
      if (read && args.value.at(key) != Json(*read)) fail("u32 read as another number");
      return answer(read);
    }
    if (command == "f64") return answer(ipc::require_f64(args, key, command));
    if (command == "value") return answer(ipc::require_value(args, key, command));
    if (command == "object") {
      auto read = ipc::require_object(args, key, command);
      if (read && !read->is_object()) fail("object read as another type");
      return answer(read);
    }
    if (command == "array") {
      auto read = ipc::require_array(args, key, command);
      if (read && !read->is_array()) fail("array read as another type");
      return answer(read);
    }
    if (command == "optional_string") {
      auto read = ipc::optional_string(args, key, command);
      if (!read) return read.as_result();
      return CommandResult::Ok(*read ? Json(**read) : Json());
    }
    if (command == "optional_object") {
      auto read = ipc::optional_object(args, key, command);
      if (!read) return read.as_result();
      if (*read && !(*read)->is_object()) fail("optional object read as another type");
      return CommandResult::Ok(*read ? **read : Json());
    }
    return std::nullopt;
  }

 private:
  template <typename T>
  static CommandResult answer(const veloria::ipc::ArgResult<T>& read) {
    if (!read) {
      if (read.error().rfind("invalid args `k` for command `", 0) != 0) {
        fail("argument error without the channel's text: " + read.error());
      }
      return read.as_result();
    }
    return CommandResult::Ok(Json(*read));
  }

  const std::string name_ = "args";
};

AccessPolicy make_policy() {
  const veloria::ipc::Grant main_window{{"main"}, {}, ExecutionContext::kLocal};
  AccessPolicy policy;
  for (const char* command : {"basename", "dirname", "extname", "is_absolute", "join", "normalize",
                              "resolve", "resolve_directory"}) {
    policy.allowed[std::string("plugin:path|") + command] = {main_window};
  }
  for (const char* command : {"open_url", "reveal_item_in_dir"}) {
    policy.allowed[std::string("plugin:opener|") + command] = {main_window};
  }
  for (const char* command : {"string", "bool", "u32", "f64", "value", "object", "array",
                              "optional_string", "optional_object"}) {
    policy.allowed[std::string("plugin:args|") + command] = {main_window};
  }
  policy.denied["plugin:args|value"] = {{{"*"}, {}, ExecutionContext::kLocal}};
  policy.service_scopes["opener"] = {{"mailto:*", "tel:*", "http://*", "https://*"}, {}};
  return policy;
}

veloria::ipc::Dispatcher& dispatcher() {
  static const AccessPolicy policy = make_policy();
  static veloria::ipc::Dispatcher instance(
      policy,
      {std::make_shared<CheckedPathService>(),
       std::make_shared<InlineService>(std::make_shared<veloria::services::OpenerService>(
           policy.service_scopes.at("opener"), std::make_unique<CheckingLauncher>())),
       std::make_shared<ArgumentReaders>()},
      [](const std::string& name, const CommandArgs&, const veloria::ipc::Reply& reply) {
        if (name != "greet") return false;
        reply(CommandResult::Ok("hello"));
        return true;
      });
  return instance;
}

// The reply as the page reads it: an object with "ok", and the call's id.
void check_reply(const std::string& text, const Json& id) {
  const Json reply = Json::parse(text, nullptr, false);
  if (!reply.is_object() || !reply.contains("ok") || !reply.at("ok").is_boolean()) {
    fail("a reply the page cannot read: " + text);
  }
  if (!reply.contains("id")) fail("a reply without the call's id: " + text);
  // Ids are compared through their text: replacement of invalid UTF-8 cannot occur in an id
  // that came from parsed JSON.
  if (reply.at("id") != id) fail("a reply with another id: " + text);
}

}  // namespace

// The first byte picks the caller and whether the page posted a string at all; the rest is the
// message.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t pick = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  static const Caller callers[] = {{"main", "main", ExecutionContext::kLocal},
                                   {"main", "main", ExecutionContext::kRemote},
                                   {"other", "other", ExecutionContext::kLocal}};
  const Caller& caller = callers[pick % 3];
  const std::optional<std::string_view> message =
      (pick & 0x80) != 0 ? std::nullopt : std::optional<std::string_view>(text);

  veloria::ipc::BridgeMessage decoded = veloria::ipc::decode_call(message);
  if (auto* malformed = std::get_if<veloria::ipc::MalformedCall>(&decoded)) {
    check_reply(veloria::ipc::encode_malformed(*malformed), malformed->id);
    return 0;
  }
  auto& call = std::get<veloria::ipc::DecodedCall>(decoded);
  int answers = 0;
  std::string reply;
  dispatcher().dispatch(call.name, std::move(call.args), caller, [&](CommandResult result) {
    ++answers;
    reply = veloria::ipc::encode_reply(call.id, result);
  });
  if (answers != 1) fail("a call answered " + std::to_string(answers) + " times");
  check_reply(reply, call.id);
  return 0;
}
