// A private temporary folder for unit tests, shared by the test areas.
#pragma once

#include "base/paths.h"
#include "base/platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace veloria::testing {

// A fresh folder in the system's temporary folder ($TMPDIR or /tmp; on Windows GetTempPathW's),
// removed with everything in it at destruction.
class TempDir {
 public:
  TempDir() {
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const std::filesystem::path candidate = base / ("veloria-test-" + std::to_string(random()));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error)) path_ = candidate.string();
    }
    if (path_.empty()) ADD_FAILURE() << "no temporary folder could be made in " << base;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // `name` inside the folder ('/' between its parts), with this system's separator throughout.
  std::string operator/(const std::string& name) const {
    const base::PathStyle style = base::system_path_style();
    std::string joined = base::join_path({path_, name}, style);
    for (char& c : joined) {
      if (base::is_separator(c, style)) c = base::preferred_separator(style);
    }
    return joined;
  }

 private:
  std::string path_;
};

}  // namespace veloria::testing
