#include "rules/render_node.h"

#include "../temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using veloria::rules::has_gpu_render_node;

namespace {

// A stand-in for /dev/dri holding the given entries as empty files.
class DeviceFolder : public ::testing::Test {
 protected:
  void add(const std::vector<std::string>& names) {
    for (const auto& name : names) std::ofstream(dir_ / name).put('\0');
  }
  veloria::testing::TempDir dir_;
};

TEST_F(DeviceFolder, RenderNodeMeansGpu) {
  add({"card0", "renderD128"});
  EXPECT_TRUE(has_gpu_render_node(dir_.path()));
}

TEST_F(DeviceFolder, CardWithoutRenderNodeIsNoGpu) {
  // A display controller alone (a card node, or the by-path folder) renders nothing.
  add({"card0", "by-path"});
  EXPECT_FALSE(has_gpu_render_node(dir_.path()));
}

TEST_F(DeviceFolder, EmptyFolderIsNoGpu) {
  EXPECT_FALSE(has_gpu_render_node(dir_.path()));
}

TEST(RenderNode, MissingFolderIsNoGpu) {
  EXPECT_FALSE(has_gpu_render_node("/nonexistent/veloria/dri"));
}

}  // namespace
