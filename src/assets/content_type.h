// Choosing the content type of a page file from its requested path and its bytes.
#pragma once

#include <cstddef>
#include <string_view>

namespace veloria::assets {

namespace detail {
// A byte literal as a view that keeps embedded NUL bytes.
template <std::size_t N>
constexpr std::string_view bytes(const char (&literal)[N]) {
  return std::string_view(literal, N - 1);
}
}  // namespace detail

struct ExtensionType {
  std::string_view extension;
  std::string_view content_type;
};

// Content types by extension, compared exactly. Any other extension gives kDefaultContentType.
inline constexpr ExtensionType kExtensionTypes[] = {
    {"css", "text/css"},
    {"less", "text/css"},
    {"sass", "text/css"},
    {"styl", "text/css"},
    {"csv", "text/csv"},
    {"html", "text/html"},
    {"ico", "image/vnd.microsoft.icon"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"jsonld", "application/ld+json"},
    {"mp4", "video/mp4"},
    {"bin", "application/octet-stream"},
    {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
};
inline constexpr std::string_view kDefaultContentType = "text/html";

struct Signature {
  std::string_view leading_bytes;
  std::string_view content_type;
};

// File signatures: a body that begins with `leading_bytes` is of `content_type`. A "text/plain"
// signature only says the body is text; it leaves the choice to the extension.
inline constexpr Signature kSignatures[] = {
    {detail::bytes("\x89PNG\r\n\x1A\n"), "image/png"},
    {detail::bytes("\xFF\xD8\xFF"), "image/jpeg"},
    {detail::bytes("GIF87a"), "image/gif"},
    {detail::bytes("GIF89a"), "image/gif"},
    {detail::bytes("\0\0\1\0"), "image/vnd.microsoft.icon"},
    {detail::bytes("\0\1\0\0"), "application/font-sfnt"},  // TrueType outlines
    {detail::bytes("OTTO"), "application/font-sfnt"},      // OpenType with CFF outlines
    {detail::bytes("wOFF"), "font/woff"},
    {detail::bytes("wOF2"), "font/woff2"},
    {detail::bytes("\xEF\xBB\xBF"), "text/plain"},  // UTF-8 byte order mark
    {detail::bytes("\xFE\xFF"), "text/plain"},      // UTF-16 big-endian byte order mark
    {detail::bytes("\xFF\xFE"), "text/plain"},      // UTF-16 little-endian byte order mark
};

// Markup openings: a body that, after leading white space (tab, line feed, form feed, carriage
// return, space), begins with one of these in any letter case, followed by a space or ">", is
// kMarkupContentType.
inline constexpr std::string_view kMarkupOpenings[] = {
    "<!DOCTYPE HTML", "<HTML", "<HEAD",  "<SCRIPT", "<IFRAME", "<H1",   "<DIV", "<FONT",
    "<TABLE",         "<A",    "<STYLE", "<TITLE",  "<B",      "<BODY", "<BR",  "<P",
    "<!--",
};
inline constexpr std::string_view kMarkupContentType = "text/html";

// The content type by extension alone: the text after the last "." of `requested_path` (all of
// it when it holds no "."), looked up in kExtensionTypes. Returns a view of static storage.
std::string_view content_type_by_extension(std::string_view requested_path);

// The type that the body's leading bytes show, from kSignatures and kMarkupOpenings, or an empty
// view when nothing is recognised. Returns a view of static storage.
std::string_view sniff_content_type(std::string_view body);

// The content type of a response: by extension for a requested path ending ".svg"; otherwise the
// sniffed type unless it is missing or "text/plain", then by extension. Returns a view of static
// storage. Pure; any thread.
std::string_view choose_content_type(std::string_view requested_path, std::string_view body);

}  // namespace veloria::assets
