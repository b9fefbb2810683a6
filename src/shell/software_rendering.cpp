/*
 * The first call looks for a GPU render node; the kept answer decides whether the engine's
 * variable is set.
 */
#include "shell/software_rendering.h"

#include "rules/render_node.h"

#include <cstdlib>

namespace veloria::shell {

bool paints_in_software() {
  static const bool software = !rules::has_gpu_render_node();
  return software;
}

void prepare_software_rendering() {
  if (paints_in_software()) setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
}

}  // namespace veloria::shell
