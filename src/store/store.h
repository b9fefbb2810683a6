// One open settings store: an in-memory map from keys to JSON values, bound to one settings file.
#pragma once

#include "ipc/resource_table.h"
#include "store/file_io.h"
#include "store/file_system.h"
#include "store/settings_format.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace veloria::store {

// What a change did to one entry: its new value (null when removed) and whether it holds one.
struct EntryChange {
  std::string key;
  Json value;
  bool exists = false;
};

struct StoreOptions {
  // Delay of the automatic save after a change; std::nullopt saves only on request and at exit.
  std::optional<std::chrono::milliseconds> auto_save;
  // Start with the defaults only, without reading the file; its content is replaced at the first
  // save.
  bool start_empty = false;
  // Entries that the file's content is laid over at opening, and that reset() goes back to.
  Entries defaults;
};

// Every method is thread-safe: each takes the store's lock for its whole read or change, and
// save() holds it across encoding and writing, so a file always shows one consistent map. Methods
// that touch the file block on it. Shared between the resource table (which owns the handle) and
// whoever is working on the store at the moment.
class Store : public ipc::Resource {
 public:
  // Called by on_close(), on the thread that closes the handle, with no store lock held.
  using CloseHook = std::function<void(Store&)>;

  // Opens the store: the defaults, then the file's members over them. A file that is missing,
  // cannot be read or cannot be decoded leaves just the defaults, without an error; if it exists
  // but was not loaded, the first save keeps it as "<file>.bak" instead of destroying it. Never
  // creates a file or a folder. `path` is the full path of the file. Every file operation goes
  // through `fs`, which must outlive the store.
  Store(std::string path, StoreOptions options, FileSystem& fs = system_file_system());

  const std::string& path() const { return path_; }
  const StoreOptions& options() const { return options_; }
  // Why the file at the path was not loaded at opening although it exists: the reader's account
  // of what it refused, or the system's description of the read error. Empty when it was loaded,
  // missing or not read (start_empty).
  const std::string& unread_problem() const { return unread_problem_; }

  // The handle the resource table gave the store; 0 until set.
  std::uint32_t rid() const { return rid_.load(); }
  void set_rid(std::uint32_t rid) { rid_.store(rid); }
  void set_close_hook(CloseHook hook) { close_hook_ = std::move(hook); }

  // The value of `key`, or std::nullopt when it holds no entry.
  std::optional<Json> get(const std::string& key) const;
  bool has(const std::string& key) const;
  // Inserts or replaces the entry, also with an equal value.
  EntryChange set(const std::string& key, Json value);
  // Removes the entry; std::nullopt when there was none.
  std::optional<EntryChange> remove(const std::string& key);
  // Removes every entry; returns one change per removed entry.
  std::vector<EntryChange> clear();
  // Makes the map equal to the defaults; returns the entries that changed.
  std::vector<EntryChange> reset();

  // Snapshots in the map's order: ["key", ...], [value, ...], [["key", value], ...].
  Json keys() const;
  Json values() const;
  Json entries() const;
  std::size_t size() const;

  // Reads the file again and makes the map the defaults with the file's members over them,
  // dropping unsaved changes; a missing file leaves the defaults. A file that exists but cannot
  // be read or decoded fails and leaves the map as it was: reloading must not throw away the
  // entries in memory because of a damaged file. `changes` receives the entries that changed.
  IoStatus reload(std::vector<EntryChange>& changes);

  // Writes the whole map to the file (see replace_file). Fails with the system's description of
  // the error; the map is unchanged in every case.
  IoStatus save();

  // The handle was closed: runs the close hook.
  void on_close() override;

 private:
  // Makes the map `next` and lists what changed. Called with the lock held.
  std::vector<EntryChange> replace_entries(Entries next);

  const std::string path_;
  const StoreOptions options_;
  FileSystem& fs_;
  std::atomic<std::uint32_t> rid_{0};
  CloseHook close_hook_;

  mutable std::mutex mutex_;
  Entries entries_;
  // Set while the file on disk holds content that was never loaded (it could not be read or
  // decoded); the next successful save first moves it to "<file>.bak".
  bool keep_unread_file_ = false;
  std::string unread_problem_;
};

}  // namespace veloria::store
