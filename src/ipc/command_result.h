// The one answer every command produces: a JSON value or an error text.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <utility>

namespace veloria::ipc {

using Json = nlohmann::json;

class CommandResult {
 public:
  static CommandResult Ok(Json value = nullptr) {
    return CommandResult(true, std::move(value), {});
  }
  static CommandResult Error(std::string text) {
    return CommandResult(false, nullptr, std::move(text));
  }

  bool ok() const { return ok_; }
  // The JSON result; null for an error.
  const Json& value() const { return value_; }
  // The error text; empty for a success.
  const std::string& error() const { return error_; }

 private:
  CommandResult(bool ok, Json value, std::string error)
      : ok_(ok), value_(std::move(value)), error_(std::move(error)) {}

  bool ok_;
  Json value_;
  std::string error_;
};

}  // namespace veloria::ipc
