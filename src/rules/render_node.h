// Whether the machine has a GPU that the web engine can render with. GTK-free so it can be tested.
#pragma once

#include <string>

namespace veloria::rules {

// True when `device_dir` (the kernel's DRM device folder) holds a render node ("renderD128",
// ...). Without one, OpenGL runs in software on the CPU (Mesa's llvmpipe).
bool has_gpu_render_node(const std::string& device_dir = "/dev/dri");

}  // namespace veloria::rules
