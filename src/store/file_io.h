// The file operations behind the settings store: folder creation, the crash-safe replacement of a
// file and the removal of what a killed save left. Each works on the FileSystem it is given; on the
// system's own (system_file_system()) every function may be called from any thread and blocks on
// the file system.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace veloria::store {

class FileSystem;  // file_system.h: the operations below go through one

// A failed file-system call: what the store decides on, and the system's words for it.
struct FsError {
  enum class Kind {
    exists,      // the name is taken
    missing,     // nothing at the path, or a folder on the way to it is missing
    not_folder,  // a file stands on the way where a folder should be
    busy,        // another process holds the file open so that it cannot be replaced (Windows)
    other,
  };
  Kind kind = Kind::other;
  // "Permission denied (os error 13)"; on Windows "Access is denied. (os error 5)".
  std::string text;
};

// std::nullopt for success.
using FsResult = std::optional<FsError>;

// An errno value as the POSIX side reports it: EEXIST, ENOENT and ENOTDIR as their kinds, the
// rest as other, with IoStatus::FromErrno's words.
FsError fs_error_of_errno(int error);

// The outcome of a file operation: success, or the operating system's description of the error.
class IoStatus {
 public:
  static IoStatus Ok() { return IoStatus(std::string()); }
  // From an errno value: "<the C library's text> (os error <errno>)", for example
  // "Permission denied (os error 13)".
  static IoStatus FromErrno(int error);
  static IoStatus From(const FsError& error) { return IoStatus(error.text); }
  // Any other failure, described by `message` (not empty).
  static IoStatus Error(std::string message) { return IoStatus(std::move(message)); }

  bool ok() const { return message_.empty(); }
  // Empty for success.
  const std::string& message() const { return message_; }

 private:
  explicit IoStatus(std::string message) : message_(std::move(message)) {}
  std::string message_;
};

// A whole file as FileSystem::read finds it.
struct FileContent {
  enum class Kind {
    kRead,     // `bytes` holds the whole file
    kMissing,  // nothing at the path (or a component of it is not a folder)
    kFailed,   // something is there but could not be read; `error` says why
  };
  Kind kind = Kind::kMissing;
  std::string bytes;
  IoStatus error = IoStatus::Ok();
};

// Creates `folder` and every missing folder above it (like mkdir -p), with mode 0777 less the
// process's umask, and flushes each folder that received a new one, so that a save into them
// outlives a power cut. Fails when a component exists and is not a folder, or cannot be created.
IoStatus create_folders(FileSystem& fs, const std::string& folder);

// Replaces the file at `path` with `bytes` so that a crash or power loss at any moment leaves
// either the old or the new content there, never a mixture or an empty file:
//   1. create every missing folder of the path,
//   2. write the bytes to a new temporary file in the same folder and flush it to disk,
//   3. with `keep_backup`, rename the current file to "<file>.bak" (replacing an older one; a
//      missing current file is not an error) and flush the folder, so that the new file can
//      never be on the disk while the backup is not,
//   4. rename the temporary file over `path` and flush the folder.
// A rename that finds the file held by another process (`busy`: Windows will not replace a file
// that someone reads without sharing its deletion) is tried again for up to a second; then the
// save fails with the system's words. The temporary file is removed when a step fails. A symbolic
// link at `path` that leads to an existing file is followed: the link stays and its target (with
// "<target>.bak") is replaced. The new file keeps the permission bits of the file it replaces; a
// new file gets 0666 less the umask. A crash between steps 2 and 4 can leave a temporary file named
// ".<name>.<pid>-<n>.tmp" beside the file; nothing reads it. With `keep_backup`, a crash between
// steps 3 and 4 leaves no file at `path` and the old one as "<file>.bak". `backup_done`, when
// given, is set to true once step 3 has left no old file at the path (moved, or none there), also
// when a later step fails: the caller must not ask for the backup again.
IoStatus replace_file(FileSystem& fs, const std::string& path, std::string_view bytes,
                      bool keep_backup = false, bool* backup_done = nullptr);

// Removes the temporary files that replace_file() left beside `path` when its process was killed
// during a save: ".<name>.<pid>-<n>.tmp" whose process has ended, or is this one (whose saves of
// `path` are not running while its store opens). A temporary of another running process is left
// alone: it may be that process's save in progress. Errors are ignored; the files are only
// clutter. Returns the number removed.
int remove_stale_temporaries(FileSystem& fs, const std::string& path);

}  // namespace veloria::store
