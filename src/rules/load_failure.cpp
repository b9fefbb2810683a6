#include "rules/load_failure.h"

#include <cctype>

namespace veloria::rules {

std::string load_failure_text(const LoadFailure& failure) {
  const std::string& reason = failure.reason;
  if (reason == "unknown-host") return "the host's name is unknown";
  if (reason == "no-connection") return "no connection to the server";
  if (reason == "certificate") {
    std::string text = "the server's certificate is not trusted";
    if (failure.certificate) {
      text += " (holder " + failure.certificate->holder + ", SHA-256 fingerprint " +
              failure.certificate->fingerprint + ")";
    }
    return text;
  }
  if (reason == "status") {
    return "the server answered with HTTP status " + std::to_string(failure.status);
  }
  if (reason == "sign-in") return "the server asks for a sign-in";
  if (reason == "restricted-port")
    return "the program does not connect to the port of this address";
  if (reason == "no-answer") {
    return "the server has not answered within " + std::to_string(failure.no_answer_limit.count()) +
           " s";
  }
  if (reason == "timeout") {
    return "the load did not end within " + std::to_string(failure.load_limit.count()) + " s";
  }
  if (reason == "ended") return "the site's web content process ended during the load";
  return "a network error: " + (failure.error.empty() ? std::string("unknown") : failure.error);
}

std::string fingerprint_text(std::string_view hex_digest) {
  std::string text;
  for (std::size_t i = 0; i < hex_digest.size(); i += 2) {
    if (!text.empty()) text += ':';
    text += static_cast<char>(std::toupper(static_cast<unsigned char>(hex_digest[i])));
    if (i + 1 < hex_digest.size()) {
      text += static_cast<char>(std::toupper(static_cast<unsigned char>(hex_digest[i + 1])));
    }
  }
  return text;
}

}  // namespace veloria::rules
