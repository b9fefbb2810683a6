#include "store/windows_errors.h"

#include <utility>

namespace veloria::store {

FsError windows_fs_error(unsigned long code, std::string text, bool replacing) {
  FsError error;
  error.text = std::move(text);
  switch (code) {
    case kWindowsFileExists:
    case kWindowsAlreadyExists:
      error.kind = FsError::Kind::exists;
      break;
    case kWindowsFileNotFound:
    case kWindowsPathNotFound:
      error.kind = FsError::Kind::missing;
      break;
    case kWindowsDirectory:
      error.kind = FsError::Kind::not_folder;
      break;
    case kWindowsSharingViolation:
    case kWindowsLockViolation:
      error.kind = FsError::Kind::busy;
      break;
    case kWindowsAccessDenied:
      error.kind = replacing ? FsError::Kind::busy : FsError::Kind::other;
      break;
    default:
      error.kind = FsError::Kind::other;
      break;
  }
  return error;
}

}  // namespace veloria::store
