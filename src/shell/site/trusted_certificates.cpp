/*
 * Lets a web context accept, for one host each, the certificates kept in a folder as files named
 * after their host; a folder that can't be opened adds none, and an unreadable certificate is
 * reported and passed over.
 */
#include "shell/site/trusted_certificates.h"

#include <cstdio>
#include <cstring>

namespace veloria::shell {
namespace {

// The array's size counts its closing zero, hence the - 1 below: "Shop.example.pem" has 16
// characters, less 4 leaves 12, "shop.example".
constexpr const char kSuffix[] = ".pem";

}  // namespace

void trust_certificates_in(WebKitWebContext* context, const std::string& folder) {
  GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
  if (dir == nullptr) return;
  while (const char* name = g_dir_read_name(dir)) {
    // The dot test also drops a file named just ".pem", whose host would be empty.
    if (!g_str_has_suffix(name, kSuffix) || name[0] == '.') continue;
    gchar* path = g_build_filename(folder.c_str(), name, nullptr);
    if (!g_file_test(path, G_FILE_TEST_IS_REGULAR)) {
      g_free(path);
      continue;
    }
    // Host names are compared as the address has them: in lower case.
    gchar* host =
        g_ascii_strdown(name, static_cast<gssize>(std::strlen(name) - (sizeof kSuffix - 1)));
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_file(path, &error);
    if (certificate == nullptr) {
      std::fprintf(stderr, "veloria-display: certificates/%s holds no certificate (%s); ignored\n",
                   name, error != nullptr ? error->message : "unreadable");
      g_clear_error(&error);
    } else {
      // The exception covers this certificate on this host only.
      webkit_web_context_allow_tls_certificate_for_host(context, certificate, host);
      g_object_unref(certificate);
    }
    g_free(host);
    g_free(path);
  }
  g_dir_close(dir);
}

}  // namespace veloria::shell
