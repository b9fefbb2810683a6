/*
 * Handles paths purely as text. Normalising splits a path into components, resolves ".." against a
 * stack of the kept ones, and joins what remains. A leading slash is lost in the split, so it is
 * noted first and put back at the end.
 */
#include "base/paths.h"

#include <utility>

namespace veloria::base {
namespace {

std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // With <=, an empty path or one ending in a slash takes a last pass whose empty part is dropped.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::string join_with_slash(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    // A part such as "/" already ends in a slash and gets no second one.
    if (!joined.empty() && joined.back() != '/') joined += '/';
    joined += part;
  }
  return joined;
}

bool is_absolute_path(const std::string& path) {
  return !path.empty() && path[0] == '/';
}

std::string normalize_path(const std::string& path) {
  const bool absolute = is_absolute_path(path);
  std::vector<std::string> kept;
  for (auto& part : components(path)) {
    // For example "a/../../b" drops "a", keeps the second ".." and gives "../b", while
    // "/a/../../b" gives "/b".
    if (part != "..") {
      kept.push_back(std::move(part));
    } else if (!kept.empty() && kept.back() != "..") {
      kept.pop_back();
    } else if (!absolute) {
      kept.push_back(std::move(part));
    }
    // ".." at the root stays at the root.
  }
  const std::string body = join_with_slash(kept);
  if (absolute) return "/" + body;
  return body.empty() ? "." : body;
}

}  // namespace veloria::base
