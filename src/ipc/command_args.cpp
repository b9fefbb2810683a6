/*
 * Turns the members of a call's JSON arguments into typed values, or into the complete error text
 * the call can be answered with. A required reader first goes through check_present, which finds
 * the member or builds the error, then tests the JSON type and copies the value out. An optional
 * reader asks absent_or_null first and treats a value of the wrong type as an error, not as
 * absent. The readers share no state and leave the arguments unchanged, so they can run in any
 * order.
 */
#include "ipc/command_args.h"

#include <cmath>
#include <limits>

namespace veloria::ipc {
namespace {

// Describes the value the way the page's developers see it in a rejection.
std::string describe(const Json& v) {
  // Scalars show their value, while arrays and objects are only named, which keeps the text short
  // however large they are.
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    // Read as unsigned because a value above the signed 64-bit maximum, such as
    // 9223372036854775808, would come out negative through the signed branch.
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case Json::value_t::string:
      // dump() adds the quotes and escapes itself, so the text abc is shown as string "abc".
      return "string " + v.dump();
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "unknown value";
  }
}

// Common front of every reader: the bytes payload and the missing member.
template <typename T>
std::optional<ArgResult<T>> check_present(const CommandArgs& args, const std::string& key,
                                          const std::string& command, const Json** out) {
  // The result is inverted: std::nullopt means the member was found and *out is set, a value is
  // the error to return. This test comes first because a bytes call leaves args.value an empty
  // object, which would otherwise be reported as a missing key.
  if (args.raw_bytes) {
    return ArgResult<T>::Error(invalid_args_text(key, command,
                                                 "command " + command +
                                                     " expected a value for key " + key +
                                                     " but the IPC call used a bytes payload"));
  }
  // Arguments that are not an object, such as an array, count as lacking the key; at() below would
  // throw on them. A member holding null counts as present and is left to the reader's type test.
  if (!args.value.is_object() || !args.value.contains(key)) {
    return ArgResult<T>::Error(
        invalid_args_text(key, command, "command " + command + " missing required key " + key));
  }
  *out = &args.value.at(key);
  // *out points into args, so it is valid only while args lives and its value is not modified.
  return std::nullopt;
}

template <typename T>
ArgResult<T> type_error(const Json& found, const std::string& expected, const std::string& key,
                        const std::string& command) {
  return ArgResult<T>::Error(invalid_args_text(key, command, invalid_type_cause(found, expected)));
}

// What an optional member's reader takes for "not given".
bool absent_or_null(const CommandArgs& args, const std::string& key) {
  // The order matters: at() is reached only once the value is known to be an object that has the
  // key. A bytes call counts as "not given" here, whereas check_present makes it an error.
  return args.raw_bytes || !args.value.is_object() || !args.value.contains(key) ||
         args.value.at(key).is_null();
}

}  // namespace

std::string invalid_args_text(const std::string& key, const std::string& command,
                              const std::string& cause) {
  return "invalid args `" + key + "` for command `" + command + "`: " + cause;
}

std::string invalid_type_cause(const Json& found, const std::string& expected) {
  return "invalid type: " + describe(found) + ", expected " + expected;
}

ArgResult<std::string> require_string(const CommandArgs& args, const std::string& key,
                                      const std::string& command) {
  const Json* v = nullptr;
  // A filled err means failure, the opposite sense of ArgResult's own bool test.
  if (auto err = check_present<std::string>(args, key, command, &v)) return *err;
  if (!v->is_string()) return type_error<std::string>(*v, "a string", key, command);
  return ArgResult<std::string>::Value(v->get<std::string>());
}

ArgResult<bool> require_bool(const CommandArgs& args, const std::string& key,
                             const std::string& command) {
  const Json* v = nullptr;
  if (auto err = check_present<bool>(args, key, command, &v)) return *err;
  // Nothing is converted: 0, 1 and "true" are all type errors.
  if (!v->is_boolean()) return type_error<bool>(*v, "a boolean", key, command);
  return ArgResult<bool>::Value(v->get<bool>());
}

ArgResult<std::uint32_t> require_u32(const CommandArgs& args, const std::string& key,
                                     const std::string& command) {
  const Json* v = nullptr;
  if (auto err = check_present<std::uint32_t>(args, key, command, &v)) return *err;
  // The parser stores non-negative integers as unsigned, but values built in code may hold them
  // as signed; both kinds are accepted when they fit.
  if (v->is_number_unsigned()) {
    const std::uint64_t n = v->get<std::uint64_t>();
    // 4294967295 is the largest value accepted; 4294967296 gets the "invalid value" text instead
    // of being cut to 0 by the cast.
    if (n <= 0xffffffffULL) return ArgResult<std::uint32_t>::Value(static_cast<std::uint32_t>(n));
    return ArgResult<std::uint32_t>::Error(invalid_args_text(
        key, command, "invalid value: integer `" + std::to_string(n) + "`, expected u32"));
  }
  // is_number_integer() is also true for unsigned values, so this branch has to follow the
  // unsigned one. A parsed -1 arrives here and is refused as "invalid value: integer `-1`,
  // expected u32".
  if (v->is_number_integer()) {
    const std::int64_t n = v->get<std::int64_t>();
    if (n >= 0 && n <= 0xffffffffLL) {
      return ArgResult<std::uint32_t>::Value(static_cast<std::uint32_t>(n));
    }
    return ArgResult<std::uint32_t>::Error(invalid_args_text(
        key, command, "invalid value: integer `" + std::to_string(n) + "`, expected u32"));
  }
  // Floating point numbers end here even when whole: 5.0 gives "invalid type: floating point
  // `5.0`, expected u32".
  return type_error<std::uint32_t>(*v, "u32", key, command);
}

ArgResult<double> require_f64(const CommandArgs& args, const std::string& key,
                              const std::string& command) {
  const Json* v = nullptr;
  if (auto err = check_present<double>(args, key, command, &v)) return *err;
  // Integers pass too, so 5 is read as 5.0; those beyond 2^53 may be rounded to the nearest
  // double.
  if (!v->is_number()) return type_error<double>(*v, "f64", key, command);
  return ArgResult<double>::Value(v->get<double>());
}

ArgResult<Json> require_value(const CommandArgs& args, const std::string& key,
                              const std::string& command) {
  const Json* v = nullptr;
  if (auto err = check_present<Json>(args, key, command, &v)) return *err;
  // The result is a copy of the member, independent of args.
  return ArgResult<Json>::Value(*v);
}

ArgResult<Json> require_object(const CommandArgs& args, const std::string& key,
                               const std::string& command) {
  const Json* v = nullptr;
  if (auto err = check_present<Json>(args, key, command, &v)) return *err;
  // An empty object is accepted; what it contains is for the caller to check.
  if (!v->is_object()) return type_error<Json>(*v, "a map", key, command);
  return ArgResult<Json>::Value(*v);
}

ArgResult<Json> require_array(const CommandArgs& args, const std::string& key,
                              const std::string& command) {
  const Json* v = nullptr;
  if (auto err = check_present<Json>(args, key, command, &v)) return *err;
  if (!v->is_array()) return type_error<Json>(*v, "a sequence", key, command);
  return ArgResult<Json>::Value(*v);
}

ArgResult<std::optional<std::string>> optional_string(const CommandArgs& args,
                                                      const std::string& key,
                                                      const std::string& command) {
  using R = ArgResult<std::optional<std::string>>;
  // The outer result is a success holding an empty optional, so callers test the result for an
  // error first and then the optional for a value.
  if (absent_or_null(args, key)) return R::Value(std::nullopt);
  const Json& v = args.value.at(key);
  if (!v.is_string())
    return R::Error(invalid_args_text(key, command, invalid_type_cause(v, "a string")));
  return R::Value(v.get<std::string>());
}

ArgResult<std::optional<std::uint32_t>> optional_u32(const CommandArgs& args,
                                                     const std::string& key,
                                                     const std::string& command) {
  using R = ArgResult<std::optional<std::uint32_t>>;
  if (absent_or_null(args, key)) return R::Value(std::nullopt);
  // The range and type rules are those of require_u32; its missing-key and bytes errors cannot
  // occur after the test above.
  auto value = require_u32(args, key, command);
  // This tests for an error, not for zero: a given 0 is returned as a value. The error already
  // carries its "invalid args" prefix and is passed on as it is.
  if (!value) return R::Error(value.error());
  return R::Value(*value);
}

ArgResult<std::optional<Json>> optional_object(const CommandArgs& args, const std::string& key,
                                               const std::string& command) {
  using R = ArgResult<std::optional<Json>>;
  if (absent_or_null(args, key)) return R::Value(std::nullopt);
  const Json& v = args.value.at(key);
  if (!v.is_object())
    return R::Error(invalid_args_text(key, command, invalid_type_cause(v, "a map")));
  return R::Value(v);
}

}  // namespace veloria::ipc
