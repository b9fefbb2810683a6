// What the core takes from the system it runs on, behind one interface. Each system's side is a
// source file of its own, chosen by the build: platform_posix.cpp, platform_windows.cpp. Any
// thread.
#pragma once

#include "base/paths.h"

#include <cstddef>
#include <string>

namespace veloria::base {

// How this system writes its paths: the style the program reads and builds them in.
PathStyle system_path_style();

// Fills the `size` bytes at `out` from the system's random source (getrandom(2) here); false
// when the source failed, with `out` then not to be used.
bool system_random(void* out, std::size_t size);

// Names the calling thread for the system's tools (ps, top, a debugger; on Windows its thread
// description). Linux keeps the first 15 bytes of the name.
void name_this_thread(const std::string& name);

// The process's working folder: on POSIX as GLib reads it, $PWD where that names the same folder
// (its symbolic links kept), "/" when the folder cannot be read (it was removed).
std::string current_folder();

// The C library's words for an errno value ("Permission denied"); thread-safe.
std::string c_error_text(int error);

// This process's number, as the system's tools show it.
long current_process_id();

// Whether a process with this number runs now (also one of another user's).
bool process_running(long id);

}  // namespace veloria::base
