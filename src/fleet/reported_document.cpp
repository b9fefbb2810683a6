/*
 * Builds the JSON document a screen reports from inputs the caller has gathered, and formats its
 * times. Each time goes through iso8601(), which adds the offset to the UTC seconds, splits the
 * sum into days and seconds, and has civil_from_days() find the date. Unknown values are written
 * as null, so the document keeps the same top-level keys.
 */
#include "fleet/reported_document.h"

#include <cstdio>
#include <cstdlib>

namespace veloria::fleet {
namespace {

// The civil date of a count of days since 1970-01-01 (proleptic Gregorian calendar), after
// Howard Hinnant's days_from_civil, so that no time zone of the process's is consulted.
void civil_from_days(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
  // Moves day 0 to 1 March of year 0, so that a leap day is the last day of its counted year. For
  // 1970-01-01, 0 becomes 719468: era 4, day 135080 of the era, year 369 of it, day 306 of that
  // year.
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Months count from March as 0. Day 306 gives shifted month 10, which is January, and day 1;
  // January and February belong to the next calendar year, so 369 + 1600 + 1 is 1970.
  const unsigned shifted_month = (5 * day_of_year + 2) / 153;
  day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  year = static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
}

// Rounds down where C++ division rounds towards zero; `by` must be positive. One second before
// 1970 is -1, which gives day -1 and second 86399 (23:59:59), not day 0 with a negative time.
std::int64_t floor_divide(std::int64_t value, std::int64_t by) {
  const std::int64_t quotient = value / by;
  return quotient * by > value ? quotient - 1 : quotient;
}

Json time_or_null(const std::optional<WallTime>& time, std::chrono::seconds offset) {
  return time ? Json(iso8601(*time, offset)) : Json(nullptr);
}

Json rev_or_null(const std::optional<std::uint64_t>& rev) {
  return rev ? Json(*rev) : Json(nullptr);
}

}  // namespace

const char* show_state_name(ShowState state) {
  switch (state) {
    case ShowState::kLive:
      return "live";
    case ShowState::kStale:
      return "stale";
    case ShowState::kFailed:
      return "failed";
    case ShowState::kNothing:
      return "nothing";
    case ShowState::kOff:
      return "off";
  }
  // Reached only by a value outside the enumeration; the switch has no default, so a compiler can
  // warn of a state left out.
  return "nothing";
}

std::string iso8601(WallTime time, std::chrono::seconds utc_offset) {
  const std::int64_t local =
      floor_divide(
          std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count(),
          1000) +
      utc_offset.count();
  const std::int64_t days = floor_divide(local, 86400);
  const std::int64_t second_of_day = local - days * 86400;
  std::int64_t year = 0;
  unsigned month = 0;
  unsigned day = 0;
  civil_from_days(days, year, month, day);
  // Hours and minutes come from the absolute value and the sign is written apart, so -1800 seconds
  // gives "-00:30"; a signed hour of 0 would lose the minus.
  const long long offset_minutes = std::llabs(utc_offset.count()) / 60;
  char text[128];
  std::snprintf(
      text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lld%c%02lld:%02lld",
      static_cast<long long>(year), month, day, static_cast<long long>(second_of_day / 3600),
      static_cast<long long>(second_of_day / 60 % 60), static_cast<long long>(second_of_day % 60),
      utc_offset.count() < 0 ? '-' : '+', offset_minutes / 60, offset_minutes % 60);
  return text;
}

Json reported_document(const ReportedInputs& inputs) {
  const std::chrono::seconds offset = inputs.utc_offset;
  // Started as an object, as a default Json is null: with no settings the document then holds {}
  // here, and likewise {} for revs and [] for refused.
  Json settings = Json::object();
  for (const auto& [key, setting] : inputs.settings) {
    settings[key] = Json{{"value", setting.value}, {"from", setting.from}};
  }
  Json revs = Json::object();
  for (const auto& [source, rev] : inputs.revs) revs[source] = rev;
  Json refused = Json::array();
  for (const Refusal& refusal : inputs.refused) {
    refused.push_back(Json{{"from", refusal.from},
                           {"rev", rev_or_null(refusal.rev)},
                           {"reason", refusal.reason},
                           {"at", iso8601(refusal.at, offset)}});
  }
  Json last_error = nullptr;
  if (inputs.last_error) {
    last_error =
        Json{{"reason", inputs.last_error->reason}, {"at", iso8601(inputs.last_error->at, offset)}};
  }
  return Json{
      {"at", iso8601(inputs.at, offset)},
      {"version", inputs.version},
      {"uptime_s", inputs.uptime_s},
      {"settings", std::move(settings)},
      {"revs", std::move(revs)},
      {"shows", Json{{"state", show_state_name(inputs.shows.state)},
                     {"address", inputs.shows.address},
                     {"since", time_or_null(inputs.shows.since, offset)}}},
      {"lastError", std::move(last_error)},
      {"refused", std::move(refused)},
      {"recoveries", Json{{"page", inputs.page_recoveries}, {"site", inputs.site_recoveries}}},
      {"memory", inputs.memory ? Json(*inputs.memory) : Json(nullptr)},
  };
}

}  // namespace veloria::fleet
