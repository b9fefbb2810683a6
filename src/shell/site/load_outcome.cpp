/*
 * Turns the engine's certificate, error and response objects into plain values: JSON, a fixed
 * reason word and a status number. Missing input has an answer of its own in each case, so callers
 * need not check for null first.
 */
#include "shell/site/load_outcome.h"

#include "rules/load_failure.h"

#include <string>

namespace veloria::shell {

nlohmann::json describe_certificate(GTlsCertificate* certificate) {
  if (certificate == nullptr) return nullptr;
  gchar* holder = g_tls_certificate_get_subject_name(certificate);
  GByteArray* der = nullptr;
  // g_object_get hands over a reference to the bytes, which is released below once the digest is
  // made.
  g_object_get(certificate, "certificate", &der, nullptr);
  std::string fingerprint;
  if (der != nullptr) {
    gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256, der->data, der->len);
    fingerprint = rules::fingerprint_text(digest);
    g_free(digest);
    g_byte_array_unref(der);
  }
  // A certificate without a subject name or without readable bytes still gives an object, with an
  // empty string in that place.
  nlohmann::json described = {{"holder", holder != nullptr ? holder : ""},
                              {"fingerprint", fingerprint}};
  g_free(holder);
  return described;
}

const char* network_reason(const GError* error) {
  if (error == nullptr) return "network";
  // The domain is compared before the code, because error codes are only unique within their
  // domain.
  if (error->domain == G_RESOLVER_ERROR) return "unknown-host";
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CONNECTION_REFUSED:
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_TIMED_OUT:
      case G_IO_ERROR_CONNECTION_CLOSED:
        return "no-connection";
      default:
        break;
    }
  }
  return "network";
}

unsigned main_resource_status(WebKitWebView* view) {
  WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
  WebKitURIResponse* response =
      resource != nullptr ? webkit_web_resource_get_response(resource) : nullptr;
  return response != nullptr ? webkit_uri_response_get_status_code(response) : 0;
}

}  // namespace veloria::shell
