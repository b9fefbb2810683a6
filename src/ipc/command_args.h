// Arguments of one command call and the readers that turn missing or mistyped members into the
// channel's argument error text:
//   "invalid args `KEY` for command `COMMAND`: " + cause
#pragma once

#include "ipc/command_result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace veloria::ipc {

// What the page sent as arguments: normally a JSON object; a call made with raw bytes (an
// ArrayBuffer or typed array) carries them as `bytes` and has `raw_bytes` set.
struct CommandArgs {
  Json value = Json::object();
  bool raw_bytes = false;
  std::string bytes;
};

// A read argument, or the full error text to answer the call with.
template <typename T>
class ArgResult {
 public:
  static ArgResult Value(T v) { return ArgResult(std::move(v), {}); }
  static ArgResult Error(std::string text) { return ArgResult(std::nullopt, std::move(text)); }
  explicit operator bool() const { return value_.has_value(); }
  const T& operator*() const { return *value_; }
  const T* operator->() const { return &*value_; }
  const std::string& error() const { return error_; }
  CommandResult as_result() const { return CommandResult::Error(error_); }

 private:
  ArgResult(std::optional<T> v, std::string e) : value_(std::move(v)), error_(std::move(e)) {}
  std::optional<T> value_;
  std::string error_;
};

// "invalid args `key` for command `command`: " + cause
std::string invalid_args_text(const std::string& key, const std::string& command,
                              const std::string& cause);

// The reader's description of a JSON value of the wrong type, for example
// "invalid type: integer `5`, expected a string".
std::string invalid_type_cause(const Json& found, const std::string& expected);

// Readers of one required member. `command` is the name the service knows the command by.
ArgResult<std::string> require_string(const CommandArgs& args, const std::string& key,
                                      const std::string& command);
ArgResult<bool> require_bool(const CommandArgs& args, const std::string& key,
                             const std::string& command);
ArgResult<std::uint32_t> require_u32(const CommandArgs& args, const std::string& key,
                                     const std::string& command);
ArgResult<double> require_f64(const CommandArgs& args, const std::string& key,
                              const std::string& command);
// Any JSON value, null included; only absence is an error.
ArgResult<Json> require_value(const CommandArgs& args, const std::string& key,
                              const std::string& command);
ArgResult<Json> require_object(const CommandArgs& args, const std::string& key,
                               const std::string& command);
ArgResult<Json> require_array(const CommandArgs& args, const std::string& key,
                              const std::string& command);

// Readers of an optional member: absent or null gives std::nullopt wrapped as a value.
ArgResult<std::optional<std::string>> optional_string(const CommandArgs& args,
                                                      const std::string& key,
                                                      const std::string& command);
ArgResult<std::optional<Json>> optional_object(const CommandArgs& args, const std::string& key,
                                               const std::string& command);
ArgResult<std::optional<std::uint32_t>> optional_u32(const CommandArgs& args,
                                                     const std::string& key,
                                                     const std::string& command);

}  // namespace veloria::ipc
