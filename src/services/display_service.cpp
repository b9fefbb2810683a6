#include "services/display_service.h"

#include "assets/asset_handler.h"
#include "services/window_service.h"

#include <algorithm>
#include <cctype>

namespace veloria::services {
namespace {

using ipc::CommandResult;
using nlohmann::json;

constexpr const char kDefaultLabel[] = "main";

// The scheme of an address in lower case ("" when it has none): letters, digits, "+", "-" and "."
// up to the first ":", starting with a letter.
std::string scheme_of(const std::string& address) {
  const auto colon = address.find(':');
  if (colon == std::string::npos || colon == 0) return "";
  std::string scheme = address.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return "";
  for (char& c : scheme) {
    const auto u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && c != '+' && c != '-' && c != '.') return "";
    c = static_cast<char>(std::tolower(u));
  }
  return scheme;
}

}  // namespace

std::optional<std::string> site_address_refusal(const std::string& address) {
  const std::string scheme = scheme_of(address);
  if (scheme == "http" || scheme == "https") return std::nullopt;
  const std::string own(assets::kOwnOrigin);
  if (scheme == own.substr(0, own.find(':'))) return "own-origin";
  return "scheme";
}

DisplayService::DisplayService(SitePort& port) : port_(port) {}

std::optional<CommandResult> DisplayService::handle(const std::string& command,
                                                    const ipc::CommandArgs& args) {
  if (command != "load" && command != "clear") return std::nullopt;
  auto label_arg = ipc::optional_string(args, "label", command);
  if (!label_arg) return label_arg.as_result();
  const std::string label = label_arg->value_or(kDefaultLabel);

  if (command == "clear") {
    if (!port_.clear(label)) return CommandResult::Error(window_not_found_text(label));
    return CommandResult::Ok();
  }

  auto url = ipc::require_string(args, "url", command);
  if (!url) return url.as_result();
  // An empty address shows nothing; neither does one that is refused, and what was shown goes.
  const auto refusal = url->empty() ? std::nullopt : site_address_refusal(*url);
  if (url->empty() || refusal) {
    if (!port_.clear(label)) return CommandResult::Error(window_not_found_text(label));
    return CommandResult::Ok(refusal ? json{{"refused", *refusal}} : json(nullptr));
  }
  const auto load = port_.load(label, *url);
  if (!load) return CommandResult::Error(window_not_found_text(label));
  return CommandResult::Ok(json{{"id", load->id}, {"started", load->started}});
}

}  // namespace veloria::services
