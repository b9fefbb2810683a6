// A known folder of the user's, as Windows names it (SHGetKnownFolderPath), in UTF-8; "" when this
// system has none. For the Windows side of the seam only.
#pragma once

#include <windows.h>

#include <shlobj.h>

#include <string>

namespace veloria::base {

std::string known_folder(REFKNOWNFOLDERID id);

}  // namespace veloria::base
