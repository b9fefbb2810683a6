// Paths as text, the one way the program reads and builds them. Nothing is looked up on disk:
// every answer is a function of the path and a path style, so both systems' rules can be checked
// on either. The program uses its own system's style (`system_path_style()` in base/platform.h).
//
// POSIX style: '/' alone separates; a path is absolute when it starts with '/'.
// Windows style: '/' and '\' both separate, and a path starts in one of these ways:
//   "C:\x"            absolute on a drive          "C:x"   relative to drive C's working folder
//   "\x"              rooted on the working drive  "x"     relative
//   "\\server\share\x"  a network share (also "\\?\UNC\server\share\x")
//   "\\.\NAME", "\\?\GLOBALROOT\…"  a device        "\\?\C:\x"  verbatim: taken as it is, unparsed
// Components that Windows reads otherwise than they look: a reserved device name (CON, PRN, AUX,
// NUL, CONIN$, CONOUT$, COM0-COM9, LPT0-LPT9 and COM¹-COM³, LPT¹-LPT³, in any case, also with an
// extension: "nul.json"), a ':' (an alternate data stream: "name:stream"), and trailing dots and
// spaces, which Windows trims ("a." and "a " both name "a").
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace veloria::base {

enum class PathStyle { posix, windows };

// How a path starts, as its system reads it.
enum class PathStart {
  relative,
  absolute,        // "/x"; "C:\x"
  drive_relative,  // "C:x" (Windows)
  rooted,          // "\x" (Windows)
  share,           // "\\server\share\x", "\\?\UNC\server\share\x" (Windows)
  device,          // "\\.\COM1", "\\?\GLOBALROOT\x" and any other verbatim path but a drive's
  verbatim,        // "\\?\C:\x" (Windows): absolute, and never normalised by Windows
};

struct PathRoot {
  PathStart start = PathStart::relative;
  // The bytes of the path that make its root, with the separator after it when there is one:
  // "/" (POSIX: one slash, however many there are), "C:\", "C:", "\", "\\server\share\",
  // "\\.\COM1\", "\\?\C:\". 0 for a relative path.
  std::size_t length = 0;
};

PathRoot path_root(const std::string& path, PathStyle style);
bool is_separator(char c, PathStyle style);
// '/' or '\'.
char preferred_separator(PathStyle style);

// POSIX: true when the path starts with '/'. Windows: a drive's, a share's, a device's or a
// verbatim path ("C:x" and "\x" depend on the working folder and are not).
bool is_absolute_path(const std::string& path, PathStyle style);

// "." and empty components dropped, ".." applied to the component before it (at the root it stays
// at the root; in a relative or drive-relative path with nothing before it, it is kept), no
// trailing separator but the root's, "." for an empty result. Windows: the separators become '\'
// and a verbatim path ("\\?\…") comes back as it is, as Windows takes it.
std::string normalize_path(const std::string& path, PathStyle style);

// The parts joined with single separators; empty parts are skipped.
std::string join_path(const std::vector<std::string>& parts, PathStyle style);

// `path` taken from the folder `from` (absolute), as the system would open it: an absolute path
// replaces `from`; Windows: a rooted one keeps `from`'s drive or share, a drive-relative one of
// `from`'s drive is appended, of another drive starts at that drive's root. Not normalised.
std::string resolve_path(const std::string& from, const std::string& path, PathStyle style);

// The folder that holds the last component: "a/b" -> "a", "a" -> ".", "/a" -> "/", "/" -> "/",
// "C:\a" -> "C:\", "C:a" -> "C:". Separators after the last component are ignored, the root is
// kept as written (POSIX: "/"). `path` is not empty.
std::string parent_folder(const std::string& path, PathStyle style);

// The last component, separators after it ignored ("a/b/" -> "b"); "" when there is none ("/",
// "C:\", "").
std::string last_component(const std::string& path, PathStyle style);

// A component Windows opens as a device whatever folder it is in ("CON", "nul.json", "COM1 ").
bool is_device_name(const std::string& component);

// Windows: the path is a device's ("\\.\COM1") or one of its components a device name
// ("C:\x\nul.json"). POSIX: false.
bool names_device(const std::string& path, PathStyle style);

// What the checks below say of a path.
enum class PathVerdict {
  fine,
  not_relative,  // absolute, drive-relative, rooted, a share, a device or verbatim
  leaves,        // ".." climbs out of the folder
  device,        // Windows: a component is a reserved device name, or the path a device's
  stream,        // Windows: a component holds ':'
  dots_alone,    // Windows: a component of dots and spaces alone, but "." and "..": Windows
                 // takes "..." as a name, Wine as ".."
};

struct CheckedPath {
  PathVerdict verdict = PathVerdict::fine;
  // When fine: the path normalised; under the Windows style each component as Windows opens it
  // (trailing dots and spaces trimmed).
  std::string path;
};

// A path that is to stay inside a folder, relative to it ("." for the folder itself). Under the
// Windows style, ".." is counted once Windows has trimmed each component.
CheckedPath confine_to_folder(const std::string& relative, PathStyle style);

// A path as the system opens it (normalised; POSIX: never refused). Windows: a verbatim path is
// taken as it is, a device's path is refused.
CheckedPath path_as_opened(const std::string& path, PathStyle style);

}  // namespace veloria::base
