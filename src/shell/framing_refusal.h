// Reads the web engine's own report that it refused to show a document in a frame because the
// document's response forbids it (X-Frame-Options, or a Content-Security-Policy frame-ancestors
// directive). The engine checks those headers itself and says so only on the page's console;
// the program's web process extension passes such security messages on. Plain text in and out.
#pragma once

#include <optional>
#include <string>

namespace veloria::shell {

struct FramingRefusal {
  std::string address;  // the refused document's address
  std::string header;   // "X-Frame-Options: DENY", "Content-Security-Policy: frame-ancestors"
};

// The refusal that the engine's console message `text` reports, or nothing for any other text.
std::optional<FramingRefusal> parse_framing_refusal(const std::string& text);

}  // namespace veloria::shell
