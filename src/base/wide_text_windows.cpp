/*
 * Converts text between UTF-8 and UTF-16, and builds the message for a Windows error code on top
 * of that conversion. Each conversion calls the system twice, first to measure and then to fill a
 * string of exactly that size.
 */
#include "base/wide_text_windows.h"

namespace veloria::base {

std::wstring wide_text(const std::string& utf8) {
  if (utf8.empty()) return {};
  // The byte count is passed explicitly, so the result counts no terminator: the 3 bytes of "€"
  // give length 1, a 4-byte emoji gives 2.
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

std::string utf8_text(const wchar_t* wide, std::size_t length) {
  if (length == 0) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), utf8.data(), size, nullptr,
                      nullptr);
  return utf8;
}

std::string utf8_text(const std::wstring& wide) {
  return utf8_text(wide.data(), wide.size());
}

std::string windows_error_text(DWORD code) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system stores its own buffer's address in `text`, hence the cast and
  // the LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 alone, since no arguments
  // are passed.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text),
      0, nullptr);
  std::string words = length ? utf8_text(text, length) : std::string();
  if (text != nullptr) LocalFree(text);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ')) {
    words.pop_back();
  }
  if (words.empty()) words = "Unknown error";
  return words + " (os error " + std::to_string(code) + ")";
}

}  // namespace veloria::base
