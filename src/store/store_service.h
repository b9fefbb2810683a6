// "store": the key-value store service. Keeps named stores, each an in-memory map bound to a
// JSON settings file, and shares them with the page through resource handles ("rid").
//
// Commands (arguments -> answer):
//   load {path: string, options?: {autoSave?: bool | ms, createNew?|startEmpty?: bool,
//         defaults?: object}}                          -> rid
//   get_store {path}                                   -> rid, or null when the path is not open
//   get {rid, key}                                     -> [value or null, whether the key is held]
//   set {rid, key, value}                              -> null
//   has {rid, key} -> bool        delete {rid, key} -> bool (whether an entry was removed)
//   clear {rid} -> null           reset {rid} -> null (back to the defaults; empty without them)
//   keys {rid} -> [key...]        values {rid} -> [value...]   entries {rid} -> [[key, value]...]
//   length {rid} -> number        reload {rid} -> null         save {rid} -> null
//
// Paths: a relative path is resolved against the application's config folder, an absolute one is
// used as it is (both lexically normalised, store/store_path.h); the resolved path names the
// store. Loading an open
// path answers its handle and ignores the new options. Loading never creates a file or folder.
//
// autoSave: true (also when absent) saves 100 ms after the last change, a number saves that many
// milliseconds after the last change, false saves only on `save` and at exit. createNew (or its
// other name startEmpty) starts from the defaults without reading the file. Other option members
// are ignored.
//
// Failures: "unknown path" when a relative path meets an unknown config folder, and the paths no
// settings file can have (store/store_path.h); "The resource id
// N is invalid." when `rid` names no open store; the channel's argument errors for missing or
// mistyped members (a `value` nested more than 126 levels deep is refused, because the file could
// not be read back); the system's description of the I/O error for `save` and `reload` ("Not a
// directory (os error 20)"). A failed command leaves the map unchanged. `reload` of a file that
// exists but does not decode fails and keeps the map.
//
// A file that exists but cannot be read or decoded opens as an empty store all the same (the
// page sees no error) and is named on standard error when its store opens: "veloria-display: the
// settings file PATH cannot be read (REASON); starting with empty settings; it is kept as
// NAME.bak at the first save", REASON being the reader's account or the system's error.
//
// After every change of an entry (set, delete, clear, reset, reload) the emitter receives
// kChangeEvent with {path, resourceId, key, value, exists}; value is null when exists is false.
#pragma once

#include "ipc/resource_table.h"
#include "ipc/service.h"
#include "store/store.h"
#include "store/store_path.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace veloria::store {

inline constexpr char kChangeEvent[] = "store://change";

class StoreService : public ipc::Service {
 public:
  // The folder relative store paths live in, or std::nullopt when it cannot be found out. Called
  // on the service's worker at each load and get_store with a relative path.
  using ConfigFolder = std::function<std::optional<std::string>()>;
  // Receives change notifications on the service's worker thread, after the change, with no
  // store lock held.
  using Emitter = std::function<void(const std::string& event, const nlohmann::json& payload)>;

  // `resources` is the table shared with the generic resources service: closing a store's handle
  // there closes the store. `emit` may be empty.
  StoreService(std::shared_ptr<ipc::ResourceTable> resources, ConfigFolder config_folder,
               Emitter emit);
  // Stops automatic saving without saving anything (on_exit() does the saving) and ends the
  // worker after the jobs already queued there.
  ~StoreService() override;

  StoreService(const StoreService&) = delete;
  StoreService& operator=(const StoreService&) = delete;

  const std::string& name() const override { return name_; }

  // One command at a time, in the order the page sent them; on worker() in the program. Returns
  // std::nullopt for a command the service does not have.
  std::optional<ipc::CommandResult> handle(const std::string& command,
                                           const ipc::CommandArgs& args) override;

  // The service's own thread: its file writes block.
  base::SerialExecutor* worker() override;

  // The exit save, on worker() after the calls queued there: stops automatic saving, then saves
  // every store still open, whether or not it changed. A failing store is skipped silently.
  void on_exit() override;

 private:
  struct Core;
  using Handler = ipc::CommandResult (StoreService::*)(const ipc::CommandArgs&);

  ipc::CommandResult load(const ipc::CommandArgs& args);
  ipc::CommandResult get_store(const ipc::CommandArgs& args);
  ipc::CommandResult get(const ipc::CommandArgs& args);
  ipc::CommandResult set(const ipc::CommandArgs& args);
  ipc::CommandResult has(const ipc::CommandArgs& args);
  ipc::CommandResult remove(const ipc::CommandArgs& args);
  ipc::CommandResult clear(const ipc::CommandArgs& args);
  ipc::CommandResult reset(const ipc::CommandArgs& args);
  ipc::CommandResult keys(const ipc::CommandArgs& args);
  ipc::CommandResult values(const ipc::CommandArgs& args);
  ipc::CommandResult entries(const ipc::CommandArgs& args);
  ipc::CommandResult length(const ipc::CommandArgs& args);
  ipc::CommandResult reload(const ipc::CommandArgs& args);
  ipc::CommandResult save(const ipc::CommandArgs& args);

  // The full path for a page-given path, or std::nullopt when the config folder is unknown.
  StorePath resolve(const std::string& path) const;
  // The open store `rid` names, or nullptr.
  std::shared_ptr<Store> open_store(std::uint32_t rid) const;
  // Reads `rid`, finds its store and runs `body` on it; answers the argument error or the invalid
  // handle text otherwise.
  ipc::CommandResult with_store(
      const ipc::CommandArgs& args, const std::string& command,
      const std::function<ipc::CommandResult(const std::shared_ptr<Store>&)>& body);
  static ipc::CommandResult invalid_rid(std::uint32_t rid);
  // Emits one change event per change.
  void notify(const Store& store, const std::vector<EntryChange>& changes) const;
  // notify(), then arms the store's automatic save.
  void changed(const std::shared_ptr<Store>& store, const std::vector<EntryChange>& changes);

  const std::string name_ = "store";
  std::shared_ptr<ipc::ResourceTable> resources_;
  ConfigFolder config_folder_;
  Emitter emit_;
  std::shared_ptr<Core> core_;
};

}  // namespace veloria::store
