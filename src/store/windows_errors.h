// How the store reads Windows' error codes: the kind it decides on (file_io.h's FsError). Plain
// code, so that a stand-in file system answers as Windows does on any system and the store's
// answers to Windows' errors are tested everywhere.
//
//   80 ERROR_FILE_EXISTS, 183 ERROR_ALREADY_EXISTS          exists
//    2 ERROR_FILE_NOT_FOUND, 3 ERROR_PATH_NOT_FOUND         missing
//  267 ERROR_DIRECTORY                                      not a folder
//   32 ERROR_SHARING_VIOLATION, 33 ERROR_LOCK_VIOLATION     busy: another process holds the file
//    5 ERROR_ACCESS_DENIED                                  busy for a replace of a file that is
//    not
//                                                           read-only (another process reads it
//                                                           without sharing its deletion), else
//                                                           other
//   anything else (112 ERROR_DISK_FULL …)                   other
#pragma once

#include "store/file_io.h"

#include <string>

namespace veloria::store {

inline constexpr unsigned long kWindowsFileNotFound = 2;
inline constexpr unsigned long kWindowsPathNotFound = 3;
inline constexpr unsigned long kWindowsAccessDenied = 5;
inline constexpr unsigned long kWindowsSharingViolation = 32;
inline constexpr unsigned long kWindowsLockViolation = 33;
inline constexpr unsigned long kWindowsFileExists = 80;
inline constexpr unsigned long kWindowsDiskFull = 112;
inline constexpr unsigned long kWindowsAlreadyExists = 183;
inline constexpr unsigned long kWindowsDirectory = 267;

// `text` is the system's words for the code ("Access is denied. (os error 5)"). `replacing`:
// the error came from replacing a file that is there and not read-only.
FsError windows_fs_error(unsigned long code, std::string text, bool replacing = false);

}  // namespace veloria::store
