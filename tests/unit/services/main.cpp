// Runs the service tests in a private environment (environment_posix.cpp,
// environment_windows.cpp), set up before anything else runs.
#include "test_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

namespace veloria::services::testing {
namespace {
std::string root;
}  // namespace

const std::string& env_root() {
  return root;
}

}  // namespace veloria::services::testing

int main(int argc, char** argv) {
  const std::string root = veloria::services::testing::prepare_private_environment();
  if (root.empty()) {
    std::cerr << "cannot create a temporary folder\n";
    return 1;
  }
  veloria::services::testing::root = root;
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::filesystem::remove_all(root);
  return result;
}
