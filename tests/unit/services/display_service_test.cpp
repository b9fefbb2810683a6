// The display service over a fake site layer: which addresses reach a site view, what the page is
// answered, and the window label.
#include "services/display_service.h"

#include "fakes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace veloria::services {
namespace {

using nlohmann::json;
using testing::args_of;
using testing::FakeSitePort;

TEST(DisplayService, AnswersLoadsRefusalsAndClears) {
  struct Step {
    const char* command;
    json args;
    json answer;
    std::vector<std::string> calls;  // what reached the site layer for this step
  };
  const std::vector<Step> steps = {
      {"load", {{"url", "http://board/"}}, {{"id", 1}, {"started", true}}, {"load http://board/"}},
      // A load is running: it goes on, and the page learns which one it is.
      {"load", {{"url", "http://board/"}}, {{"id", 1}, {"started", false}}, {"load http://board/"}},
      // A refused address shows nothing: what was loading or shown goes.
      {"load", {{"url", "file:///x"}}, {{"refused", "scheme"}}, {"clear"}},
      {"load", {{"url", "https://b/"}}, {{"id", 2}, {"started", true}}, {"load https://b/"}},
      // The page's period bounds the settle wait; 0 is no period.
      {"load",
       {{"url", "https://b/"}, {"period", 20000}},
       {{"id", 2}, {"started", false}},
       {"load https://b/ every 20000 ms"}},
      {"load",
       {{"url", "https://b/"}, {"period", 0}},
       {{"id", 2}, {"started", false}},
       {"load https://b/"}},
      {"load", {{"url", "veloria://localhost/"}}, {{"refused", "own-origin"}}, {"clear"}},
      {"load", {{"url", ""}}, nullptr, {"clear"}},
      {"clear", json::object(), nullptr, {"clear"}},
      {"cover",
       {{"areas",
         {{{"x", 10}, {"y", -2}, {"width", 120}, {"height", 30}},
          {{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}}}}},
       nullptr,
       {"cover 10,-2,120x30 0,0,1x1"}},
      {"cover", {{"areas", json::array()}}, nullptr, {"cover"}},
      // A held load laid out for a width of its own, then shown when the page asks.
      {"load",
       {{"url", "https://c/"}, {"period", 2000}, {"width", 2560}, {"hold", true}},
       {{"id", 3}, {"started", true}},
       {"load https://c/ every 2000 ms as 2560 px held"}},
      {"load",
       {{"url", "https://c/"}, {"width", 1920.5}, {"hold", false}},
       {{"id", 3}, {"started", false}},
       {"load https://c/ as 1920.5 px"}},
      {"load",
       {{"url", "https://c/"}, {"width", nullptr}, {"hold", nullptr}},
       {{"id", 3}, {"started", false}},
       {"load https://c/"}},
      {"show", {{"id", 3}}, true, {"show 3"}},
      {"show", {{"id", 2}}, false, {"show 2"}},
      {"shown", json::object(), nullptr, {"shown"}},
  };
  FakeSitePort port;
  DisplayService service(port);
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.command) + " " + step.args.dump());
    port.calls.clear();
    auto result = service.handle(step.command, args_of(step.args));
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->ok()) << result->error();
    EXPECT_EQ(result->value(), step.answer);
    EXPECT_EQ(port.calls, step.calls);
  }
}

TEST(DisplayService, RefusesBadArgumentsAndUnknownWindows) {
  FakeSitePort port;
  DisplayService service(port);
  struct Case {
    const char* command;
    json args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"load", json::object(),
       "invalid args `url` for command `load`: command load missing required key url"},
      {"load",
       {{"url", 5}},
       "invalid args `url` for command `load`: invalid type: integer `5`, expected a string"},
      {"load", {{"url", "http://b/"}, {"label", "other"}}, "Window other not found"},
      {"load",
       {{"url", "http://b/"}, {"period", -5}},
       "invalid args `period` for command `load`: invalid value: integer `-5`, expected u32"},
      {"load",
       {{"url", "http://b/"}, {"period", "60s"}},
       "invalid args `period` for command `load`: invalid type: string \"60s\", expected u32"},
      {"load",
       {{"url", "http://b/"}, {"width", 0}},
       "invalid args `width` for command `load`: invalid type: integer `0`, expected a number "
       "above 0"},
      {"load",
       {{"url", "http://b/"}, {"width", "2560"}},
       "invalid args `width` for command `load`: invalid type: string \"2560\", expected a number "
       "above 0"},
      {"load",
       {{"url", "http://b/"}, {"hold", 1}},
       "invalid args `hold` for command `load`: invalid type: integer `1`, expected a boolean"},
      {"show", json::object(),
       "invalid args `id` for command `show`: command show missing required key id"},
      {"show", {{"id", 1}, {"label", "other"}}, "Window other not found"},
      {"shown", {{"label", "other"}}, "Window other not found"},
      {"clear", {{"label", "other"}}, "Window other not found"},
      {"cover", {{"areas", json::array()}, {"label", "other"}}, "Window other not found"},
      {"cover",
       {{"areas", "all"}},
       "invalid args `areas` for command `cover`: invalid type: string \"all\", expected a "
       "sequence"},
      // Sizes must be whole pixels above 0; a fraction or a missing member is refused.
      {"cover",
       {{"areas", {{{"x", 0}, {"y", 0}, {"width", 0}, {"height", 5}}}}},
       "invalid args `areas` for command `cover`: invalid type: map, expected an object of whole "
       "numbers x, y, width and height (width and height above 0)"},
      {"cover",
       {{"areas", {{{"x", 0.5}, {"y", 0}, {"width", 3}, {"height", 5}}}}},
       "invalid args `areas` for command `cover`: invalid type: map, expected an object of whole "
       "numbers x, y, width and height (width and height above 0)"},
      {"cover",
       {{"areas", {{{"x", 0}, {"width", 3}, {"height", 5}}}}},
       "invalid args `areas` for command `cover`: invalid type: map, expected an object of whole "
       "numbers x, y, width and height (width and height above 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto result = service.handle(c.command, args_of(c.args));
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->ok());
    EXPECT_EQ(result->error(), c.error);
  }
  EXPECT_TRUE(port.calls.empty());
  EXPECT_FALSE(service.handle("hide", args_of(json::object())));
}

TEST(DisplayService, NamesThePictureShown) {
  FakeSitePort port;
  DisplayService service(port);
  struct Case {
    std::optional<SitePort::Shown> shown;
    json answer;
  };
  const std::vector<Case> cases = {
      {std::nullopt, nullptr},
      {SitePort::Shown{"https://a/", std::nullopt}, {{"url", "https://a/"}, {"width", nullptr}}},
      {SitePort::Shown{"https://b/", 2560.0}, {{"url", "https://b/"}, {"width", 2560.0}}},
  };
  for (const Case& c : cases) {
    port.shown_site = c.shown;
    auto result = service.handle("shown", args_of(json::object()));
    ASSERT_TRUE(result && result->ok());
    EXPECT_EQ(result->value(), c.answer);
  }
}

TEST(DisplayService, ReportsRefusedAddressesAtTheFirstTenthAndHundredth) {
  FakeSitePort port;
  DisplayService service(port);
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 100; ++i) {
    auto result = service.handle("load", args_of({{"url", "file:///etc/passwd"}}));
    ASSERT_TRUE(result && result->ok());
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "veloria-display: the site's address is not an http or https address; it is not "
            "loaded: file:///etc/passwd\n"
            "veloria-display: 10 site addresses refused: the address is not an http or https "
            "address\n"
            "veloria-display: 100 site addresses refused: the address is not an http or https "
            "address\n");
}

// A playlist item whose stored time is unusable is named once per address and value, its
// password hidden; its loads go on.
TEST(DisplayService, NamesAPlaylistItemsUnusableTimeOnce) {
  FakeSitePort port;
  DisplayService service(port);
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) {
    auto item = service.handle(
        "load",
        args_of({{"url", "http://op:secret@host/a"}, {"hold", true}, {"unusableSeconds", 0}}));
    ASSERT_TRUE(item && item->ok());
    ASSERT_TRUE(service.handle("load", args_of({{"url", "http://host/b"}, {"hold", true}}))->ok());
  }
  ASSERT_TRUE(
      service
          .handle("load", args_of({{"url", "http://op:secret@host/a"}, {"unusableSeconds", "5"}}))
          ->ok());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "veloria-display: the playlist's item http://op:***@host/a has no usable time (0, not "
            "1 to 86400 seconds); it is shown for the refresh period\n"
            "veloria-display: the playlist's item http://op:***@host/a has no usable time "
            "(\"5\", not 1 to 86400 seconds); it is shown for the refresh period\n");
  EXPECT_EQ(port.calls.size(), 7u);
}

}  // namespace
}  // namespace veloria::services
