#include "shell/render_node.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using veloria::shell::has_gpu_render_node;

namespace {

// A stand-in for /dev/dri holding the given entries as empty files.
class DeviceFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "veloria-dri-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  void add(const std::vector<std::string>& names) {
    for (const auto& name : names) std::ofstream(dir_ / name).put('\0');
  }
  fs::path dir_;
};

TEST_F(DeviceFolder, RenderNodeMeansGpu) {
  add({"card0", "renderD128"});
  EXPECT_TRUE(has_gpu_render_node(dir_.string()));
}

TEST_F(DeviceFolder, CardWithoutRenderNodeIsNoGpu) {
  // A display controller alone (a card node, or the by-path folder) renders nothing.
  add({"card0", "by-path"});
  EXPECT_FALSE(has_gpu_render_node(dir_.string()));
}

TEST_F(DeviceFolder, EmptyFolderIsNoGpu) {
  EXPECT_FALSE(has_gpu_render_node(dir_.string()));
}

TEST(RenderNode, MissingFolderIsNoGpu) {
  EXPECT_FALSE(has_gpu_render_node("/nonexistent/veloria/dri"));
}

}  // namespace
