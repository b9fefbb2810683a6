// Helpers shared by the store tests: a private temporary folder and whole-file access.
#pragma once

#include "base/paths.h"
#include "base/platform.h"

#include "../temp_dir.h"
#include "system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

namespace veloria::store::testing {

using veloria::testing::TempDir;

// The file's bytes, or std::nullopt when it cannot be opened.
inline std::optional<std::string> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

// The system's words for the store's two common refusals: a folder where its file should be (on
// Windows, opening a folder as a file is refused as access), a file where a folder should be.
inline bool on_windows() {
  return base::system_path_style() == base::PathStyle::windows;
}
inline std::string is_a_folder_text() {
  // ERROR_ACCESS_DENIED, EISDIR
  return veloria::testing::system_error_text(on_windows() ? 5 : 21);
}
inline std::string not_a_folder_text() {
  // ERROR_DIRECTORY, ENOTDIR
  return veloria::testing::system_error_text(on_windows() ? 267 : 20);
}

// The names in a folder.
inline std::set<std::string> folder_names(const std::string& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

}  // namespace veloria::store::testing

namespace veloria::store::testing {

// A settings file whose member "a" holds arrays nested so that the whole text has `levels`
// levels of nesting, the top-level object included (levels >= 2).
inline std::string nested_text(int levels) {
  return "{\"a\": " + std::string(static_cast<std::size_t>(levels - 1), '[') +
         std::string(static_cast<std::size_t>(levels - 1), ']') + "}";
}

}  // namespace veloria::store::testing
