// What the engine says of how a site view's load ended, in the terms the page and standard error
// use. UI thread only.
#pragma once

#include <webkit2/webkit2.h>
#include <nlohmann/json.hpp>

namespace veloria::shell {

// {"holder", "fingerprint": SHA-256 of the certificate, in colon-separated pairs}, or null.
nlohmann::json describe_certificate(GTlsCertificate* certificate);

// Why a load failed in the network: "unknown-host" (the host's name unknown), "no-connection"
// (no connection to it) or "network" (another network error).
const char* network_reason(const GError* error);

// The HTTP status of the view's main resource; 0 without a response.
unsigned main_resource_status(WebKitWebView* view);

}  // namespace veloria::shell
