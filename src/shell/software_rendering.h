// How the web engine paints where there is no GPU (no render node in /dev/dri: a virtual machine,
// Xvfb): without accelerated compositing, whose OpenGL would run on the CPU, and without the
// engine's DMA-BUF renderer. That renderer carries composited pictures only, yet its set-up at
// the making of the web context brings up Mesa's software OpenGL in the program's own process:
// tens of milliseconds before the page's process can start, and a thread per core for the whole
// run (31 of 44 threads on a 15-core machine).
#pragma once

namespace veloria::shell {

// Whether the engine paints in software on this machine; decided once.
bool paints_in_software();

// Tells the engine so through its environment (WEBKIT_DISABLE_DMABUF_RENDERER), unless the
// operator has set that variable already. Before any other thread of the program has started: the
// environment is not safe to change while another thread may read it.
void prepare_software_rendering();

}  // namespace veloria::shell
