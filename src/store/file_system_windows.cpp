#include "store/file_system.h"

#include "base/wide_text_windows.h"
#include "store/windows_errors.h"

#include <windows.h>

#include <map>
#include <mutex>

namespace veloria::store {
namespace {

FsError error_of(DWORD code, bool replacing = false) {
  return windows_fs_error(code, base::windows_error_text(code), replacing);
}

FsResult last_error_unless(bool succeeded) {
  if (succeeded) return std::nullopt;
  return error_of(GetLastError());
}

std::wstring wide(const std::string& path) {
  return base::wide_text(path);
}

// A final path as GetFinalPathNameByHandleW gives it, back in the form the program writes:
// "\\?\C:\x" as "C:\x", "\\?\UNC\server\share\x" as "\\server\share\x".
std::string without_verbatim_prefix(const std::string& path) {
  if (path.compare(0, 8, "\\\\?\\UNC\\") == 0) return "\\\\" + path.substr(8);
  if (path.compare(0, 4, "\\\\?\\") == 0) return path.substr(4);
  return path;
}

// Windows' files are handles; the store's interface numbers its open files. The table lives as
// long as the program.
class WindowsFileSystem final : public FileSystem {
 public:
  FileContent read(const std::string& path) override {
    FileContent content;
    // Other processes may read, write, rename or remove the file meanwhile, as on POSIX.
    HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const FsError error = error_of(GetLastError());
      if (error.kind == FsError::Kind::missing) {
        content.kind = FileContent::Kind::kMissing;
      } else {
        content.kind = FileContent::Kind::kFailed;
        content.error = IoStatus::From(error);
      }
      return content;
    }
    char buffer[16384];
    for (;;) {
      DWORD got = 0;
      if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
        content.kind = FileContent::Kind::kFailed;
        content.error = IoStatus::From(error_of(GetLastError()));
        content.bytes.clear();
        CloseHandle(file);
        return content;
      }
      if (got == 0) break;
      content.bytes.append(buffer, got);
    }
    CloseHandle(file);
    content.kind = FileContent::Kind::kRead;
    return content;
  }

  // A symbolic link or a junction is followed to the file it leads to.
  std::string follow_link(const std::string& path) override {
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      return path;
    }
    HANDLE file =
        CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return path;
    wchar_t target[32768];
    const DWORD length = GetFinalPathNameByHandleW(file, target, 32768, FILE_NAME_NORMALIZED);
    CloseHandle(file);
    if (length == 0 || length >= 32768) return path;
    return without_verbatim_prefix(base::utf8_text(target, length));
  }

  // Windows keeps no permission bits: a read-only file shows as 0444, any other as 0666.
  FsResult stat(const std::string& path, Entry& entry) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data)) {
      return error_of(GetLastError());
    }
    entry.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.permissions = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    return std::nullopt;
  }

  FsResult make_folder(const std::string& path) override {
    return last_error_unless(CreateDirectoryW(wide(path).c_str(), nullptr));
  }

  FsResult create_new(const std::string& path, int& file) override {
    HANDLE handle = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return error_of(GetLastError());
    std::lock_guard<std::mutex> lock(mutex_);
    file = next_file_++;
    open_[file] = handle;
    return std::nullopt;
  }

  // The new file is writable; a read-only file it would replace is refused at the replace.
  FsResult set_permissions(int, unsigned) override { return std::nullopt; }

  FsResult write(int file, std::string_view bytes) override {
    HANDLE handle = handle_of(file);
    while (!bytes.empty()) {
      DWORD written = 0;
      const DWORD part = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      if (!WriteFile(handle, bytes.data(), part, &written, nullptr)) {
        return error_of(GetLastError());
      }
      bytes.remove_prefix(written);
    }
    return std::nullopt;
  }

  FsResult sync(int file) override { return last_error_unless(FlushFileBuffers(handle_of(file))); }

  FsResult close(int file) override {
    HANDLE handle;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = open_.find(file);
      if (it == open_.end()) return error_of(ERROR_INVALID_HANDLE);
      handle = it->second;
      open_.erase(it);
    }
    return last_error_unless(CloseHandle(handle));
  }

  // Written through: the rename is on the disk when it returns, which stands in for the folder's
  // flush. A read-only file is not replaced: Windows refuses it, and Wine would replace it, so the
  // refusal is made here, in Windows' words.
  FsResult rename(const std::string& from, const std::string& to) override {
    const DWORD before = GetFileAttributesW(wide(to).c_str());
    if (before != INVALID_FILE_ATTRIBUTES && (before & FILE_ATTRIBUTE_READONLY)) {
      return error_of(ERROR_ACCESS_DENIED);
    }
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return std::nullopt;
    }
    const DWORD code = GetLastError();
    const DWORD attributes = GetFileAttributesW(wide(to).c_str());
    const bool replacing = attributes != INVALID_FILE_ATTRIBUTES &&
                           !(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
    return error_of(code, replacing);
  }

  FsResult remove(const std::string& path) override {
    return last_error_unless(DeleteFileW(wide(path).c_str()));
  }

  FsResult sync_folder(const std::string&) override { return std::nullopt; }

  std::vector<std::string> list_folder(const std::string& folder) override {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(wide(folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      const std::string name = base::utf8_text(found.cFileName, wcslen(found.cFileName));
      if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
  }

  FsError not_a_folder() override { return error_of(ERROR_DIRECTORY); }

 private:
  HANDLE handle_of(int file) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = open_.find(file);
    return it == open_.end() ? INVALID_HANDLE_VALUE : it->second;
  }

  std::mutex mutex_;
  std::map<int, HANDLE> open_;
  int next_file_ = 1;
};

}  // namespace

FileSystem& system_file_system() {
  static WindowsFileSystem instance;
  return instance;
}

}  // namespace veloria::store
