// The program's text is UTF-8; Windows' wide functions take UTF-16. Conversions both ways, and the
// system's words for an error code. For the Windows side of the seam only.
#pragma once

#include <windows.h>

#include <string>

namespace veloria::base {

// Invalid UTF-8 becomes U+FFFD.
std::wstring wide_text(const std::string& utf8);
std::string utf8_text(const wchar_t* wide, std::size_t length);
std::string utf8_text(const std::wstring& wide);

// FormatMessageW's text for the code, without its line break, then " (os error N)":
// "Access is denied. (os error 5)". Where the system has no text: "Unknown error (os error N)".
std::string windows_error_text(DWORD code);

}  // namespace veloria::base
