/*
 * Converts the wide path that the shell allocates, then frees it whether or not the call
 * succeeded, as Windows requires.
 */
#include "base/known_folders_windows.h"

#include "base/wide_text_windows.h"

namespace veloria::base {

std::string known_folder(REFKNOWNFOLDERID id) {
  PWSTR folder = nullptr;
  std::string result;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &folder))) {
    result = utf8_text(folder, wcslen(folder));
  }
  CoTaskMemFree(folder);
  return result;
}

}  // namespace veloria::base
