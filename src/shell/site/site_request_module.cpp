/*
 * Finds the folder that holds the request rules module and gives it to the web context as its
 * extensions directory. The folder beside the program is tried first, then the build's own; if
 * neither holds the module, a line is written and the context is left unchanged.
 */
#include "shell/site/site_request_module.h"

#include "shell/ui_thread.h"

#include <cstdio>
#include <string>

namespace veloria::shell {
namespace {

constexpr char kModule[] = "site-requests.so";

bool holds_module(const std::string& folder) {
  gchar* path = g_build_filename(folder.c_str(), kModule, nullptr);
  const bool found = g_file_test(path, G_FILE_TEST_IS_REGULAR);
  g_free(path);
  return found;
}

// Works from the running executable's real path, so the install prefix can be anything:
// /opt/x/bin/app gives /opt/x/lib/veloria-display/web-extensions.
std::string beside_program() {
  gchar* program = g_file_read_link("/proc/self/exe", nullptr);
  if (program == nullptr) return {};
  gchar* bin = g_path_get_dirname(program);
  gchar* folder = g_build_filename(bin, "..", "lib", "veloria-display", "web-extensions", nullptr);
  gchar* canonical = g_canonicalize_filename(folder, nullptr);
  std::string found = canonical;
  g_free(canonical);
  g_free(folder);
  g_free(bin);
  g_free(program);
  return found;
}

}  // namespace

void load_site_request_rules(WebKitWebContext* context) {
  expect_ui_thread("load_site_request_rules");
  std::string folder = beside_program();
  if (!holds_module(folder)) folder = VELORIA_BUILD_WEB_EXTENSIONS;
  if (!holds_module(folder)) {
    std::fprintf(stderr,
                 "veloria-display: the site's request rules (%s) are missing beside the program; "
                 "the site's images and scripts follow the engine's cache alone\n",
                 kModule);
    return;
  }
  // WebKit uses this directory when it starts a web process, so it must be set before the
  // context's first one.
  webkit_web_context_set_web_extensions_directory(context, folder.c_str());
}

}  // namespace veloria::shell
