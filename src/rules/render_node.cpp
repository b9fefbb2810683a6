/*
 * Looks for a directory entry whose name starts with "renderD"; a folder that is missing or cannot
 * be opened counts as having none.
 */
#include "rules/render_node.h"

#include <filesystem>
#include <system_error>

namespace veloria::rules {

bool has_gpu_render_node(const std::string& device_dir) {
  std::error_code error;
  std::filesystem::directory_iterator it(device_dir, error);
  if (error) return false;
  for (const auto& entry : it) {
    if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

}  // namespace veloria::rules
