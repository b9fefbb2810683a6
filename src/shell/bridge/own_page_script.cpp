#include "shell/bridge/own_page_script.h"

#include "assets/own_origin.h"
#include "shell/ui_thread.h"

namespace veloria::shell {

WebKitUserScript* own_page_script(const char* source, const char* world) {
  expect_ui_thread("own_page_script");
  static const char* const kOwnPagesOnly[] = {assets::kOwnPagesPattern, nullptr};
  return world != nullptr
             ? webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                                kOwnPagesOnly, nullptr)
             : webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kOwnPagesOnly,
                                      nullptr);
}

}  // namespace veloria::shell
