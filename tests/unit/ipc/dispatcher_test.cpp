// Every way a page call can go through the dispatcher: refused by the policy, sent to a service
// that does not exist, not handled, answered, or handed to the application command table; plus
// ordering, one reply per call and the exit notification.
#include "ipc/dispatcher.h"

#include "../exit_without_bound.h"

#include "app/policy_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace veloria::ipc {
namespace {

using app::program_policy;

// The calls the fake services saw and their exit notifications, in the order they happened.
class Log {
 public:
  void add(std::string entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  // Hands over the entries and leaves the log empty in one locked step, so whatever is taken next
  // was added after this call. The lock also lets entries be added on a different thread from the
  // one that takes them.
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(entries_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> entries_;
};

using Handler = std::function<CommandResult(const CommandArgs&)>;

// A service that answers the commands it has handlers for and logs "service|command" for each
// call it answers.
class FakeService : public Service {
 public:
  // The log is kept by reference and must outlive the service. The tests declare it before the
  // services and the dispatcher, so it is destroyed after them.
  FakeService(std::string name, Log& log, std::map<std::string, Handler> handlers)
      : name_(std::move(name)), log_(log), handlers_(std::move(handlers)) {}

  const std::string& name() const override { return name_; }

  std::optional<CommandResult> handle(const std::string& command,
                                      const CommandArgs& args) override {
    auto it = handlers_.find(command);
    // nullopt means that the service has no such command, which the dispatcher reports as "not
    // found". Nothing is logged in that case, so a row for an unhandled command expects an empty
    // list of calls.
    if (it == handlers_.end()) return std::nullopt;
    // Logged before the handler runs, so a call whose handler throws or rejects its arguments
    // still appears. That is why the "clear" and "get" rows expect an entry together with an
    // error.
    log_.add(name_ + "|" + command);
    return it->second(args);
  }

  // The "exit " prefix sets these entries apart from calls, which are written as
  // "service|command". The exit test sorts the log by it.
  void on_exit() override { log_.add("exit " + name_); }

 private:
  std::string name_;
  Log& log_;
  std::map<std::string, Handler> handlers_;
};

CommandResult ok_null(const CommandArgs&) {
  return CommandResult::Ok();
}

// The application command table: `greet`, and two commands that throw, before and after
// answering.
bool greet_table(const std::string& name, const CommandArgs& args, const Reply& reply) {
  // Throws with no reply given, so the dispatcher has to turn the exception into the answer.
  if (name == "throw_first") throw std::runtime_error("bad table");
  // Here the answer is already out when the exception comes. The dispatcher must swallow it,
  // because reporting it would be a second reply to the same call.
  if (name == "throw_after") {
    reply(CommandResult::Ok("answered"));
    throw std::runtime_error("bad table");
  }
  // Returning false says that the name is not in this table and leaves the answer to the
  // dispatcher. The comparison is exact, so "Greet" and "greet " both end up here.
  if (name != "greet") return false;
  auto who = require_string(args, "name", name);
  // A bad argument is answered here too and still returns true below: the command was recognised,
  // so "not found" would be the wrong message.
  reply(who ? CommandResult::Ok("Hello, " + *who + "! You've been greeted from the native side.")
            : who.as_result());
  return true;
}

// Makes one call and waits for its answer; fails the test when the answer comes twice.
CommandResult call(Dispatcher& dispatcher, const std::string& name, Json args,
                   const Caller& caller) {
  // The promise and the counter are shared with the reply rather than kept on the stack, because a
  // mistaken second reply could arrive after this function has returned.
  auto answer = std::make_shared<std::promise<CommandResult>>();
  auto replies = std::make_shared<std::atomic<int>>(0);
  CommandArgs command_args;
  command_args.value = std::move(args);
  dispatcher.dispatch(name, std::move(command_args), caller, [answer, replies](CommandResult r) {
    // fetch_add returns the count before the addition, so only the first reply sees 0 and sets the
    // promise. Setting a promise twice throws, so a second reply is recorded as a test failure
    // instead.
    if (replies->fetch_add(1) == 0) {
      answer->set_value(std::move(r));
    } else {
      ADD_FAILURE() << "a second reply";
    }
  });
  // Blocks until the first answer is there, whichever thread gives it.
  return answer->get_future().get();
}

// The callers differ from this one in a single respect each where possible: the remote one in its
// context, the settings one in its labels. A refusal in the table can then be put down to that
// difference.
const Caller kMainLocal{"main", "main", ExecutionContext::kLocal};
const Caller kMainRemote{"main", "main", ExecutionContext::kRemote};
const Caller kOtherWindow{"settings", "settings", ExecutionContext::kLocal};
// Carries "main" only as the second label. The table expects store|load to be refused for it,
// although kMainLocal gets through.
const Caller kWebviewOnly{"", "main", ExecutionContext::kLocal};

// `ok` decides which field is compared: `value` for a success, `error` for a rejection. `calls` is
// compared in both cases, which shows whether a refused call stayed away from the services.
struct DispatchCase {
  const char* what;
  std::string name;
  Json args;
  Caller caller;
  bool ok;
  Json value;                      // the result when ok
  std::string error;               // the rejection text otherwise
  std::vector<std::string> calls;  // what the services saw
};

TEST(Dispatcher, ChecksAndRoutesEveryCall) {
  // The program's policy plus two names with a second "|", to show where the name is split.
  AccessPolicy policy = program_policy();
  const Grant main_local{{"main"}, {}, ExecutionContext::kLocal};
  // The policy is keyed by the whole name, so without these two entries the names would be refused
  // before they were split. With them, "plugin:store|get|x" reaches store as command "get|x" and
  // gives "Command get|x not found"; a split at the last bar would look for a service called
  // "store|get" instead.
  policy.allowed["plugin:store|get|x"] = {main_local};
  policy.allowed["plugin:tray|set|x"] = {main_local};

  Log log;
  // Filled in by the set_fullscreen handler and checked after the table has run, to show that the
  // argument itself reached the service. It starts as null, so a handler that never ran would be
  // noticed.
  Json fullscreen_value;
  auto window = std::make_shared<FakeService>(
      "window", log,
      std::map<std::string, Handler>{
          {"set_fullscreen", [&fullscreen_value](const CommandArgs& args) {
             auto value = require_bool(args, "value", "set_fullscreen");
             if (!value) return value.as_result();
             fullscreen_value = *value;
             return CommandResult::Ok();
           }}});
  // "load" succeeds, "get" checks its arguments first, and "clear" fails by throwing. The lambda
  // for "clear" names its return type because a body that only throws would be deduced as void,
  // which Handler does not accept.
  auto store = std::make_shared<FakeService>(
      "store", log,
      std::map<std::string, Handler>{
          {"load", [](const CommandArgs&) { return CommandResult::Ok(17); }},
          {"get",
           [](const CommandArgs& args) {
             auto rid = require_u32(args, "rid", "get");
             if (!rid) return rid.as_result();
             return CommandResult::Ok(Json::array({nullptr, false}));
           }},
          {"clear",
           [](const CommandArgs&) -> CommandResult { throw std::runtime_error("disk gone"); }}});
  auto opener = std::make_shared<FakeService>(
      "opener", log, std::map<std::string, Handler>{{"open_url", ok_null}});
  auto shortcuts = std::make_shared<FakeService>(
      "global-shortcut", log, std::map<std::string, Handler>{{"register", ok_null}});
  // Registered without handlers, so an allowed webview command passes the policy, finds its
  // service and is then turned down by it. Tray is the contrast: its commands pass the policy but
  // no such service is registered.
  auto webview = std::make_shared<FakeService>("webview", log, std::map<std::string, Handler>{});

  Dispatcher dispatcher(policy, {window, store, opener, shortcuts, webview}, greet_table);

  // A refusal quotes the whole name as the page sent it, prefix included. The "not found" and
  // "failed" texts for services quote only the part after the first bar.
  const auto refused = [](const std::string& name) {
    return "Command " + name + " not allowed by ACL";
  };
  const std::string greeting = "Hello, Ana! You've been greeted from the native side.";

  // The rows pin the order of the checks. "plugin:nothing|x" is refused rather than reported as an
  // unknown service, so the policy comes before the lookup. Names that do not start with "plugin:"
  // skip the policy, which is why "foo" from a remote page is "not found" and not refused. Names
  // are matched as they stand, without trimming or folding case: "greet " keeps its space, which
  // gives two spaces in "Command greet  not found".
  const std::vector<DispatchCase> cases = {
      {"set_fullscreen from the main window's own page",
       "plugin:window|set_fullscreen",
       {{"label", "main"}, {"value", true}},
       kMainLocal,
       true,
       nullptr,
       "",
       {"window|set_fullscreen"}},
      {"close is not in the table",
       "plugin:window|close",
       {{"label", "main"}},
       kMainLocal,
       false,
       nullptr,
       refused("plugin:window|close"),
       {}},
      {"minimize is not in the table",
       "plugin:window|minimize",
       Json::object(),
       kMainLocal,
       false,
       nullptr,
       refused("plugin:window|minimize"),
       {}},
      {"set_title is not in the table",
       "plugin:window|set_title",
       {{"value", "x"}},
       kMainLocal,
       false,
       nullptr,
       refused("plugin:window|set_title"),
       {}},
      {"tray passes the policy but does not exist",
       "plugin:tray|new",
       Json::object(),
       kMainLocal,
       false,
       nullptr,
       "plugin tray not found",
       {}},
      {"every tray command is answered the same",
       "plugin:tray|set_tooltip",
       Json::object(),
       kMainLocal,
       false,
       nullptr,
       "plugin tray not found",
       {}},
      {"open_path is refused",
       "plugin:opener|open_path",
       {{"path", "/"}},
       kMainLocal,
       false,
       nullptr,
       refused("plugin:opener|open_path"),
       {}},
      {"open_url is allowed",
       "plugin:opener|open_url",
       {{"url", "https://x"}},
       kMainLocal,
       true,
       nullptr,
       "",
       {"opener|open_url"}},
      {"register is allowed",
       "plugin:global-shortcut|register",
       Json::object(),
       kMainLocal,
       true,
       nullptr,
       "",
       {"global-shortcut|register"}},
      {"register_all is refused",
       "plugin:global-shortcut|register_all",
       Json::object(),
       kMainLocal,
       false,
       nullptr,
       refused("plugin:global-shortcut|register_all"),
       {}},
      {"load in exact spelling",
       "plugin:store|load",
       {{"path", "store.json"}},
       kMainLocal,
       true,
       17,
       "",
       {"store|load"}},
      {"load in other letter case",
       "plugin:store|Load",
       Json::object(),
       kMainLocal,
       false,
       nullptr,
       refused("plugin:store|Load"),
       {}},
      {"load with a trailing space",
       "plugin:store|load ",
       Json::object(),
       kMainLocal,
       false,
       nullptr,
       refused("plugin:store|load "),
       {}},
      {"service name in other letter case",
       "plugin:Store|load",
       Json::object(),
       kMainLocal,
       false,
       nullptr,
       refused("plugin:Store|load"),
       {}},
      {"a remote page is refused an allowed command",
       "plugin:store|load",
       Json::object(),
       kMainRemote,
       false,
       nullptr,
       refused("plugin:store|load"),
       {}},
      {"another window is refused an allowed command",
       "plugin:window|set_fullscreen",
       {{"value", true}},
       kOtherWindow,
       false,
       nullptr,
       refused("plugin:window|set_fullscreen"),
       {}},
      {"a webview label alone grants nothing",
       "plugin:store|load",
       Json::object(),
       kWebviewOnly,
       false,
       nullptr,
       refused("plugin:store|load"),
       {}},
      {"allowed command the service does not handle",
       "plugin:webview|webview_size",
       Json::object(),
       kMainLocal,
       false,
       nullptr,
       "Command webview_size not found",
       {}},
      {"unknown service not in the table",
       "plugin:nothing|x",
       Json::object(),
       kMainLocal,
       false,
       nullptr,
       refused("plugin:nothing|x"),
       {}},
      {"bare prefix",
       "plugin:",
       Json::object(),
       kMainLocal,
       false,
       nullptr,
       refused("plugin:"),
       {}},
      {"split at the first bar: store receives get|x",
       "plugin:store|get|x",
       Json::object(),
       kMainLocal,
       false,
       nullptr,
       "Command get|x not found",
       {}},
      {"split at the first bar: service tray",
       "plugin:tray|set|x",
       Json::object(),
       kMainLocal,
       false,
       nullptr,
       "plugin tray not found",
       {}},
      {"the service's argument error reaches the page",
       "plugin:store|get",
       {{"key", "url"}},
       kMainLocal,
       false,
       nullptr,
       "invalid args `rid` for command `get`: command get missing required key rid",
       {"store|get"}},
      {"a service that throws still answers",
       "plugin:store|clear",
       {{"rid", 1}},
       kMainLocal,
       false,
       nullptr,
       "Command clear failed: disk gone",
       {"store|clear"}},
      {"unknown application command",
       "foo",
       Json::object(),
       kMainLocal,
       false,
       nullptr,
       "Command foo not found",
       {}},
      {"unknown application command from a remote page is not refused",
       "foo",
       Json::object(),
       kMainRemote,
       false,
       nullptr,
       "Command foo not found",
       {}},
      {"application command in other letter case",
       "Greet",
       {{"name", "Ana"}},
       kMainLocal,
       false,
       nullptr,
       "Command Greet not found",
       {}},
      {"application command with a trailing space",
       "greet ",
       {{"name", "Ana"}},
       kMainLocal,
       false,
       nullptr,
       "Command greet  not found",
       {}},
      {"a name without the prefix is an application command",
       "store|load",
       Json::object(),
       kMainLocal,
       false,
       nullptr,
       "Command store|load not found",
       {}},
      {"greet bypasses the policy",
       "greet",
       {{"name", "Ana"}},
       kOtherWindow,
       true,
       greeting,
       "",
       {}},
      {"greet from a remote page", "greet", {{"name", "Ana"}}, kMainRemote, true, greeting, "", {}},
      {"an application command that throws still answers",
       "throw_first",
       Json::object(),
       kMainLocal,
       false,
       nullptr,
       "Command throw_first failed: bad table",
       {}},
      {"one that throws after answering is answered once",
       "throw_after",
       Json::object(),
       kMainLocal,
       true,
       "answered",
       "",
       {}},
      {"greet's argument error",
       "greet",
       {{"name", 5}},
       kMainLocal,
       false,
       nullptr,
       "invalid args `name` for command `greet`: invalid type: integer `5`, expected a string",
       {}},
  };

  // All rows go through the same dispatcher and services, so a row that throws or is refused must
  // also leave them fit for the next one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CommandResult result = call(dispatcher, c.name, c.args, c.caller);
    EXPECT_EQ(result.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(result.value(), c.value);
      EXPECT_EQ(result.error(), "");
    } else {
      EXPECT_EQ(result.error(), c.error);
    }
    // Taking the log empties it for the next row. The entry was added before the handler ran, so
    // it is already there once the answer has arrived.
    EXPECT_EQ(log.take(), c.calls);
  }
  EXPECT_EQ(fullscreen_value, Json(true));
}

// Many calls to two services, made back to back: each service sees its calls in the order they
// were dispatched, and every call is answered exactly once.
TEST(Dispatcher, KeepsOrderPerServiceAndAnswersEveryCallOnce) {
  constexpr int kCalls = 400;
  std::vector<std::atomic<int>> replies(kCalls);
  std::mutex seen_mutex;
  std::map<std::string, std::vector<int>> seen;

  Log log;
  const auto recorder = [&](const std::string& service) {
    return [&, service](const CommandArgs& args) {
      std::lock_guard<std::mutex> lock(seen_mutex);
      seen[service].push_back(args.value.at("seq").get<int>());
      return CommandResult::Ok(args.value.at("seq"));
    };
  };
  auto store = std::make_shared<FakeService>(
      "store", log, std::map<std::string, Handler>{{"set", recorder("store")}});
  auto window = std::make_shared<FakeService>(
      "window", log, std::map<std::string, Handler>{{"title", recorder("window")}});
  Dispatcher dispatcher(program_policy(), {store, window}, greet_table);

  std::vector<int> expected_store;
  std::vector<int> expected_window;
  for (int i = 0; i < kCalls; ++i) {
    const bool to_store = i % 3 != 0;
    (to_store ? expected_store : expected_window).push_back(i);
    CommandArgs args;
    args.value = {{"seq", i}};
    dispatcher.dispatch(to_store ? "plugin:store|set" : "plugin:window|title", std::move(args),
                        kMainLocal, [&replies, i](CommandResult r) {
                          EXPECT_EQ(r.value(), Json(i));
                          replies[i].fetch_add(1);
                        });
  }
  veloria::testing::notify_exit_without_bound(dispatcher);  // drains both workers

  for (int i = 0; i < kCalls; ++i) EXPECT_EQ(replies[i].load(), 1) << "call " << i;
  EXPECT_EQ(seen["store"], expected_store);
  EXPECT_EQ(seen["window"], expected_window);
}

// The exit notification runs every queued call first, then on_exit of each service in the order
// the services were registered (which is not their alphabetical order here). Calls made after it
// are still answered, once, with an error.
TEST(Dispatcher, ExitDrainsQueuedWorkThenNotifiesInRegistrationOrder) {
  Log log;
  std::vector<std::shared_ptr<Service>> services;
  for (const char* name : {"window", "store", "opener", "app"}) {
    services.push_back(std::make_shared<FakeService>(
        name, log,
        std::map<std::string, Handler>{
            {"version", ok_null}, {"set", ok_null}, {"title", ok_null}, {"open_url", ok_null}}));
  }
  Dispatcher dispatcher(program_policy(), services, greet_table);

  constexpr int kPerService = 50;
  std::atomic<int> answered{0};
  const auto count = [&answered](CommandResult r) {
    EXPECT_TRUE(r.ok());
    answered.fetch_add(1);
  };
  for (int i = 0; i < kPerService; ++i) {
    dispatcher.dispatch("plugin:window|title", {}, kMainLocal, count);
    dispatcher.dispatch("plugin:store|set", {}, kMainLocal, count);
    dispatcher.dispatch("plugin:opener|open_url", {}, kMainLocal, count);
    dispatcher.dispatch("plugin:app|version", {}, kMainLocal, count);
  }
  veloria::testing::notify_exit_without_bound(dispatcher);
  EXPECT_EQ(answered.load(), 4 * kPerService);

  const std::vector<std::string> entries = log.take();
  ASSERT_EQ(entries.size(), 4u * kPerService + 4);
  for (std::size_t i = 0; i < 4u * kPerService; ++i) {
    EXPECT_EQ(entries[i].rfind("exit ", 0), std::string::npos) << "entry " << i;
  }
  const std::vector<std::string> exits(entries.end() - 4, entries.end());
  EXPECT_EQ(exits,
            (std::vector<std::string>{"exit window", "exit store", "exit opener", "exit app"}));

  // A second notification does nothing.
  veloria::testing::notify_exit_without_bound(dispatcher);
  EXPECT_TRUE(log.take().empty());

  const CommandResult late = call(dispatcher, "plugin:store|set", Json::object(), kMainLocal);
  EXPECT_FALSE(late.ok());
  EXPECT_EQ(late.error(), "Command set failed: the application is shutting down");
  EXPECT_TRUE(log.take().empty());
}

// Without an application command table every application command is unknown.
TEST(Dispatcher, WithoutAnApplicationTableNoApplicationCommandIsFound) {
  Log log;
  auto store = std::make_shared<FakeService>("store", log, std::map<std::string, Handler>{});
  Dispatcher dispatcher(program_policy(), {store}, nullptr);
  EXPECT_EQ(call(dispatcher, "greet", {{"name", "Ana"}}, kMainLocal).error(),
            "Command greet not found");
}

TEST(Dispatcher, NotAllowedText) {
  // The table test builds its refusals with a helper of its own, so this checks the exported
  // function against the literal text.
  EXPECT_EQ(not_allowed_text("plugin:window|close"),
            "Command plugin:window|close not allowed by ACL");
}

}  // namespace
}  // namespace veloria::ipc
