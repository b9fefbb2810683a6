// A known folder as SHGetKnownFolderPath gives it, in UTF-8, for the Windows tests that compare
// the program's folders with the system's.
#pragma once

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <string>

namespace veloria::testing {

inline std::string known_folder(REFKNOWNFOLDERID id) {
  PWSTR folder = nullptr;
  std::string result;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &folder))) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, folder, -1, nullptr, 0, nullptr, nullptr);
    result.resize(static_cast<std::size_t>(size > 0 ? size - 1 : 0));
    WideCharToMultiByte(CP_UTF8, 0, folder, -1, result.data(), size, nullptr, nullptr);
  }
  CoTaskMemFree(folder);
  return result;
}

}  // namespace veloria::testing
