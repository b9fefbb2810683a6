// The Wine prefix (or Windows account) the tests run under is the private home: only a fresh
// temporary folder with home/ is made.
#include "test_env.h"

#include <filesystem>
#include <random>
#include <system_error>

namespace veloria::services::testing {

std::string prepare_private_environment() {
  namespace fs = std::filesystem;
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path root =
        fs::temp_directory_path() / ("veloria-services-" + std::to_string(random()));
    std::error_code error;
    if (fs::create_directory(root, error)) {
      fs::create_directories(root / "home");
      return root.string();
    }
  }
  return {};
}

}  // namespace veloria::services::testing
