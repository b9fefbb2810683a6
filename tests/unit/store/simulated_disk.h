// A disk in memory that knows what has reached it: file contents count once synced, a folder's
// creations, renames and removals once the folder is synced. It records every operation made on
// it and can tell every state a power cut after that operation may leave.
#pragma once

#include "store/file_system.h"

#include <map>
#include <string>
#include <vector>

namespace veloria::store::testing {

// Everything on the disk, as the running system sees it and as the platters hold it.
struct DiskState {
  // One change to a folder's entries, not yet flushed.
  struct Change {
    enum class Kind { kLink, kUnlink, kRename } kind;
    std::string name;  // the entry made, removed or renamed
    std::string to;    // a rename's new name
    int node = 0;
  };
  struct Node {
    bool folder = false;
    unsigned permissions = 0644;
    std::string data;                           // what reads see
    std::string synced_data;                    // what the disk holds
    std::map<std::string, int> entries;         // a folder's entries, as reads see them
    std::map<std::string, int> synced_entries;  // and as the disk holds them
    std::vector<Change> pending;                // the changes between the two, in order
  };
  std::map<int, Node> nodes;      // node 0 is the root folder
  std::map<int, int> open_files;  // descriptor to node
  int next_node = 1;
  int next_file = 3;
};

// One operation of the recorded run and the state right after it.
struct DiskStep {
  std::string operation;  // "create", "permissions", "write", "sync", "close", "rename",
                          // "remove", "make folder", "sync folder"
  DiskState after;
};

class SimulatedDisk final : public FileSystem {
 public:
  // An empty disk: the root folder alone, on the disk.
  SimulatedDisk();
  // The disk as it comes back from a power cut in `state`.
  explicit SimulatedDisk(DiskState state) : state_(std::move(state)) {}

  // Sets up without recording: the folders of an absolute path, each flushed.
  void add_folders(const std::string& folder);
  // A file on the disk, flushed with its folder.
  void add_file(const std::string& path, const std::string& bytes);

  void start_recording() {
    recording_ = true;
    steps_.clear();
  }
  void stop_recording() { recording_ = false; }
  const std::vector<DiskStep>& steps() const { return steps_; }
  const DiskState& state() const { return state_; }

  // Every state a power cut in `state` may leave: for each folder, any of its unflushed changes
  // may have reached the disk or not (any subsequence, in their order); the unflushed part of a
  // file's content is lost, half there or all there. Open files are gone.
  static std::vector<DiskState> after_power_cut(const DiskState& state);

  FileContent read(const std::string& path) override;
  std::string follow_link(const std::string& path) override { return path; }
  FsResult stat(const std::string& path, Entry& entry) override;
  FsResult make_folder(const std::string& path) override;
  FsResult create_new(const std::string& path, int& file) override;
  FsResult set_permissions(int file, unsigned permissions) override;
  FsResult write(int file, std::string_view bytes) override;
  FsResult sync(int file) override;
  FsResult close(int file) override;
  FsResult rename(const std::string& from, const std::string& to) override;
  FsResult remove(const std::string& path) override;
  FsResult sync_folder(const std::string& folder) override;
  std::vector<std::string> list_folder(const std::string& folder) override;
  FsError not_a_folder() override;

 private:
  // The node at an absolute path, or -1.
  int find(const std::string& path) const;
  // The folder node holding `path` (or -1) and the last component's name.
  int parent_of(const std::string& path, std::string& name) const;
  void link(int folder, const std::string& name, int node);
  void record(const char* operation);

  DiskState state_;
  bool recording_ = false;
  std::vector<DiskStep> steps_;
};

}  // namespace veloria::store::testing
