// The UI thread: the one thread that creates, uses and releases every GTK, WebKit and
// JavaScriptCore object. The shell marks it at start-up and checks it where work may arrive from
// elsewhere; in debug and sanitizer builds a call on another thread aborts with a message naming
// it, so a mistake shows the first time it happens instead of as a rare crash.
#pragma once

namespace veloria::shell {

// Marks the calling thread as the UI thread.
void mark_ui_thread();

// Whether the calling thread is the UI thread.
bool on_ui_thread();

// Aborts with "WHAT called off the UI thread" when the calling thread is not the UI thread, in
// every build.
void check_ui_thread(const char* what);

// check_ui_thread() where VELORIA_THREAD_CHECKS is defined (debug and sanitizer builds, and the
// unit tests); nothing in release builds.
#ifdef VELORIA_THREAD_CHECKS
inline void expect_ui_thread(const char* what) {
  check_ui_thread(what);
}
#else
inline void expect_ui_thread(const char*) {}
#endif

}  // namespace veloria::shell
