// The file-system operations behind the settings file, one call per system call, so that a test
// can stand in for the disk: record every write, sync, rename and folder sync of a save and
// replay what a power cut at any of them would leave. Each system has its own side
// (file_system_posix.cpp, file_system_windows.cpp). A failure comes as an FsError (file_io.h):
// the kind the callers decide on, with the system's own words for it.
#pragma once

#include "store/file_io.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veloria::store {

class FileSystem {
 public:
  // What is at a path, following symbolic links.
  struct Entry {
    bool folder = false;
    unsigned permissions = 0;  // the mode's permission bits (07777)
  };

  virtual ~FileSystem() = default;

  // The whole file at `path` (see FileContent in file_io.h).
  virtual FileContent read(const std::string& path) = 0;
  // The file a symbolic link at `path` leads to; `path` itself when it is no link or leads
  // nowhere.
  virtual std::string follow_link(const std::string& path) = 0;
  virtual FsResult stat(const std::string& path, Entry& entry) = 0;
  // Creates one folder (mode 0777 less the umask); `exists` when something is there.
  virtual FsResult make_folder(const std::string& path) = 0;
  // Creates a new, empty file (mode 0666 less the umask), failing with `exists` when the name is
  // taken, and opens it for writing as `file`.
  virtual FsResult create_new(const std::string& path, int& file) = 0;
  virtual FsResult set_permissions(int file, unsigned permissions) = 0;
  // Writes all of `bytes`.
  virtual FsResult write(int file, std::string_view bytes) = 0;
  // Flushes the file's content to the disk.
  virtual FsResult sync(int file) = 0;
  virtual FsResult close(int file) = 0;
  // Replaces `to` with `from` in one step.
  virtual FsResult rename(const std::string& from, const std::string& to) = 0;
  virtual FsResult remove(const std::string& path) = 0;
  // Flushes the folder's entries (creations, renames, removals) to the disk. A file system that
  // cannot flush a folder counts as success.
  virtual FsResult sync_folder(const std::string& folder) = 0;
  // The names in `folder`; empty when it cannot be read.
  virtual std::vector<std::string> list_folder(const std::string& folder) = 0;
  // The system's error for a path on whose way a file stands where a folder should be.
  virtual FsError not_a_folder() = 0;
};

// The real file system of this system: POSIX calls, or Windows' wide calls. Stateless (the
// Windows side keeps its open files in a table of its own, under a lock); any thread.
FileSystem& system_file_system();

}  // namespace veloria::store
