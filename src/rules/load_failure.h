// Why a load of the site failed, in the words of standard error, and a certificate's fingerprint
// as people compare it. The reasons are the page's (see shell/site/site_stage.h).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace veloria::rules {

struct LoadFailure {
  std::string reason;
  unsigned status = 0;  // the HTTP status, for "status"
  std::string error;    // the engine's own text, for a network error without a reason of ours
  struct Certificate {
    std::string holder;
    std::string fingerprint;
  };
  std::optional<Certificate> certificate;  // for "certificate"
  // The limits named by "no-answer" and "timeout".
  std::chrono::seconds no_answer_limit{0};
  std::chrono::seconds load_limit{0};
};

// The sentence after "could not be shown: ", e.g. "the server answered with HTTP status 503".
std::string load_failure_text(const LoadFailure& failure);

// A digest in hexadecimal ("ab12cd…") as pairs of capitals between colons ("AB:12:CD:…").
std::string fingerprint_text(std::string_view hex_digest);

}  // namespace veloria::rules
