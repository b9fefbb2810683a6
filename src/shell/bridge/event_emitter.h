// How the native side sends an event to every listener of the page and of the native side.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace veloria::shell {

// Thread-safe.
using EventEmitter = std::function<void(const std::string& event, const nlohmann::json& payload)>;

}  // namespace veloria::shell
