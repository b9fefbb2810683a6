/*
 * Keeps a settings map in memory: defaults first, then the members of a JSON file laid over them,
 * with changes written back only when save() is called. Later access to the map goes through one
 * mutex, while the constructor fills it without locking. Calls that alter entries return
 * EntryChange records so that the caller can pass them on. A file that exists but cannot be used
 * leaves the defaults in place and sets keep_unread_file_, which save() hands to replace_file; a
 * successful reload() clears it.
 */
#include "store/store.h"

#include <utility>

namespace veloria::store {
namespace {

// The defaults with the file's members laid over them.
Entries overlay(const Entries& defaults, Entries from_file) {
  // The merge is by top-level key only: with a default of {"a": {"x": 1, "y": 2}} and a file
  // holding {"a": {"x": 5}}, "a" ends up as {"x": 5}.
  Entries result = defaults;
  for (auto& [key, value] : from_file) result[key] = std::move(value);
  return result;
}

}  // namespace

Store::Store(std::string path, StoreOptions options, FileSystem& fs)
    : path_(std::move(path)), options_(std::move(options)), fs_(fs), entries_(options_.defaults) {
  remove_stale_temporaries(fs_, path_);
  if (options_.start_empty) return;
  FileContent file = fs_.read(path_);
  if (file.kind == FileContent::Kind::kMissing) return;
  std::optional<Entries> decoded;
  if (file.kind == FileContent::Kind::kRead) {
    decoded = decode_settings(file.bytes, &unread_problem_);
  } else {
    unread_problem_ = file.error.ok() ? "it could not be read" : file.error.message();
  }
  // Empty both when the read failed and when the decoder refused the text; entries_ then still
  // holds the defaults.
  if (!decoded) {
    keep_unread_file_ = true;
    return;
  }
  entries_ = overlay(options_.defaults, std::move(*decoded));
}

// Returns a copy, usable after the lock is released. A stored null comes back as a Json null, an
// absent key as std::nullopt.
std::optional<Json> Store::get(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

bool Store::has(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.count(key) != 0;
}

EntryChange Store::set(const std::string& key, Json value) {
  // Copies the value before the move below empties it.
  EntryChange change{key, value, true};
  std::lock_guard<std::mutex> lock(mutex_);
  entries_[key] = std::move(value);
  return change;
}

std::optional<EntryChange> Store::remove(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (entries_.erase(key) == 0) return std::nullopt;
  // The false flag tells a removal from a key that was set to null.
  return EntryChange{key, nullptr, false};
}

std::vector<EntryChange> Store::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  return replace_entries(Entries());
}

std::vector<EntryChange> Store::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  return replace_entries(options_.defaults);
}

Json Store::keys() const {
  std::lock_guard<std::mutex> lock(mutex_);
  Json result = Json::array();
  for (const auto& [key, value] : entries_) result.push_back(key);
  return result;
}

Json Store::values() const {
  std::lock_guard<std::mutex> lock(mutex_);
  Json result = Json::array();
  for (const auto& [key, value] : entries_) result.push_back(value);
  return result;
}

Json Store::entries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  Json result = Json::array();
  for (const auto& [key, value] : entries_) result.push_back(Json::array({key, value}));
  return result;
}

std::size_t Store::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

// On an error, `changes` and the map stay as they were. A missing file is no error: the entries go
// back to the defaults.
IoStatus Store::reload(std::vector<EntryChange>& changes) {
  // Read outside the lock; only the swap of the map needs it.
  FileContent file = fs_.read(path_);
  if (file.kind == FileContent::Kind::kFailed) return file.error;
  Entries next = options_.defaults;
  if (file.kind == FileContent::Kind::kRead) {
    std::optional<Entries> decoded = decode_settings(file.bytes);
    if (!decoded) {
      return IoStatus::Error("The settings file " + path_ +
                             " does not hold one readable JSON object");
    }
    next = overlay(options_.defaults, std::move(*decoded));
  }
  std::lock_guard<std::mutex> lock(mutex_);
  keep_unread_file_ = false;
  changes = replace_entries(std::move(next));
  return IoStatus::Ok();
}

IoStatus Store::save() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::optional<std::string> bytes = encode_settings(entries_);
  if (!bytes) {
    // The commands refuse such values, so the map cannot hold one; say so rather than write a
    // file that could never be read back.
    return IoStatus::Error("A value is nested more than " + std::to_string(kMaxNesting - 1) +
                           " levels deep");
  }
  bool backup_done = false;
  // `backup_done` is separate from the status because the write can fail after the backup was
  // made.
  IoStatus status = replace_file(fs_, path_, *bytes, keep_unread_file_, &backup_done);
  // Once the unread file is kept, a later save must not move the new file over the backup.
  if (status.ok() || backup_done) keep_unread_file_ = false;
  return status;
}

void Store::on_close() {
  // Runs without the mutex, so the hook may call the store's locking methods.
  if (close_hook_) close_hook_(*this);
}

// The caller must hold mutex_. Removals come first, then new or altered keys: {a: 1, b: 2}
// replaced by {b: 3, c: 4} gives a removed, b set, c set.
std::vector<EntryChange> Store::replace_entries(Entries next) {
  std::vector<EntryChange> changes;
  for (const auto& [key, value] : entries_) {
    if (next.count(key) == 0) changes.push_back(EntryChange{key, nullptr, false});
  }
  for (const auto& [key, value] : next) {
    auto old = entries_.find(key);
    if (old == entries_.end() || old->second != value) {
      changes.push_back(EntryChange{key, value, true});
    }
  }
  entries_ = std::move(next);
  return changes;
}

}  // namespace veloria::store
