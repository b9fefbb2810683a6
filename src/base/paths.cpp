/*
 * Takes paths apart and rebuilds them as text alone, without asking the file system, under the
 * POSIX or Windows rules the caller names. path_root measures the prefix first, and only what
 * follows it is split into components, so a ".." can never remove a drive or a share. Normalising
 * keeps a stack of components that ".." pops, then writes it behind the root with join_path.
 * confine_to_folder and path_as_opened share checked_components, which adds a verdict on names
 * that Windows would open as something else.
 */
#include "base/paths.h"

#include <utility>

namespace veloria::base {
namespace {

bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// `word` must be in upper case, since only `text` is folded; a text that ends before the word does
// not match.
bool same_letters(const std::string& text, std::size_t at, const char* word) {
  for (std::size_t i = 0; word[i] != '\0'; ++i) {
    if (at + i >= text.size() || upper(text[at + i]) != word[i]) return false;
  }
  return true;
}

// The end of the component that starts at `from`: the next separator, or the end.
std::size_t component_end(const std::string& path, std::size_t from, PathStyle style) {
  while (from < path.size() && !is_separator(path[from], style)) ++from;
  return from;
}

// Past the component at `from` and the one separator after it, if any.
std::size_t past_component(const std::string& path, std::size_t from, PathStyle style) {
  const std::size_t end = component_end(path, from, style);
  return end < path.size() ? end + 1 : end;
}

// "\\server\share\": the server and share components starting at `from`.
PathRoot share_root(const std::string& path, std::size_t from, PathStyle style) {
  // For "\\server\share\dir" the scan goes from 2 to 9 and then to 15, so the root includes the
  // separator after the share.
  return {PathStart::share, past_component(path, past_component(path, from, style), style)};
}

PathRoot windows_root(const std::string& path) {
  constexpr PathStyle kStyle = PathStyle::windows;
  const std::size_t size = path.size();
  // Two leading separators have to be tested before one, or every share and device would be taken
  // for a rooted path.
  if (size >= 2 && is_separator(path[0], kStyle) && is_separator(path[1], kStyle)) {
    const bool dot_or_question = size >= 3 && (path[2] == '.' || path[2] == '?');
    // The dot or question mark must stand alone: "\\.x\share" falls through and is read as a
    // server named ".x".
    if (dot_or_question && (size == 3 || is_separator(path[3], kStyle))) {
      // Only "\\?\" with backslashes is verbatim; "\\.\" and the rest name a device.
      if (path.compare(0, 4, "\\\\?\\") == 0) {
        // In "\\?\C:\dir" the letter is at 4, the colon at 5 and the backslash at 6, giving a root
        // of 7; "\\?\C:" alone gives 6.
        if (size >= 6 && is_letter(path[4]) && path[5] == ':' && (size == 6 || path[6] == '\\')) {
          return {PathStart::verbatim, size == 6 ? 6u : 7u};
        }
        if (same_letters(path, 4, "UNC") && (size == 7 || path[7] == '\\')) {
          return share_root(path, size == 7 ? 7 : 8, kStyle);
        }
      }
      const std::size_t name = size == 3 ? 3 : 4;
      return {PathStart::device, past_component(path, name, kStyle)};
    }
    return share_root(path, 2, kStyle);
  }
  if (size >= 1 && is_separator(path[0], kStyle)) return {PathStart::rooted, 1};
  if (size >= 2 && is_letter(path[0]) && path[1] == ':') {
    if (size >= 3 && is_separator(path[2], kStyle)) return {PathStart::absolute, 3};
    // "C:dir" starts from the drive's own working folder, so the root is just "C:" and has no
    // separator.
    return {PathStart::drive_relative, 2};
  }
  return {};
}

std::vector<std::string> components(const std::string& path, std::size_t from, PathStyle style) {
  std::vector<std::string> parts;
  // At `from` == size the substring is empty and dropped; after the last component `from` is size
  // + 1, which ends the loop. ".." is passed on for the caller to resolve.
  while (from <= path.size()) {
    const std::size_t end = component_end(path, from, style);
    std::string part = path.substr(from, end - from);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    from = end + 1;
  }
  return parts;
}

std::string root_text(const std::string& path, const PathRoot& root, PathStyle style) {
  if (style == PathStyle::posix) return root.length ? "/" : "";
  std::string text = path.substr(0, root.length);
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

std::string without_trailing_separators(std::string text, PathStyle style) {
  while (!text.empty() && is_separator(text.back(), style)) text.pop_back();
  return text;
}

// What Windows opens for a component: trailing dots and spaces trimmed.
std::string windows_trimmed(const std::string& component) {
  // "a.txt. " becomes "a.txt", while "..." becomes empty.
  const std::size_t last = component.find_last_not_of(". ");
  return last == std::string::npos ? std::string() : component.substr(0, last + 1);
}

// The components after `root`, normalised; under the Windows style each as Windows opens it, and
// refused where Windows would open something else than a file of that name. `confined`: a ".."
// that climbs above the start is refused rather than kept or dropped.
CheckedPath checked_components(const std::string& path, const PathRoot& root, PathStyle style,
                               bool confined) {
  // Without a fixed root, a leading ".." still means something to whoever resolves the path later,
  // so it is kept.
  const bool keeps_climbs =
      root.start == PathStart::relative || root.start == PathStart::drive_relative;
  std::vector<std::string> kept;
  for (auto& part : components(path, root.length, style)) {
    if (part == "..") {
      // A kept ".." must not be popped by the next one, or "../../a" would shrink to "a".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (confined) {
        // In "a/../../b" the first ".." removes "a" and the second finds nothing left, so the path
        // is refused; "a/../b" passes as "b".
        return {PathVerdict::leaves, {}};
      } else if (keeps_climbs) {
        kept.push_back(std::move(part));
      }
      // ".." at the root stays at the root.
      continue;
    }
    if (style == PathStyle::windows) {
      // A drive's colon belongs to the root, so one found here would name an alternate data stream
      // of a file.
      if (part.find(':') != std::string::npos) return {PathVerdict::stream, {}};
      std::string trimmed = windows_trimmed(part);
      // ".. " with a trailing space is not equal to ".." above; it trims to nothing and is refused
      // here, not taken as a climb.
      if (trimmed.empty()) return {PathVerdict::dots_alone, {}};
      if (is_device_name(trimmed)) return {PathVerdict::device, {}};
      part = std::move(trimmed);
    }
    kept.push_back(std::move(part));
  }
  // Plain concatenation is enough: a root with components after it already ends in its separator,
  // except "C:", where adding one would turn "C:dir" into an absolute path.
  const std::string text = root_text(path, root, style) + join_path(kept, style);
  return {PathVerdict::fine, text.empty() ? "." : text};
}

}  // namespace

bool is_separator(char c, PathStyle style) {
  return c == '/' || (style == PathStyle::windows && c == '\\');
}

char preferred_separator(PathStyle style) {
  return style == PathStyle::windows ? '\\' : '/';
}

PathRoot path_root(const std::string& path, PathStyle style) {
  if (style == PathStyle::windows) return windows_root(path);
  if (!path.empty() && path[0] == '/') return {PathStart::absolute, 1};
  return {};
}

// "\dir" does not count as absolute under the Windows style because it names no drive; shares,
// devices and verbatim paths do.
bool is_absolute_path(const std::string& path, PathStyle style) {
  const PathStart start = path_root(path, style).start;
  return start != PathStart::relative && start != PathStart::drive_relative &&
         start != PathStart::rooted;
}

// Empty parts add nothing, and a later part that begins with a separator does not restart the
// path: "a" and "/b" give "a//b".
std::string join_path(const std::vector<std::string>& parts, PathStyle style) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty() && !is_separator(joined.back(), style)) {
      joined += preferred_separator(style);
    }
    joined += part;
  }
  return joined;
}

std::string normalize_path(const std::string& path, PathStyle style) {
  // Windows does not interpret "." or ".." in verbatim paths, so rewriting one could name another
  // file.
  if (style == PathStyle::windows && path.compare(0, 4, "\\\\?\\") == 0) return path;
  const PathRoot root = path_root(path, style);
  const bool keeps_climbs =
      root.start == PathStart::relative || root.start == PathStart::drive_relative;
  std::vector<std::string> kept;
  for (auto& part : components(path, root.length, style)) {
    // "a/b/../../../c" ends as "../c", while "/../c" ends as "/c".
    if (part != "..") {
      kept.push_back(std::move(part));
    } else if (!kept.empty() && kept.back() != "..") {
      kept.pop_back();
    } else if (keeps_climbs) {
      kept.push_back(std::move(part));
    }
    // ".." at the root stays at the root.
  }
  const std::string normalized = root_text(path, root, style) + join_path(kept, style);
  return normalized.empty() ? "." : normalized;
}

std::string resolve_path(const std::string& from, const std::string& path, PathStyle style) {
  const PathRoot root = path_root(path, style);
  switch (root.start) {
    case PathStart::relative:
      return join_path({from, path}, style);
    case PathStart::rooted: {
      const PathRoot from_root = path_root(from, style);
      // From "C:\work", "\logs" gives "C:\logs": the root's trailing separator goes because `path`
      // brings its own.
      return without_trailing_separators(from.substr(0, from_root.length), style) + path;
    }
    case PathStart::drive_relative: {
      const PathRoot from_root = path_root(from, style);
      // From "C:\work", "c:logs" gives "C:\work\logs"; with "D:logs" the letters differ and the
      // result is "D:\logs".
      if (from_root.start == PathStart::absolute && upper(from[0]) == upper(path[0])) {
        return join_path({from, path.substr(2)}, style);
      }
      // The working folder of another drive is the process's secret: its root stands in.
      return path.substr(0, 2) + preferred_separator(style) + path.substr(2);
    }
    default:
      return path;
  }
}

std::string parent_folder(const std::string& path, PathStyle style) {
  const PathRoot root = path_root(path, style);
  // The Windows root keeps the separators it was written with, unlike in normalize_path.
  const std::string root_as_written =
      style == PathStyle::posix ? root_text(path, root, style) : path.substr(0, root.length);
  const std::string rest = without_trailing_separators(path.substr(root.length), style);
  std::size_t last = rest.size();
  while (last > 0 && !is_separator(rest[last - 1], style)) --last;
  // Nothing but one component is left after the root: "/a" gives "/", "C:a" gives "C:" and "a"
  // gives ".".
  if (last == 0) return root.length ? root_as_written : ".";
  return root_as_written + without_trailing_separators(rest.substr(0, last), style);
}

std::string last_component(const std::string& path, PathStyle style) {
  const std::string rest =
      without_trailing_separators(path.substr(path_root(path, style).length), style);
  std::size_t last = rest.size();
  while (last > 0 && !is_separator(rest[last - 1], style)) --last;
  // A path that is only a root gives "".
  return rest.substr(last);
}

bool is_device_name(const std::string& component) {
  std::string stem = windows_trimmed(component);
  stem = stem.substr(0, stem.find('.'));
  // Windows ignores the extension and the spaces before it: "nul .txt" is cut to "nul " and then
  // to "nul", which matches once in upper case.
  stem = stem.substr(0, stem.find_last_not_of(' ') + 1);
  for (char& c : stem) c = upper(c);
  for (const char* name : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (stem == name) return true;
  }
  if (stem.rfind("COM", 0) != 0 && stem.rfind("LPT", 0) != 0) return false;
  // "COM1" leaves "1" and is a device; "COM" leaves nothing and "COM10" leaves two digits, so
  // neither is.
  const std::string number = stem.substr(3);
  if (number.size() == 1) return number[0] >= '0' && number[0] <= '9';
  // ¹, ² and ³ in UTF-8.
  return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

bool names_device(const std::string& path, PathStyle style) {
  if (style == PathStyle::posix) return false;
  const PathRoot root = path_root(path, style);
  if (root.start == PathStart::device) return true;
  // A verbatim path names what it says, device names included.
  if (path.compare(0, 4, "\\\\?\\") == 0) return false;
  // Every component is tested, not just the last, so "aux\notes" names a device too.
  for (const auto& part : components(path, root.length, style)) {
    if (is_device_name(part)) return true;
  }
  return false;
}

CheckedPath confine_to_folder(const std::string& relative, PathStyle style) {
  const PathRoot root = path_root(relative, style);
  // Drive-relative and rooted paths are refused as well as absolute ones, since each picks its own
  // starting point outside the folder.
  if (root.start != PathStart::relative) return {PathVerdict::not_relative, {}};
  return checked_components(relative, root, style, true);
}

CheckedPath path_as_opened(const std::string& path, PathStyle style) {
  const PathRoot root = path_root(path, style);
  if (root.start == PathStart::device) return {PathVerdict::device, {}};
  // "\\?\name" was already refused as a device, so only verbatim drive and UNC paths get here, and
  // they are returned unchanged.
  if (style == PathStyle::windows && path.compare(0, 4, "\\\\?\\") == 0) {
    return {PathVerdict::fine, path};
  }
  return checked_components(path, root, style, false);
}

}  // namespace veloria::base
