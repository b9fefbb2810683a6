/*
 * Picks a response's content type from two sources: the body's leading bytes and the extension of
 * the requested path. Signatures are tried before markup openings, and the first matching row
 * wins. Sniffing gives way to the extension for SVG paths and for bodies that are not recognised
 * or are known only to be text.
 */
#include "assets/content_type.h"

namespace veloria::assets {

namespace {

bool is_markup_space(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

char ascii_upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether `text` begins with `opening` (written in capitals) in any letter case, followed by a
// space or ">".
bool opens_with(std::string_view text, std::string_view opening) {
  // At least one byte must follow the opening; checking it keeps "<BODY>" from matching "<B".
  if (text.size() <= opening.size()) return false;
  for (std::size_t i = 0; i < opening.size(); ++i) {
    if (ascii_upper(text[i]) != opening[i]) return false;
  }
  const char next = text[opening.size()];
  return next == ' ' || next == '>';
}

}  // namespace

std::string_view content_type_by_extension(std::string_view requested_path) {
  const std::size_t dot = requested_path.rfind('.');
  // With "v1.2/app" the extension is "2/app", which is in no row, so the default applies.
  const std::string_view extension =
      dot == std::string_view::npos ? requested_path : requested_path.substr(dot + 1);
  for (const ExtensionType& row : kExtensionTypes) {
    if (row.extension == extension) return row.content_type;
  }
  return kDefaultContentType;
}

std::string_view sniff_content_type(std::string_view body) {
  for (const Signature& row : kSignatures) {
    if (body.substr(0, row.leading_bytes.size()) == row.leading_bytes) return row.content_type;
  }
  std::size_t start = 0;
  while (start < body.size() && is_markup_space(body[start])) ++start;
  const std::string_view text = body.substr(start);
  for (std::string_view opening : kMarkupOpenings) {
    if (opens_with(text, opening)) return kMarkupContentType;
  }
  return {};
}

std::string_view choose_content_type(std::string_view requested_path, std::string_view body) {
  constexpr std::string_view kSvgSuffix = ".svg";
  const bool svg = requested_path.size() >= kSvgSuffix.size() &&
                   requested_path.substr(requested_path.size() - kSvgSuffix.size()) == kSvgSuffix;
  // An SVG file may start with "<!-- ", which sniffing would report as text/html.
  if (!svg) {
    const std::string_view sniffed = sniff_content_type(body);
    if (!sniffed.empty() && sniffed != "text/plain") return sniffed;
  }
  return content_type_by_extension(requested_path);
}

}  // namespace veloria::assets
