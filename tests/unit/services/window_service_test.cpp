// The window and webview services over a fake windowing layer: answer shapes, the label
// argument, actions reaching the port, and their failures.
#include "services/window_service.h"
#include "services/webview_service.h"

#include "fakes.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace veloria::services {
namespace {

using nlohmann::json;
using testing::args_of;
using testing::FakeWindowPort;

// The work area begins 32 pixels down and is 32 shorter (1080 - 32 = 1048), so answering with the
// full area in place of the work area would be noticed.
MonitorInfo left_screen() {
  MonitorInfo m;
  m.name = "HDMI-1";
  m.position = {0, 0};
  m.size = {1920, 1080};
  m.work_area_position = {0, 32};
  m.work_area_size = {1920, 1048};
  m.scale_factor = 1.0;
  return m;
}

// Adjoins the left screen at x = 1920 and reaches to 1920 + 2560 = 4480. It starts above zero,
// covering y from -200 up to but not including 1240, which exercises negative coordinates.
MonitorInfo right_screen() {
  MonitorInfo m;
  m.name = "DP-2";
  m.position = {1920, -200};
  m.size = {2560, 1440};
  m.work_area_position = {1920, -200};
  m.work_area_size = {2560, 1440};
  m.scale_factor = 2.0;
  return m;
}

// The answer expected for left_screen(), so the two must be changed together. Note the camel-case
// keys and the work area nested as its own position and size.
const json kLeftScreenJson = {
    {"name", "HDMI-1"},
    {"size", {{"width", 1920}, {"height", 1080}}},
    {"position", {{"x", 0}, {"y", 0}}},
    {"workArea",
     {{"position", {{"x", 0}, {"y", 32}}}, {"size", {{"width", 1920}, {"height", 1048}}}}},
    {"scaleFactor", 1.0}};

// A main window whose every field but the flags differs from the defaults (the flags are tested
// one at a time), and a second window that differs from it.
FakeWindowPort make_port() {
  // Returned by value, so each test gets a port of its own and may change it freely.
  FakeWindowPort port;
  WindowState main;
  main.label = "main";
  main.title = "Veloria - Display";
  // Inner and outer values all differ, so a query answered from the wrong one of the two fails.
  main.inner_size = {800, 600};
  main.outer_size = {810, 640};
  main.inner_position = {105, 140};
  main.outer_position = {100, 100};
  main.scale_factor = 1.5;
  main.theme = "dark";
  main.current_monitor = left_screen();
  port.windows["main"] = main;

  // Sizes, flags and monitor are left at their defaults on purpose: the label test expects them to
  // come out as zeros, false and null.
  WindowState aux;
  aux.label = "aux";
  aux.title = "Aux";
  aux.theme = "light";
  port.windows["aux"] = aux;

  port.screens = {left_screen(), right_screen()};
  port.primary = left_screen();
  port.cursor = PhysicalPosition{12, -3};
  // The second webview is called "side" but sits in window "aux". The differing labels reveal a
  // mix-up between a webview's label and its window's.
  port.views = {{"main", "main", {0, 0}, {800, 600}}, {"side", "aux", {10, 20}, {300, 200}}};
  return port;
}

TEST(WindowService, QueriesMapTheSnapshotToAnswerShapes) {
  FakeWindowPort port = make_port();
  WindowService service(port);
  const std::vector<std::pair<std::string, json>> cases = {
      {"title", "Veloria - Display"},
      {"inner_size", {{"width", 800}, {"height", 600}}},
      {"outer_size", {{"width", 810}, {"height", 640}}},
      {"inner_position", {{"x", 105}, {"y", 140}}},
      {"outer_position", {{"x", 100}, {"y", 100}}},
      {"scale_factor", 1.5},
      {"theme", "dark"},
      {"current_monitor", kLeftScreenJson},
  };
  for (const auto& [command, expected] : cases) {
    SCOPED_TRACE(command);
    // An explicit "main", no label and a null label must all select the same window, so each query
    // runs three times.
    for (const json& args : {json{{"label", "main"}}, json::object(), json{{"label", nullptr}}}) {
      auto result = service.handle(command, args_of(args));
      ASSERT_TRUE(result.has_value());
      ASSERT_TRUE(result->ok()) << result->error();
      EXPECT_EQ(result->value(), expected);
    }
  }
}

// Each flag is set alone in turn: its own query answers true and every other one false, so two
// flags swapped or one answered from the wrong field cannot pass.
TEST(WindowService, EachFlagIsAnsweredByItsOwnQuery) {
  // Member pointers let one table pair each field with its query. A new flag needs a row here to
  // be covered.
  const std::vector<std::pair<bool WindowState::*, std::string>> flags = {
      {&WindowState::fullscreen, "is_fullscreen"},
      {&WindowState::maximized, "is_maximized"},
      {&WindowState::minimized, "is_minimized"},
      {&WindowState::focused, "is_focused"},
      {&WindowState::visible, "is_visible"},
      {&WindowState::decorated, "is_decorated"},
      {&WindowState::resizable, "is_resizable"},
      {&WindowState::maximizable, "is_maximizable"},
      {&WindowState::minimizable, "is_minimizable"},
      {&WindowState::closable, "is_closable"},
      {&WindowState::enabled, "is_enabled"},
      {&WindowState::always_on_top, "is_always_on_top"},
  };
  for (const auto& [set_flag, set_query] : flags) {
    SCOPED_TRACE("only " + set_query);
    // Built anew in each round, so that the flag set in the previous round is gone. The check also
    // relies on WindowState's flags starting as false: one that started as true would make its
    // query answer true in the wrong rounds.
    FakeWindowPort port = make_port();
    port.windows["main"].*set_flag = true;
    WindowService service(port);
    for (const auto& [flag, query] : flags) {
      auto result = service.handle(query, args_of({{"label", "main"}}));
      ASSERT_TRUE(result && result->ok()) << query;
      // Wrapping the comparison in json demands a real JSON boolean, so an answer of 1 or "true"
      // would not pass.
      EXPECT_EQ(result->value(), json(query == set_query)) << query;
    }
  }
}

TEST(WindowService, LabelSelectsTheWindow) {
  FakeWindowPort port = make_port();
  WindowService service(port);
  // Title and theme differ from those of "main", so falling back to the main window is caught. A
  // size never set comes out as zeros, but a window without a monitor answers null.
  const std::vector<std::pair<std::string, json>> cases = {
      {"title", "Aux"},
      {"theme", "light"},
      {"is_fullscreen", false},
      {"inner_size", {{"width", 0}, {"height", 0}}},
      {"current_monitor", nullptr},
  };
  for (const auto& [command, expected] : cases) {
    auto result = service.handle(command, args_of({{"label", "aux"}}));
    ASSERT_TRUE(result && result->ok()) << command;
    EXPECT_EQ(result->value(), expected) << command;
  }
}

TEST(WindowService, MonitorsCursorAndWindowList) {
  FakeWindowPort port = make_port();
  WindowService service(port);

  auto monitors = service.handle("available_monitors", args_of(json::object()));
  ASSERT_TRUE(monitors && monitors->ok());
  ASSERT_EQ(monitors->value().size(), 2u);
  EXPECT_EQ(monitors->value()[0], kLeftScreenJson);
  EXPECT_EQ(monitors->value()[1]["name"], "DP-2");
  // The extra parentheses are needed by the macro: commas inside braces alone would be taken as
  // separators between macro arguments.
  EXPECT_EQ(monitors->value()[1]["position"], (json{{"x", 1920}, {"y", -200}}));
  EXPECT_EQ(monitors->value()[1]["scaleFactor"], 2.0);

  EXPECT_EQ(service.handle("primary_monitor", args_of(json::object()))->value(), kLeftScreenJson);
  EXPECT_EQ(service.handle("cursor_position", args_of(json::object()))->value(),
            (json{{"x", 12}, {"y", -3}}));
  // The expected order is aux before main, although make_port() adds main first. Two plain strings
  // in braces make a JSON array here, not an object.
  EXPECT_EQ(service.handle("get_all_windows", args_of(json::object()))->value(),
            (json{"aux", "main"}));

  // Both are cleared after the service was built, so the answers below also show that it reads the
  // port on each call. The two gaps are treated differently: no primary monitor is a null answer,
  // no cursor position an error.
  port.primary.reset();
  port.cursor.reset();
  EXPECT_EQ(service.handle("primary_monitor", args_of(json::object()))->value(), nullptr);
  auto cursor = service.handle("cursor_position", args_of(json::object()));
  EXPECT_EQ(cursor->error(), "The cursor position is not available");
}

TEST(WindowService, MonitorFromPoint) {
  FakeWindowPort port = make_port();
  WindowService service(port);
  // The left and top edges belong to a screen, the right and bottom ones don't: x = 1919.5 is
  // still on the left screen, 1920 is on the right one, and 4480 is on neither. The right screen's
  // scale factor of 2.0 doesn't shrink its area, since x = 3000 still hits it.
  const std::vector<std::pair<json, json>> cases = {
      {{{"x", 0}, {"y", 0}}, "HDMI-1"},
      {{{"x", 1919.5}, {"y", 1079}}, "HDMI-1"},
      {{{"x", 1920}, {"y", 0}}, "DP-2"},
      {{{"x", 3000}, {"y", -200}}, "DP-2"},
      {{{"x", 1000}, {"y", 1080}}, nullptr},  // below the left screen
      {{{"x", -1}, {"y", 5}}, nullptr},
      {{{"x", 4480}, {"y", 0}}, nullptr},  // just right of the right screen
  };
  for (const auto& [point, expected_name] : cases) {
    auto result = service.handle("monitor_from_point", args_of(point));
    ASSERT_TRUE(result && result->ok()) << point.dump();
    // A point on no screen is a successful null answer, which has no name to look up, so it is
    // checked separately.
    if (expected_name.is_null()) {
      EXPECT_TRUE(result->value().is_null()) << point.dump();
    } else {
      EXPECT_EQ(result->value()["name"], expected_name) << point.dump();
    }
  }
}

TEST(WindowService, ActionsReachThePort) {
  FakeWindowPort port = make_port();
  WindowService service(port);

  auto on = service.handle("set_fullscreen", args_of({{"label", "main"}, {"value", true}}));
  ASSERT_TRUE(on && on->ok()) << on->error();
  EXPECT_TRUE(on->value().is_null());
  // The label is left out here, and the recorded call must still carry "main".
  auto off = service.handle("set_fullscreen", args_of({{"value", false}}));
  ASSERT_TRUE(off && off->ok());
  auto toggle = service.handle("internal_toggle_maximize", args_of({{"label", "aux"}}));
  ASSERT_TRUE(toggle && toggle->ok());

  // Compares the whole record, which fixes the order of the calls, the label and the value, and
  // shows that nothing else was sent.
  EXPECT_EQ(port.fullscreen_calls,
            (std::vector<std::pair<std::string, bool>>{{"main", true}, {"main", false}}));
  EXPECT_EQ(port.toggle_calls, std::vector<std::string>{"aux"});
}

TEST(WindowService, Failures) {
  FakeWindowPort port = make_port();
  WindowService service(port);
  // Labels are case-sensitive, so "Main" is unknown. Arguments of the wrong type are refused, not
  // converted: the string "true" is no boolean and the integer 1 is no label.
  const std::vector<std::tuple<std::string, json, std::string>> cases = {
      {"title", {{"label", "ghost"}}, "Window ghost not found"},
      {"is_fullscreen", {{"label", "Main"}}, "Window Main not found"},
      {"set_fullscreen", {{"label", "ghost"}, {"value", true}}, "Window ghost not found"},
      {"internal_toggle_maximize", {{"label", "ghost"}}, "Window ghost not found"},
      {"set_fullscreen",
       {{"label", "main"}},
       "invalid args `value` for command `set_fullscreen`: command set_fullscreen missing "
       "required key value"},
      {"set_fullscreen",
       {{"label", "main"}, {"value", "true"}},
       "invalid args `value` for command `set_fullscreen`: invalid type: string \"true\", "
       "expected a boolean"},
      {"title",
       {{"label", 1}},
       "invalid args `label` for command `title`: invalid type: integer `1`, expected a string"},
      {"monitor_from_point",
       {{"x", 1}},
       "invalid args `y` for command `monitor_from_point`: command monitor_from_point missing "
       "required key y"},
  };
  // Failures here are results holding an error, never an empty optional. The record checked after
  // the loop holds one entry, for "ghost": that request was passed on with its unknown label,
  // while the two with a bad value stopped before the port.
  for (const auto& [command, args, expected] : cases) {
    auto result = service.handle(command, args_of(args));
    ASSERT_TRUE(result.has_value()) << command;
    EXPECT_FALSE(result->ok()) << command;
    EXPECT_EQ(result->error(), expected) << command;
  }
  // A refused fullscreen request never reached the port for a missing value.
  EXPECT_EQ(port.fullscreen_calls, (std::vector<std::pair<std::string, bool>>{{"ghost", true}}));

  // The window is gone once the program ends; a query then fails like an unknown label.
  port.windows.clear();
  // The error names "main" although no label was given, so the default is filled in before the
  // window is looked up.
  EXPECT_EQ(service.handle("title", args_of(json::object()))->error(), "Window main not found");
}

TEST(WindowService, CommandsOutsideItsListAreNotItsCommands) {
  FakeWindowPort port = make_port();
  WindowService service(port);
  // Includes plausible window actions, a known command in the wrong case and the empty string. All
  // must give an empty optional, which tells the caller that the command is not this service's.
  for (const char* command : {"close", "destroy", "minimize", "set_title", "Title", ""}) {
    EXPECT_FALSE(service.handle(command, args_of(json::object())).has_value()) << command;
  }
  EXPECT_TRUE(port.fullscreen_calls.empty());
  EXPECT_EQ(service.name(), "window");
}

TEST(WebviewService, Answers) {
  FakeWindowPort port = make_port();
  WebviewService service(port);
  EXPECT_EQ(service.name(), "webview");

  // Each webview is listed with its own label and that of its window, in the order in which the
  // port holds them.
  EXPECT_EQ(service.handle("get_all_webviews", args_of(json::object()))->value(),
            (json{{{"label", "main"}, {"windowLabel", "main"}},
                  {{"label", "side"}, {"windowLabel", "aux"}}}));
  EXPECT_EQ(service.handle("webview_size", args_of(json::object()))->value(),
            (json{{"width", 800}, {"height", 600}}));
  // The label argument names a webview, not a window: "side" is found although no window has that
  // label. The size query before it gives no label and gets the webview "main".
  EXPECT_EQ(service.handle("webview_position", args_of({{"label", "side"}}))->value(),
            (json{{"x", 10}, {"y", 20}}));
  EXPECT_EQ(service.handle("webview_size", args_of({{"label", "side"}}))->value(),
            (json{{"width", 300}, {"height", 200}}));

  // Only the shape of the answer is checked: the command is known and succeeds with null.
  auto devtools = service.handle("internal_toggle_devtools", args_of(json::object()));
  ASSERT_TRUE(devtools && devtools->ok());
  EXPECT_TRUE(devtools->value().is_null());

  // The message says "Webview", not "Window", so the two services' lookup failures can be told
  // apart.
  EXPECT_EQ(service.handle("webview_size", args_of({{"label", "ghost"}}))->error(),
            "Webview ghost not found");
  // Only the size query is a command here; its setter gives an empty optional.
  EXPECT_FALSE(service.handle("set_webview_size", args_of(json::object())).has_value());
}

}  // namespace
}  // namespace veloria::services
