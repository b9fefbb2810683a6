// The path rules of both systems, checked on this one: each case with the answer of each style.
#include "base/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veloria::base {
namespace {

using V = PathVerdict;

// The expected result for one style. The path counts only with the verdict `fine`; `refused`
// leaves it empty.
struct Answer {
  PathVerdict verdict;
  std::string path;  // when fine
};

Answer fine(std::string path) {
  return {V::fine, std::move(path)};
}

Answer refused(PathVerdict verdict) {
  return {verdict, {}};
}

// The verdict is shown as its number, since a scoped enum has no stream output of its own.
std::string describe(const CheckedPath& checked) {
  return std::to_string(static_cast<int>(checked.verdict)) + " `" + checked.path + "`";
}

// What a refused result holds in its path is deliberately left open: only the verdict is compared
// then.
void expect_answer(const CheckedPath& checked, const Answer& expected) {
  EXPECT_EQ(checked.verdict, expected.verdict) << describe(checked);
  if (expected.verdict == V::fine) {
    EXPECT_EQ(checked.path, expected.path);
  }
}

// A path that must stay inside its folder: every way out of it that either system offers.
TEST(Paths, ConfineToFolderUnderBothStyles) {
  struct Case {
    std::string path;
    Answer posix;
    Answer windows;
  };
  // Components are taken from left to right, and `..` removes the one before it. "a/../../x" goes
  // one level down, back to the folder and then above it, so it leaves; "a/.." ends at the folder
  // itself, written ".". To POSIX, backslash and colon are ordinary characters of a name. Windows
  // judges a component before a later `..` can remove it, so "a/CON/.." is still a device. The
  // bytes C2 B9 and C2 B3 are superscript one and three in UTF-8, which count as port digits; C2
  // B4 is an accent and does not.
  const std::vector<Case> cases = {
      {"a/b.json", fine("a/b.json"), fine("a\\b.json")},
      {"a\\b.json", fine("a\\b.json"), fine("a\\b.json")},
      {"a/./b//c/", fine("a/b/c"), fine("a\\b\\c")},
      {"a/../b", fine("b"), fine("b")},
      {"a/..", fine("."), fine(".")},
      {".", fine("."), fine(".")},
      // Climbing out.
      {"..", refused(V::leaves), refused(V::leaves)},
      {"../x", refused(V::leaves), refused(V::leaves)},
      {"a/../../x", refused(V::leaves), refused(V::leaves)},
      {"..\\..\\x", fine("..\\..\\x"), refused(V::leaves)},
      {"a\\..\\..\\x", fine("a\\..\\..\\x"), refused(V::leaves)},
      // Starting elsewhere.
      {"/etc/passwd", refused(V::not_relative), refused(V::not_relative)},
      {"C:\\x", fine("C:\\x"), refused(V::not_relative)},
      {"C:/x", fine("C:/x"), refused(V::not_relative)},
      {"C:x", fine("C:x"), refused(V::not_relative)},
      {"c:", fine("c:"), refused(V::not_relative)},
      {"\\x", fine("\\x"), refused(V::not_relative)},
      {"\\\\server\\share\\x", fine("\\\\server\\share\\x"), refused(V::not_relative)},
      {"//server/share/x", refused(V::not_relative), refused(V::not_relative)},
      {"\\\\?\\C:\\x", fine("\\\\?\\C:\\x"), refused(V::not_relative)},
      {"\\\\?\\UNC\\server\\share\\x", fine("\\\\?\\UNC\\server\\share\\x"),
       refused(V::not_relative)},
      {"\\\\.\\COM1", fine("\\\\.\\COM1"), refused(V::not_relative)},
      {"\\\\.\\PhysicalDrive0", fine("\\\\.\\PhysicalDrive0"), refused(V::not_relative)},
      // Devices, in any folder, with or without an extension.
      {"CON", fine("CON"), refused(V::device)},
      {"nul", fine("nul"), refused(V::device)},
      {"NUL.json", fine("NUL.json"), refused(V::device)},
      {"a/nul.tar.gz", fine("a/nul.tar.gz"), refused(V::device)},
      {"COM1", fine("COM1"), refused(V::device)},
      {"lpt9.txt", fine("lpt9.txt"), refused(V::device)},
      {"COM\xC2\xB9", fine("COM\xC2\xB9"), refused(V::device)},
      {"lpt\xC2\xB3.log", fine("lpt\xC2\xB3.log"), refused(V::device)},
      {"AUX .json", fine("AUX .json"), refused(V::device)},
      {"prn.", fine("prn."), refused(V::device)},
      {"conout$", fine("conout$"), refused(V::device)},
      {"a/CON/..", fine("a"), refused(V::device)},
      // Not devices: longer names, other numbers.
      {"CONSOLE", fine("CONSOLE"), fine("CONSOLE")},
      {"COM10", fine("COM10"), fine("COM10")},
      {"COM\xC2\xB4", fine("COM\xC2\xB4"), fine("COM\xC2\xB4")},
      {"xnul.json", fine("xnul.json"), fine("xnul.json")},
      // Streams.
      {"store.json:evil", fine("store.json:evil"), refused(V::stream)},
      {"a/b:c/d", fine("a/b:c/d"), refused(V::stream)},
      {"a/C:", fine("a/C:"), refused(V::stream)},
      // Trailing dots and spaces: Windows opens the trimmed name.
      {"a.", fine("a."), fine("a")},
      {"a ", fine("a "), fine("a")},
      {"a. . /b.json..", fine("a. . /b.json.."), fine("a\\b.json")},
      {".. /x", fine(".. /x"), refused(V::dots_alone)},
      {"a/.. /../x", fine("a/x"), refused(V::dots_alone)},
      // Dots alone: a name to Windows, ".." to Wine.
      {"...", fine("..."), refused(V::dots_alone)},
      {"dir/.../x", fine("dir/.../x"), refused(V::dots_alone)},
      {". .", fine(". ."), refused(V::dots_alone)},
      {".hidden", fine(".hidden"), fine(".hidden")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("`" + c.path + "`");
    {
      // The inner blocks end this trace before the next style is checked, so a failure names just
      // one style.
      SCOPED_TRACE("posix");
      expect_answer(confine_to_folder(c.path, PathStyle::posix), c.posix);
    }
    {
      SCOPED_TRACE("windows");
      expect_answer(confine_to_folder(c.path, PathStyle::windows), c.windows);
    }
  }
}

TEST(Paths, RootsAndAbsolutePathsUnderBothStyles) {
  struct Case {
    std::string path;
    PathStart posix;
    PathStart windows;
    // The number of characters the root takes up in the path as written, including the separator
    // that closes it.
    std::size_t windows_root;
  };
  using S = PathStart;
  // "C:\a" has a root of 3 characters, but "C:a" only 2, because no separator follows the drive.
  // For a share the root covers server and share: 2 + 6 + 1 + 5 gives 14, and the closing
  // separator makes it 15. The UNC spelling adds its longer prefix and comes to 21. Only the
  // backslash form `\\?\` before a drive is verbatim; "//?/C:/a" is a device path with a root of
  // the same length. A drive must be a letter, so "1:\a" is plainly relative.
  const std::vector<Case> cases = {
      {"", S::relative, S::relative, 0},
      {"a/b", S::relative, S::relative, 0},
      {"/a", S::absolute, S::rooted, 1},
      {"//a", S::absolute, S::share, 3},
      {"\\a", S::relative, S::rooted, 1},
      {"C:\\a", S::relative, S::absolute, 3},
      {"z:/a", S::relative, S::absolute, 3},
      {"C:a", S::relative, S::drive_relative, 2},
      {"C:", S::relative, S::drive_relative, 2},
      {"1:\\a", S::relative, S::relative, 0},
      {"\\\\server\\share\\a", S::relative, S::share, 15},
      {"\\\\server\\share", S::relative, S::share, 14},
      {"\\\\server", S::relative, S::share, 8},
      {"\\\\.\\COM1\\a", S::relative, S::device, 9},
      {"//./pipe/x", S::absolute, S::device, 9},
      {"//?/C:/a", S::absolute, S::device, 7},
      {"\\\\?\\C:\\a", S::relative, S::verbatim, 7},
      {"\\\\?\\UNC\\server\\share\\a", S::relative, S::share, 21},
      {"\\\\?\\unc\\s\\t", S::relative, S::share, 11},
      {"\\\\?\\GLOBALROOT\\Device\\x", S::relative, S::device, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("`" + c.path + "`");
    EXPECT_EQ(path_root(c.path, PathStyle::posix).start, c.posix);
    const PathRoot windows = path_root(c.path, PathStyle::windows);
    EXPECT_EQ(windows.start, c.windows);
    EXPECT_EQ(windows.length, c.windows_root);
    EXPECT_EQ(is_absolute_path(c.path, PathStyle::posix), c.posix == S::absolute);
    // A rooted path such as "\a" still depends on the current drive, and "C:a" on the current
    // folder of that drive, so neither is absolute. Shares, devices and verbatim paths are.
    EXPECT_EQ(is_absolute_path(c.path, PathStyle::windows),
              c.windows != S::relative && c.windows != S::drive_relative && c.windows != S::rooted);
  }
}

// The same arithmetic, answered by each system's rules.
TEST(Paths, ArithmeticUnderBothStyles) {
  struct Case {
    std::string path;
    std::string posix_normal, windows_normal;
    std::string posix_parent, windows_parent;
    std::string posix_last, windows_last;
  };
  // Only normalizing resolves dots; the parent and the last component are cut from the text as
  // written, so the parent of "a/../../b" is "a/../..". A `..` at an absolute root has nowhere to
  // go and is dropped: "C:\a\..\..\b" becomes "C:\b". After a bare drive it must stay, since the
  // starting folder is unknown: "C:a/../../b" becomes "C:..\b". A share's root cannot be climbed
  // out of either. Verbatim paths are left as they are, `..` included.
  const std::vector<Case> cases = {
      {"/a/./b/../c//d/", "/a/c/d", "\\a\\c\\d", "/a/./b/../c", "/a/./b/../c", "d", "d"},
      {"a/../../b", "../b", "..\\b", "a/../..", "a/../..", "b", "b"},
      {"/../a", "/a", "\\a", "/..", "/..", "a", "a"},
      {"", ".", ".", ".", ".", "", ""},
      {"//", "/", "\\\\", "/", "//", "", ""},
      {"a\\b", "a\\b", "a\\b", ".", "a", "a\\b", "b"},
      {"C:\\a\\..\\..\\b", "C:\\a\\..\\..\\b", "C:\\b", ".", "C:\\a\\..\\..", "C:\\a\\..\\..\\b",
       "b"},
      {"C:/", "C:", "C:\\", ".", "C:/", "C:", ""},
      {"C:a/../../b", "../b", "C:..\\b", "C:a/../..", "C:a/../..", "b", "b"},
      {"C:", "C:", "C:", ".", "C:", "C:", ""},
      {"\\\\srv\\share\\a\\..\\..", "\\\\srv\\share\\a\\..\\..", "\\\\srv\\share\\", ".",
       "\\\\srv\\share\\a\\..", "\\\\srv\\share\\a\\..\\..", ".."},
      {"\\\\srv\\share\\x", "\\\\srv\\share\\x", "\\\\srv\\share\\x", ".", "\\\\srv\\share\\",
       "\\\\srv\\share\\x", "x"},
      {"\\\\?\\C:\\a\\..\\b", "\\\\?\\C:\\a\\..\\b", "\\\\?\\C:\\a\\..\\b", ".", "\\\\?\\C:\\a\\..",
       "\\\\?\\C:\\a\\..\\b", "b"},
      {"\\\\.\\COM1", "\\\\.\\COM1", "\\\\.\\COM1", ".", "\\\\.\\COM1", "\\\\.\\COM1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("`" + c.path + "`");
    EXPECT_EQ(normalize_path(c.path, PathStyle::posix), c.posix_normal);
    EXPECT_EQ(normalize_path(c.path, PathStyle::windows), c.windows_normal);
    // The empty path has an answer from the other two functions, but its parent is not asked for,
    // so the parent columns of that row are not compared.
    if (!c.path.empty()) {
      EXPECT_EQ(parent_folder(c.path, PathStyle::posix), c.posix_parent);
      EXPECT_EQ(parent_folder(c.path, PathStyle::windows), c.windows_parent);
    }
    // A path that is nothing but a root has no last component: "C:/" gives an empty string on
    // Windows, while POSIX sees a folder named "C:".
    EXPECT_EQ(last_component(c.path, PathStyle::posix), c.posix_last);
    EXPECT_EQ(last_component(c.path, PathStyle::windows), c.windows_last);
  }
}

TEST(Paths, ResolveAndJoinUnderBothStyles) {
  struct Case {
    std::string from, path, posix, windows;
  };
  // On Windows a path may borrow part of its root from `from`. "\x" takes the drive or the share,
  // giving "C:\x" or "\\srv\share\x". "c:x" names the same drive as "C:\work", whatever the case
  // of the letter, and continues in that folder; "D:x" names another drive and starts at its root.
  // A complete path replaces `from` altogether. POSIX treats the Windows forms as plain names and
  // appends them after "/".
  const std::vector<Case> cases = {
      {"/home/k", "a", "/home/k/a", "/home/k\\a"},
      {"/home/k", "/etc", "/etc", "/etc"},
      {"C:\\work", "a\\b", "C:\\work/a\\b", "C:\\work\\a\\b"},
      {"C:\\work", "\\x", "C:\\work/\\x", "C:\\x"},
      {"C:\\work", "D:\\x", "C:\\work/D:\\x", "D:\\x"},
      {"C:\\work", "c:x", "C:\\work/c:x", "C:\\work\\x"},
      {"C:\\work", "D:x", "C:\\work/D:x", "D:\\x"},
      {"\\\\srv\\share\\work", "\\x", "\\\\srv\\share\\work/\\x", "\\\\srv\\share\\x"},
      {"C:\\work", "\\\\srv\\share", "C:\\work/\\\\srv\\share", "\\\\srv\\share"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("`" + c.from + "` + `" + c.path + "`");
    EXPECT_EQ(resolve_path(c.from, c.path, PathStyle::posix), c.posix);
    EXPECT_EQ(resolve_path(c.from, c.path, PathStyle::windows), c.windows);
  }
  // Empty parts are skipped, and a part that already ends in a separator gets no second one.
  EXPECT_EQ(join_path({"a/", "", "b"}, PathStyle::posix), "a/b");
  // A backslash does not end a part on POSIX, so "/" is still added after it.
  EXPECT_EQ(join_path({"a\\", "b", "c"}, PathStyle::posix), "a\\/b/c");
  EXPECT_EQ(join_path({"a\\", "b", "c"}, PathStyle::windows), "a\\b\\c");
  EXPECT_EQ(join_path({}, PathStyle::windows), "");
}

TEST(Paths, DevicesAndStreamsWhereverThePathStarts) {
  struct Case {
    std::string path;
    bool device;
    // The Windows verdict of `path_as_opened`; the path below it is compared only when this is
    // `fine`.
    PathVerdict opened;
    std::string opened_path;
  };
  // Unlike `confine_to_folder`, these checks accept absolute paths, so the drive's own colon is
  // not taken for a stream. Trailing dots and spaces are trimmed: "store.json. " opens
  // "store.json". Behind `\\?\C:\` the name "nul" is an ordinary file and stays unchanged, whereas
  // "C:\NUL" is the device.
  const std::vector<Case> cases = {
      {"C:\\cfg\\store.json", false, V::fine, "C:\\cfg\\store.json"},
      {"C:\\cfg\\store.json. ", false, V::fine, "C:\\cfg\\store.json"},
      {"C:\\cfg\\nul.json", true, V::device, ""},
      {"C:\\NUL", true, V::device, ""},
      {"\\\\.\\COM1", true, V::device, ""},
      {"\\\\?\\GLOBALROOT\\x", true, V::device, ""},
      {"\\\\?\\C:\\cfg\\nul", false, V::fine, "\\\\?\\C:\\cfg\\nul"},
      {"C:\\cfg\\store.json:x", false, V::stream, ""},
      {"C:\\cfg\\...\\store.json", false, V::dots_alone, ""},
      {"\\\\srv\\share\\cfg\\..\\s.json", false, V::fine, "\\\\srv\\share\\s.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("`" + c.path + "`");
    // Not being a device does not make a path acceptable: "C:\cfg\store.json:x" gives false here
    // and is still refused below as a stream.
    EXPECT_EQ(names_device(c.path, PathStyle::windows), c.device);
    EXPECT_FALSE(names_device(c.path, PathStyle::posix));
    const CheckedPath opened = path_as_opened(c.path, PathStyle::windows);
    EXPECT_EQ(opened.verdict, c.opened) << describe(opened);
    if (c.opened == V::fine) {
      EXPECT_EQ(opened.path, c.opened_path);
    }
    // POSIX opens every one of them as the file it names.
    EXPECT_EQ(path_as_opened(c.path, PathStyle::posix).verdict, V::fine);
  }
}

}  // namespace
}  // namespace veloria::base
