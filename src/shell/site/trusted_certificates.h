// Certificates the operator has accepted for one host each: a file `HOST.pem` in the program's
// `certificates/` folder beside the settings file makes exactly the certificate in it acceptable
// for HOST (a screen's own dashboard server with a self-signed certificate, say). Certificate
// authorities belong in the system's trust store; nothing else switches certificate checks off.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace veloria::shell {

// Reads `folder` once and accepts each certificate in it for its host. A file that holds no
// certificate is named on standard error and ignored; a missing folder is no error.
void trust_certificates_in(WebKitWebContext* context, const std::string& folder);

}  // namespace veloria::shell
