#include "assets/request_path.h"

#include "assets/asset_handler.h"
#include "assets/utf8.h"

namespace veloria::assets {

namespace {

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

bool is_ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The index of the first separator at or after `from` (only "\" when `backslash_only`), or the
// size of `path`.
std::size_t next_separator(std::string_view path, std::size_t from, bool backslash_only = false) {
  while (from < path.size() && !(backslash_only ? path[from] == '\\' : is_separator(path[from]))) {
    ++from;
  }
  return from;
}

// The length of the drive or device prefix at the start of `path`, or 0 when it has none.
std::size_t prefix_length(std::string_view path) {
  // Verbatim prefixes are taken literally, so only "\" separates their parts:
  // "\\?\UNC\server\share", "\\?\C:" and "\\?\name".
  if (path.substr(0, 4) == "\\\\?\\") {
    const std::string_view rest = path.substr(4);
    if (rest.substr(0, 4) == "UNC\\") {
      const std::size_t server_end = next_separator(path, 8, true);
      if (server_end == path.size()) return server_end;
      return next_separator(path, server_end + 1, true);
    }
    if (rest.size() >= 2 && is_ascii_letter(rest[0]) && rest[1] == ':' &&
        (rest.size() == 2 || rest[2] == '\\')) {
      return 6;
    }
    return next_separator(path, 4, true);
  }
  // A device: "\\.\name".
  if (path.size() >= 4 && is_separator(path[0]) && is_separator(path[1]) && path[2] == '.' &&
      is_separator(path[3])) {
    return next_separator(path, 4);
  }
  // A network share: "\\server\share".
  if (path.size() >= 3 && is_separator(path[0]) && is_separator(path[1]) &&
      !is_separator(path[2])) {
    const std::size_t server_end = next_separator(path, 2);
    if (server_end == path.size()) return server_end;
    return next_separator(path, server_end + 1);
  }
  // A drive: "C:".
  if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') return 2;
  return 0;
}

}  // namespace

std::string_view path_of_address(std::string_view address) {
  address = address.substr(0, address.find_first_of("?#"));
  if (address.substr(0, kOwnOrigin.size()) != kOwnOrigin) return {};
  const std::string_view path = address.substr(kOwnOrigin.size());
  // "veloria://localhost.example/" or "veloria://localhost:8080/" name other origins.
  if (!path.empty() && path.front() != '/') return {};
  return path;
}

std::string percent_decode(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size() && hex_value(path[i + 1]) >= 0 &&
        hex_value(path[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(path[i + 1]) * 16 + hex_value(path[i + 2])));
      i += 2;
    } else {
      out.push_back(path[i]);
    }
  }
  return out;
}

std::string requested_path(std::string_view path) {
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string text = to_valid_utf8(percent_decode(path));
  if (text.empty()) return "index.html";
  if (text.front() == '/') text.erase(0, 1);
  return text;
}

std::string table_key(std::string_view path) {
  std::string key;
  std::size_t pos = prefix_length(path);
  key.append(path.substr(0, pos));
  if (pos == 0 || (pos < path.size() && is_separator(path[pos]))) key.push_back('/');
  while (pos < path.size()) {
    const std::size_t end = next_separator(path, pos);
    const std::string_view component = path.substr(pos, end - pos);
    pos = end + 1;
    if (component.empty() || component == ".") continue;
    // ".." is written out, never resolved against the component before it.
    key.append(component);
    key.push_back('/');
  }
  if (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

}  // namespace veloria::assets
