#include "shell/framing_refusal.h"

namespace veloria::shell {
namespace {

// The text between `before` (at the start of `text`) and the next `after`, or nothing.
std::optional<std::string> between(const std::string& text, std::size_t from, const char* before,
                                   const char* after, std::size_t* end) {
  const std::string start(before);
  if (text.compare(from, start.size(), start) != 0) return std::nullopt;
  const std::size_t begin = from + start.size();
  const std::size_t stop = text.find(after, begin);
  if (stop == std::string::npos || stop == begin) return std::nullopt;
  *end = stop + std::string(after).size();
  return text.substr(begin, stop - begin);
}

}  // namespace

std::optional<FramingRefusal> parse_framing_refusal(const std::string& text) {
  std::size_t end = 0;
  // "Refused to display 'ADDRESS' in a frame because it set 'X-Frame-Options' to 'VALUE'."
  if (auto address = between(text, 0, "Refused to display '",
                             "' in a frame because it set 'X-Frame-Options' to '", &end)) {
    const std::size_t quote = text.rfind("'.");
    if (quote == std::string::npos || quote < end || quote + 2 != text.size()) return std::nullopt;
    return FramingRefusal{*address, "X-Frame-Options: " + text.substr(end, quote - end)};
  }
  // "Refused to load ADDRESS because it does not appear in the frame-ancestors directive of the
  // Content Security Policy."
  const char kFrameAncestors[] =
      " because it does not appear in the frame-ancestors directive of the Content Security "
      "Policy.";
  if (auto address = between(text, 0, "Refused to load ", kFrameAncestors, &end)) {
    if (end != text.size() || address->find(' ') != std::string::npos) return std::nullopt;
    return FramingRefusal{*address, "Content-Security-Policy: frame-ancestors"};
  }
  return std::nullopt;
}

}  // namespace veloria::shell
