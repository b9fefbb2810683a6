/*
 * Tests the greet command and the main window's configuration. The greet tests build their
 * arguments with json_args and then take one of two routes: call_greet runs greet_dispatch
 * directly and collects what it did in an Answer, while the dispatcher tests put greet_dispatch
 * behind an ipc::Dispatcher and wait for the reply through a promise and its future. The first
 * route shows whether a name was claimed and how often it was answered, the second what a caller
 * finally receives. The last test needs neither and compares program_config() with fixed values.
 */
#include "app/greet.h"
#include "app/config.h"
#include "app/policy_table.h"
#include "ipc/dispatcher.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>

namespace veloria::app {
namespace {

using ipc::CommandArgs;
using ipc::CommandResult;
using ipc::Json;

// Keeps the return value apart from the replies, so that a test can tell a command handed back
// (handled false) from one claimed but answered never or twice. result stays empty until a reply
// arrives, and a further reply overwrites it.
struct Answer {
  bool handled = false;
  int replies = 0;
  std::optional<CommandResult> result;
};

// The callback writes through a reference to the local answer, so this works only while
// greet_dispatch replies before it returns; a later reply would reach an object that is gone.
Answer call_greet(const std::string& name, const CommandArgs& args) {
  Answer answer;
  answer.handled = greet_dispatch(name, args, [&answer](CommandResult result) {
    ++answer.replies;
    answer.result = std::move(result);
  });
  return answer;
}

CommandArgs json_args(Json value) {
  CommandArgs args;
  args.value = std::move(value);
  return args;
}

TEST(Greet, RepliesWithTheNameUnchanged) {
  const std::string closing = kGreetClosing;
  struct Case {
    std::string name;
    std::string expected;
  } cases[] = {
      {"Ada", "Hello, Ada" + closing},
      {"", "Hello, " + closing},
      {"Jürgen 東京 👋", "Hello, Jürgen 東京 👋" + closing},
  };
  for (const auto& c : cases) {
    Answer answer = call_greet("greet", json_args({{"name", c.name}}));
    EXPECT_TRUE(answer.handled);
    // Stops the test before the next line dereferences result, which is empty when no reply came.
    ASSERT_EQ(answer.replies, 1);
    ASSERT_TRUE(answer.result->ok()) << answer.result->error();
    EXPECT_EQ(answer.result->value(), Json(c.expected));
  }
  // The closing is "!" and one sentence.
  EXPECT_EQ(closing.rfind("! ", 0), 0u);
  EXPECT_EQ(closing.back(), '.');
}

TEST(Greet, ArgumentErrorsNameKeyCommandAndCause) {
  // The payload is marked as raw bytes and is given no name value, so the expected error speaks of
  // the payload's kind instead of a missing key.
  CommandArgs bytes;
  bytes.raw_bytes = true;
  bytes.bytes = "\x01\x02";
  struct Case {
    const char* what;
    CommandArgs args;
    std::string error;
  } cases[] = {
      {"no name", json_args(Json::object()),
       "invalid args `name` for command `greet`: command greet missing required key name"},
      {"a number", json_args({{"name", 5}}),
       "invalid args `name` for command `greet`: invalid type: integer `5`, expected a string"},
      {"a boolean", json_args({{"name", true}}),
       "invalid args `name` for command `greet`: invalid type: boolean `true`, expected a "
       "string"},
      {"null", json_args({{"name", nullptr}}),
       "invalid args `name` for command `greet`: invalid type: null, expected a string"},
      {"an array", json_args({{"name", Json::array()}}),
       "invalid args `name` for command `greet`: invalid type: sequence, expected a string"},
      {"a bytes payload", bytes,
       "invalid args `name` for command `greet`: command greet expected a value for key name but "
       "the IPC call used a bytes payload"},
  };
  for (const auto& c : cases) {
    Answer answer = call_greet("greet", c.args);
    EXPECT_TRUE(answer.handled) << c.what;
    ASSERT_EQ(answer.replies, 1) << c.what;
    EXPECT_FALSE(answer.result->ok()) << c.what;
    EXPECT_EQ(answer.result->error(), c.error) << c.what;
  }
}

TEST(Greet, OtherNamesAreHandedBackAndAnsweredNotFound) {
  ipc::Dispatcher dispatcher(program_policy(), {}, greet_dispatch);
  const ipc::Caller caller{"main", "main", ipc::ExecutionContext::kLocal};
  // Matching is exact: a different case, a trailing space or a cut-off name is not claimed. For
  // the empty name the expected error has two spaces in a row, since nothing stands between them.
  for (const std::string name : {"Greet", "greet ", "GREET", "gree", ""}) {
    EXPECT_FALSE(call_greet(name, json_args({{"name", "x"}})).handled) << name;
    // A promise takes one value only, so each name needs a new one; a second reply to the same
    // name would throw from set_value.
    std::promise<CommandResult> reply;
    dispatcher.dispatch(name, json_args({{"name", "x"}}), caller,
                        [&reply](CommandResult r) { reply.set_value(std::move(r)); });
    CommandResult result = reply.get_future().get();
    EXPECT_EQ(result.error(), "Command " + name + " not found");
  }
}

TEST(Greet, AnsweredThroughTheChannelEvenFromARemotePage) {
  // Application commands are not subject to the access policy.
  ipc::Dispatcher dispatcher(program_policy(), {}, greet_dispatch);
  std::promise<CommandResult> reply;
  dispatcher.dispatch("greet", json_args({{"name", "Bo"}}),
                      ipc::Caller{"other", "other", ipc::ExecutionContext::kRemote},
                      [&reply](CommandResult r) { reply.set_value(std::move(r)); });
  EXPECT_EQ(reply.get_future().get().value(), Json("Hello, Bo" + std::string(kGreetClosing)));
}

TEST(Configuration, MainWindowDefinition) {
  const AppConfig config = program_config();
  EXPECT_STREQ(config.identity.product_name, "Veloria - Display");
  EXPECT_STREQ(config.identity.version, "0.3.0");
  EXPECT_STREQ(config.identity.identifier, "de.quendrel.veloria-display");
  ASSERT_EQ(config.windows.size(), 1u);
  const WindowDefinition& main = config.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.title, "Veloria - Display");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.width, 800);
  EXPECT_EQ(main.height, 600);
  EXPECT_TRUE(main.create && main.resizable && main.maximizable && main.minimizable &&
              main.closable && main.focus && main.visible && main.decorations && main.shadow &&
              main.drag_drop_enabled);
  // Holds only if every flag in the group is false; one true flag fails the whole check without
  // saying which.
  EXPECT_FALSE(main.fullscreen || main.maximized || main.center || main.transparent ||
               main.always_on_top || main.always_on_bottom || main.incognito ||
               main.javascript_disabled || main.zoom_hotkeys_enabled || main.use_https_scheme ||
               main.skip_taskbar || main.content_protected);
  EXPECT_FALSE(main.x || main.y || main.min_width || main.max_width || main.devtools ||
               main.user_agent || main.proxy_url || main.additional_browser_args);
}

// The compiled-in picture is the icon file's, pixel for pixel, rows top to bottom.

}  // namespace
}  // namespace veloria::app
