/*
 * Turns the page's commands into calls on the site port and the port's results into JSON. handle()
 * first turns away foreign commands, then reads the label, and each branch checks its own
 * arguments before it touches the port. A port result that says the window is unknown becomes the
 * same error in every branch. Loads take the longest path: an empty or refused address clears the
 * window instead, and refusals and unusable times are reported on standard error at a limited
 * rate, from counts kept in the service.
 */
#include "services/display_service.h"

#include "ipc/window_label.h"
#include "rules/address_text.h"

#include "assets/site_address_refusal.h"
#include "services/window_service.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace veloria::services {
namespace {

using ipc::CommandResult;
using nlohmann::json;

// The areas of a cover command, or the error text.
ipc::ArgResult<std::vector<SitePort::Area>> read_areas(const ipc::CommandArgs& args,
                                                       const std::string& command) {
  using Result = ipc::ArgResult<std::vector<SitePort::Area>>;
  auto list = ipc::require_array(args, "areas", command);
  if (!list) return Result::Error(list.error());
  std::vector<SitePort::Area> areas;
  for (const json& item : *list) {
    // Reads one field, or nothing when it is missing, not an integer or out of range. The bounds
    // of 1 << 20 either way let the value fit an int; `low` is 1 for sizes, so an empty area is
    // refused.
    const auto whole = [&](const char* key, long low) -> std::optional<int> {
      if (!item.is_object() || !item.contains(key)) return std::nullopt;
      const json& v = item[key];
      if (!v.is_number_integer()) return std::nullopt;
      const auto n = v.get<long long>();
      if (n < low || n > 1 << 20) return std::nullopt;
      return static_cast<int>(n);
    };
    const auto x = whole("x", -(1 << 20));
    const auto y = whole("y", -(1 << 20));
    const auto width = whole("width", 1);
    const auto height = whole("height", 1);
    // One bad area refuses the whole list, so the port is not handed part of a cover. An empty
    // list passes.
    if (!x || !y || !width || !height) {
      return Result::Error(ipc::invalid_args_text(
          "areas", command,
          ipc::invalid_type_cause(item,
                                  "an object of whole numbers x, y, width and height (width "
                                  "and height above 0)")));
    }
    areas.push_back({*x, *y, *width, *height});
  }
  return Result::Value(std::move(areas));
}

// The `width` of a load: absent or null for none, else a number above 0 and at most 1 << 20.
ipc::ArgResult<std::optional<double>> read_width(const ipc::CommandArgs& args,
                                                 const std::string& command) {
  using Result = ipc::ArgResult<std::optional<double>>;
  const json& all = args.value;
  if (!all.is_object() || !all.contains("width") || all["width"].is_null()) {
    return Result::Value(std::nullopt);
  }
  const json& width = all["width"];
  // Written as not above 0, rather than as at most 0, so that a NaN would fail as well.
  if (!width.is_number() || !(width.get<double>() > 0) || width.get<double>() > (1 << 20)) {
    return Result::Error(ipc::invalid_args_text(
        "width", command, ipc::invalid_type_cause(width, "a number above 0")));
  }
  return Result::Value(width.get<double>());
}

// The `hold` of a load: absent or null for false.
ipc::ArgResult<bool> read_hold(const ipc::CommandArgs& args, const std::string& command) {
  const json& all = args.value;
  // An explicit null is caught here and means false, like a missing key, rather than going on to
  // require_bool.
  if (!all.is_object() || !all.contains("hold") || all["hold"].is_null()) {
    return ipc::ArgResult<bool>::Value(false);
  }
  return ipc::require_bool(args, "hold", command);
}

}  // namespace

DisplayService::DisplayService(SitePort& port) : port_(port) {}

void DisplayService::name_unusable_time(const std::string& url, const ipc::CommandArgs& args) {
  const json& all = args.value;
  if (!all.is_object() || !all.contains("unusableSeconds")) return;
  // The value is kept as JSON text, so any type can be named, and the number 0 and the string "0"
  // count as different values.
  const std::string value = all["unusableSeconds"].dump();
  // insert() tells whether the pair is new. JSON text escapes line breaks, so the last one in the
  // key always parts address from value.
  if (!named_times_.insert(url + '\n' + value).second) return;
  std::fprintf(stderr,
               "veloria-display: the playlist's item %s has no usable time (%s, not 1 to 86400 "
               "seconds); it is shown for the refresh period\n",
               rules::address_for_display(url).c_str(), value.c_str());
}

std::optional<CommandResult> DisplayService::handle(const std::string& command,
                                                    const ipc::CommandArgs& args) {
  // Tested before any argument is read, so an unknown command gets std::nullopt and not an
  // argument error.
  if (command != "load" && command != "clear" && command != "cover" && command != "show" &&
      command != "shown") {
    return std::nullopt;
  }
  auto label_arg = ipc::optional_string(args, "label", command);
  if (!label_arg) return label_arg.as_result();
  const std::string label = label_arg->value_or(ipc::kMainWindowLabel);

  if (command == "clear") {
    if (!port_.clear(label)) return CommandResult::Error(window_not_found_text(label));
    return CommandResult::Ok();
  }

  if (command == "cover") {
    auto areas = read_areas(args, command);
    if (!areas) return areas.as_result();
    if (!port_.cover(label, *areas)) return CommandResult::Error(window_not_found_text(label));
    return CommandResult::Ok();
  }

  if (command == "show") {
    auto id = ipc::require_u32(args, "id", command);
    if (!id) return id.as_result();
    // Two answers in one: an empty result means the window is unknown, while a false inside it is
    // a valid reply to the page.
    const auto shown = port_.show(label, *id);
    if (!shown) return CommandResult::Error(window_not_found_text(label));
    return CommandResult::Ok(json(*shown));
  }

  if (command == "shown") {
    std::optional<SitePort::Shown> shown;
    // The return value tells whether the window exists; `shown` stays empty when that window has
    // no picture, which is answered with null.
    if (!port_.shown(label, shown)) return CommandResult::Error(window_not_found_text(label));
    if (!shown) return CommandResult::Ok(json(nullptr));
    return CommandResult::Ok(
        json{{"url", shown->address}, {"width", shown->width ? json(*shown->width) : json()}});
  }

  // Only "load" is left here. All its arguments are read before the port is called, so a bad one
  // leaves the picture as it was.
  auto url = ipc::require_string(args, "url", command);
  if (!url) return url.as_result();
  auto period_arg = ipc::optional_u32(args, "period", command);
  if (!period_arg) return period_arg.as_result();
  auto width = read_width(args, command);
  if (!width) return width.as_result();
  auto hold = read_hold(args, command);
  if (!hold) return hold.as_result();
  SitePort::LoadOptions options;
  // A period of 0 is treated like a missing one: the option keeps its default.
  if (*period_arg && **period_arg > 0) options.period = std::chrono::milliseconds(**period_arg);
  options.width = *width;
  options.hold = *hold;
  // An empty address shows nothing; neither does one that is refused, and what was shown goes.
  const auto refusal = url->empty() ? std::nullopt : assets::site_address_refusal(*url);
  if (url->empty() || refusal) {
    // Clearing comes first, so a refusal for an unknown window returns the error and is not
    // counted.
    if (!port_.clear(label)) return CommandResult::Error(window_not_found_text(label));
    // Each reason has its own count, created at 0 on first use. The first refusal prints the
    // address; the 10th, 100th and so on print only the total and the reason.
    if (refusal && refusals_[*refusal].add()) {
      const rules::ReportCount& count = refusals_[*refusal];
      const char* why =
          *refusal == "scheme" ? "is not an http or https address" : "is the program's own origin";
      if (count.first()) {
        std::fprintf(stderr, "veloria-display: the site's address %s; it is not loaded: %s\n", why,
                     rules::address_for_display(*url).c_str());
      } else {
        std::fprintf(stderr, "veloria-display: %lu site addresses refused: the address %s\n",
                     count.count(), why);
      }
    }
    // A refusal is a successful answer that carries its reason, so the page can tell it from an
    // empty address, which gives null.
    return CommandResult::Ok(refusal ? json{{"refused", *refusal}} : json(nullptr));
  }
  // Placed after the refusal branch, so only addresses that go on to the port have their time
  // named. The load goes ahead either way.
  name_unusable_time(*url, args);
  const auto load = port_.load(label, *url, options);
  if (!load) return CommandResult::Error(window_not_found_text(label));
  return CommandResult::Ok(json{{"id", load->id}, {"started", load->started}});
}

}  // namespace veloria::services
