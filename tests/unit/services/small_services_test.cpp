// The app, resources, image, menu and global-shortcut services, and the whole set of services
// against the commands the program's access policy lets through.
#include "app/policy_table.h"
#include "services/app_service.h"
#include "services/display_service.h"
#include "services/event_service.h"
#include "services/global_shortcut_service.h"
#include "services/image_service.h"
#include "services/menu_service.h"
#include "services/opener_service.h"
#include "services/path_service.h"
#include "services/resources_service.h"
#include "services/webview_service.h"
#include "services/window_service.h"

#include "fakes.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace veloria::services {
namespace {

using nlohmann::json;
using testing::args_of;

// The identity is filled by position with five different strings, so the table below ties each
// command to one position, and two fields swapped in the service or in AppIdentity would fail.
TEST(AppService, AnswersTheIdentity) {
  AppService service(AppIdentity{"Veloria - Display", "0.3.0", "de.quendrel.veloria-display", "deb",
                                 "WebKitGTK 2.50.6"});
  EXPECT_EQ(service.name(), "app");
  const std::pair<const char*, const char*> cases[] = {
      {"name", "Veloria - Display"},
      {"version", "0.3.0"},
      {"identifier", "de.quendrel.veloria-display"},
      {"bundle_type", "deb"},
      {"shell_version", "WebKitGTK 2.50.6"},
  };
  for (const auto& [command, expected] : cases) {
    auto result = service.handle(command, args_of(json::object()));
    // The outer optional says whether the command is known and the inner result whether it
    // succeeded. The optional is tested first because an empty one must not be dereferenced.
    ASSERT_TRUE(result && result->ok()) << command;
    EXPECT_EQ(result->value(), expected) << command;
  }
  // A command that isn't the service's own gives an empty optional, not an error result. "Name"
  // shows that matching is case-sensitive.
  EXPECT_FALSE(service.handle("engine_version", args_of(json::object())).has_value());
  EXPECT_FALSE(service.handle("Name", args_of(json::object())).has_value());
}

struct ClosingResource : ipc::Resource {
  // Counts the calls instead of setting a flag, so that a second close of the same resource would
  // show as 2.
  void on_close() override { ++closes; }
  int closes = 0;
};

TEST(ResourcesService, Close) {
  ipc::ResourceTable table;
  // The test keeps its own shared pointer, so the counter can still be read once the table has
  // dropped its entry.
  auto resource = std::make_shared<ClosingResource>();
  const std::uint32_t rid = table.add(resource);
  ResourcesService service(table);
  EXPECT_EQ(service.name(), "resources");

  auto closed = service.handle("close", args_of({{"rid", rid}}));
  ASSERT_TRUE(closed && closed->ok());
  EXPECT_TRUE(closed->value().is_null());
  EXPECT_EQ(resource->closes, 1);
  EXPECT_EQ(table.size(), 0u);

  // The id stays dead after the first close: the same call now ends in an error that quotes the
  // id, and the counter stays at 1 because on_close is not run again.
  auto again = service.handle("close", args_of({{"rid", rid}}));
  EXPECT_EQ(again->error(), "The resource id " + std::to_string(rid) + " is invalid.");
  EXPECT_EQ(resource->closes, 1);

  // A missing rid is reported as an argument error, worded differently from the error for an id
  // that the table doesn't hold.
  EXPECT_EQ(service.handle("close", args_of(json::object()))->error(),
            "invalid args `rid` for command `close`: command close missing required key rid");
  EXPECT_FALSE(service.handle("open", args_of(json::object())).has_value());
}

// Built as the program builds them, from its access policy: each answers every command the
// policy allows for it with the error that names it.
TEST(UnavailableServices, EveryCommandIsAnsweredWithItsName) {
  // The constructors below and the expectations in the loop both take their command lists from
  // this policy, so a command added to it for one of the three services is covered without an edit
  // here.
  const ipc::AccessPolicy& policy = app::program_policy();
  ImageService image(ipc::allowed_commands_of(policy, "image"));
  MenuService menu(ipc::allowed_commands_of(policy, "menu"));
  GlobalShortcutService shortcuts(ipc::allowed_commands_of(policy, "global-shortcut"));
  // The pointers own nothing. The three services are locals declared before the vector and so
  // outlive it.
  const std::vector<std::pair<ipc::Service*, const char*>> cases = {
      {&image, "image"},
      {&menu, "menu"},
      {&shortcuts, "global-shortcut"},
  };
  for (const auto& [service, name] : cases) {
    EXPECT_EQ(service->name(), name);
    const std::vector<std::string> commands = ipc::allowed_commands_of(policy, name);
    // With an empty list the inner loop would run zero times and the test would pass without
    // having checked a single command.
    EXPECT_FALSE(commands.empty()) << name;
    for (const auto& command : commands) {
      // The same shortcut argument goes to every command, including those of image and menu,
      // because the expected error depends on the service and command names alone.
      auto result = service->handle(command, args_of({{"shortcut", "Ctrl+Q"}}));
      ASSERT_TRUE(result.has_value()) << name << " " << command;
      EXPECT_FALSE(result->ok());
      EXPECT_EQ(result->error(),
                std::string(name) + "." + command + " is not available in this program");
    }
    // Keeps two outcomes apart: a listed command is answered with an error, while an unlisted one
    // gives an empty optional.
    EXPECT_FALSE(service->handle("no_such_command", args_of(json::object())).has_value());
  }
}

// The command lists come from the caller, and only those are answered.
TEST(UnavailableServices, AnswerTheCommandsTheyAreGiven) {
  ImageService image({"size", "extra"});
  MenuService menu({"popup"});
  GlobalShortcutService shortcuts({"register"});
  // The flag is the expected has_value(). "new" is given to neither image nor menu and is refused
  // by both, while "extra" is answered just because it is in the list passed to the constructor.
  const std::vector<std::pair<ipc::Service*, std::vector<std::pair<std::string, bool>>>> cases = {
      {&image, {{"size", true}, {"extra", true}, {"new", false}, {"rgba", false}}},
      {&menu, {{"popup", true}, {"append", false}, {"new", false}}},
      {&shortcuts,
       {{"register", true},
        {"register_all", false},
        {"unregister_all", false},
        {"unregister", false},
        {"is_registered", false}}},
  };
  for (const auto& [service, commands] : cases) {
    for (const auto& [command, answered] : commands) {
      EXPECT_EQ(service->handle(command, args_of(json::object())).has_value(), answered)
          << service->name() << " " << command;
    }
  }
}

// A launcher that must never be reached from this test.
class UnusedLauncher : public DesktopLauncher {
 public:
  // Commands are sent with an empty object in the test below, so there is no URI or path to open
  // and arriving here is a failure. ADD_FAILURE marks the test as failed but doesn't leave the
  // function, hence the return.
  std::optional<std::string> open_uri(const std::string& uri,
                                      const std::optional<std::string>&) override {
    ADD_FAILURE() << "opened " << uri;
    return std::nullopt;
  }
  std::optional<std::string> reveal(const std::string& path) override {
    ADD_FAILURE() << "revealed " << path;
    return std::nullopt;
  }
};

// Every command the policy allows for a service of this library is one of that service's
// commands: it is answered (with a result or an error), never "not found". Only the settings
// store and the fleet (services of their own) and the tray (which does not exist) are left out.
TEST(AllServices, AnswerEveryCommandThePolicyAllows) {
  // The fakes and the table are declared before the vector of services. Locals are destroyed in
  // reverse order, so they outlive the services built on them.
  testing::FakeWindowPort port;
  testing::FakeSitePort sites;
  testing::FakeSink sink;
  ipc::ResourceTable table;
  std::vector<std::unique_ptr<ipc::Service>> services;
  // A blank identity is enough, as is the empty directory table further down, since this test asks
  // only whether a command is answered, and an error counts as an answer.
  services.push_back(std::make_unique<AppService>(AppIdentity{}));
  services.push_back(std::make_unique<DisplayService>(sites));
  services.push_back(std::make_unique<EventService>(sink));
  const ipc::AccessPolicy& policy = app::program_policy();
  services.push_back(
      std::make_unique<GlobalShortcutService>(ipc::allowed_commands_of(policy, "global-shortcut")));
  services.push_back(std::make_unique<ImageService>(ipc::allowed_commands_of(policy, "image")));
  services.push_back(std::make_unique<MenuService>(ipc::allowed_commands_of(policy, "menu")));
  services.push_back(std::make_unique<OpenerService>(policy.service_scopes.at("opener"),
                                                     std::make_unique<UnusedLauncher>()));
  services.push_back(std::make_unique<PathService>(DirectoryTable{}));
  services.push_back(std::make_unique<ResourcesService>(table));
  services.push_back(std::make_unique<WebviewService>(port));
  services.push_back(std::make_unique<WindowService>(port));
  std::map<std::string, ipc::Service*> by_name;
  // The map borrows the pointers and the vector keeps ownership. Keys come from name(), so a
  // service whose name differs from the one in the policy is not found by the lookup below.
  for (const auto& service : services) by_name[service->name()] = service.get();

  int checked = 0;
  for (const auto& [full_name, grants] : policy.allowed) {
    // Keys have the form plugin:service|command. For example, "plugin:window|title" is cut to
    // "window|title" and then split at the first bar into "window" and "title".
    const std::string rest = full_name.substr(std::string("plugin:").size());
    const std::string service = rest.substr(0, rest.find('|'));
    const std::string command = rest.substr(rest.find('|') + 1);
    if (service == "store" || service == "fleet" || service == "tray") continue;
    // Has to stop the test here: for an unknown service, by_name[service] would insert a null
    // pointer and the next statement would call through it.
    ASSERT_EQ(by_name.count(service), 1u) << full_name;
    EXPECT_TRUE(by_name[service]->handle(command, args_of(json::object())).has_value())
        << full_name;
    ++checked;
  }
  // The sum is 86. Adding or removing a policy command for one of the checked services changes the
  // count, so this number has to be updated with the policy. It also catches a loop that skips
  // more than intended.
  EXPECT_EQ(checked, 113 - 14 - 2 - 11);
  // With an empty object no command has its value argument, so a fullscreen request must be
  // refused before it gets to the port.
  EXPECT_TRUE(port.fullscreen_calls.empty());
}

}  // namespace
}  // namespace veloria::services
