#include "store/store_service.h"

#include "base/paths.h"
#include "base/platform.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace veloria::store {

using ipc::ArgResult;
using ipc::CommandArgs;
using ipc::CommandResult;

namespace {

constexpr std::chrono::milliseconds kDefaultAutoSaveDelay{100};

// Wraps a cause as an argument error of `options`, so a bad member is reported under the whole
// `options` argument and the cause text has to name the member itself.
ArgResult<StoreOptions> options_error(const std::string& cause) {
  return ArgResult<StoreOptions>::Error(ipc::invalid_args_text("options", "load", cause));
}

// The `options` member of `load`.
ArgResult<StoreOptions> read_options(const CommandArgs& args) {
  StoreOptions options;
  // Set before the early return below, so that a load without `options` still saves automatically.
  options.auto_save = kDefaultAutoSaveDelay;
  auto given = ipc::optional_object(args, "options", "load");
  if (!given) return ArgResult<StoreOptions>::Error(given.error());
  if (!*given) return ArgResult<StoreOptions>::Value(std::move(options));
  const Json& members = **given;

  // Three outcomes: absent, null or true keeps the 100 ms default, false empties the optional, and
  // a number replaces the delay. 0 is not the same as false: the optional then holds a zero delay,
  // and changed() still schedules a save.
  if (auto it = members.find("autoSave"); it != members.end() && !it->is_null()) {
    if (it->is_boolean()) {
      if (!it->get<bool>()) options.auto_save.reset();
    } else if (it->is_number_integer() && it->get<std::int64_t>() >= 0) {
      options.auto_save = std::chrono::milliseconds(it->get<std::int64_t>());
    } else {
      return options_error(ipc::invalid_type_cause(
          *it, "a boolean or a whole number of milliseconds not below zero for `autoSave`"));
    }
  }
  // Both names feed one flag and are joined with "or", so {createNew: false, startEmpty: true}
  // starts empty. The second name is still type-checked when the first is already true.
  for (const char* name : {"createNew", "startEmpty"}) {
    auto it = members.find(name);
    if (it == members.end() || it->is_null()) continue;
    if (!it->is_boolean()) {
      return options_error(
          ipc::invalid_type_cause(*it, std::string("a boolean for `") + name + "`"));
    }
    options.start_empty = options.start_empty || it->get<bool>();
  }
  if (auto it = members.find("defaults"); it != members.end() && !it->is_null()) {
    if (!it->is_object()) {
      return options_error(ipc::invalid_type_cause(*it, "a map for `defaults`"));
    }
    // The map itself counts as a level here, which is why set() allows a single value one level
    // less.
    if (nesting_exceeds(*it, kMaxNesting)) {
      return options_error("`defaults` nests arrays and objects more than " +
                           std::to_string(kMaxNesting) + " levels deep");
    }
    options.defaults = it->get<Entries>();
  }
  return ArgResult<StoreOptions>::Value(std::move(options));
}

}  // namespace

// State that outlives the service object for as long as a store can still be closed: the stores'
// close hooks reach it through a weak pointer.
struct StoreService::Core {
  // The open-store registry: resolved path to handle. Lock order: this lock may be taken while a
  // store's lock is held, never the other way round.
  std::mutex registry_mutex;
  std::map<std::string, std::uint32_t> registry;
  // Runs the commands, the automatic saves (as delayed jobs keyed by store) and the exit save, so
  // that every write happens in the order of the calls and off the UI thread.
  base::SerialExecutor worker{"svc-store"};

  // A store's handle was closed: forget its path and make a pending automatic save now, so that
  // closing does not lose changes the store was going to write. The handle may be closed from
  // another service's thread; the save still runs on the worker.
  void closed(Store& store) {
    {
      // The scope releases the registry before the pending save runs, because saving under this
      // lock would break the lock order above.
      std::lock_guard<std::mutex> lock(registry_mutex);
      auto it = registry.find(store.path());
      // The handle is compared as well as the path: if the path is registered to handle 7 and the
      // store closing is handle 5, the entry belongs to another store and stays.
      if (it != registry.end() && it->second == store.rid()) registry.erase(it);
    }
    // The store's address is the key changed() scheduled under. An empty function means that no
    // save was waiting.
    if (std::function<void()> pending = worker.cancel(&store)) {
      if (worker.on_worker()) {
        // Already on the worker, so the save runs at once and comes before any command still
        // queued.
        pending();
      } else {
        // The job carries its own shared pointer to the store, so the store survives until the
        // worker gets to it.
        worker.submit(std::move(pending));
      }
    }
  }
};

StoreService::StoreService(std::shared_ptr<ipc::ResourceTable> resources,
                           ConfigFolder config_folder, Emitter emit)
    : resources_(std::move(resources)),
      config_folder_(std::move(config_folder)),
      emit_(std::move(emit)),
      core_(std::make_shared<Core>()) {}

StoreService::~StoreService() {
  // Done in the body, before any member is destroyed, because jobs already queued may still use
  // this object.
  core_->worker.shutdown();
}

base::SerialExecutor* StoreService::worker() {
  return &core_->worker;
}

std::optional<CommandResult> StoreService::handle(const std::string& command,
                                                  const CommandArgs& args) {
  // Built once, on the first call. Names match exactly, and an unknown one gives std::nullopt
  // rather than an error result, so the caller can tell "not mine" from "failed".
  static const std::map<std::string, Handler> kCommands = {
      {"load", &StoreService::load},       {"get_store", &StoreService::get_store},
      {"get", &StoreService::get},         {"set", &StoreService::set},
      {"has", &StoreService::has},         {"delete", &StoreService::remove},
      {"clear", &StoreService::clear},     {"reset", &StoreService::reset},
      {"keys", &StoreService::keys},       {"values", &StoreService::values},
      {"entries", &StoreService::entries}, {"length", &StoreService::length},
      {"reload", &StoreService::reload},   {"save", &StoreService::save},
  };
  auto it = kCommands.find(command);
  if (it == kCommands.end()) return std::nullopt;
  return (this->*(it->second))(args);
}

void StoreService::on_exit() {
  // Comes first so that no delayed save fires after the exit save. The changes those jobs would
  // have written are still in the stores' maps, which the loop below saves.
  core_->worker.cancel_all();
  // Work on a copy so that no store lock is ever taken while the registry's lock is held.
  std::vector<std::uint32_t> open;
  {
    std::lock_guard<std::mutex> lock(core_->registry_mutex);
    for (const auto& [path, rid] : core_->registry) open.push_back(rid);
  }
  for (std::uint32_t rid : open) {
    // A handle closed since the copy was taken gives nullptr and is passed over.
    if (auto store = open_store(rid)) {
      // The application is ending and nobody is left to tell: a failing store is skipped.
      (void)store->save();
    }
  }
}

StorePath StoreService::resolve(const std::string& path) const {
  const base::PathStyle style = base::system_path_style();
  // The config folder is looked up only for a path that needs it.
  std::optional<std::string> folder;
  if (base::path_root(path, style).start == base::PathStart::relative && config_folder_) {
    folder = config_folder_();
  }
  return resolve_store_path(path, folder, style);
}

void StoreService::notify(const Store& store, const std::vector<EntryChange>& changes) const {
  if (!emit_) return;
  for (const EntryChange& change : changes) {
    // `path` is the resolved path, not the text the page passed to `load`, so a page that matches
    // events by path has to expect the full form.
    emit_(kChangeEvent, Json{{"path", store.path()},
                             {"resourceId", store.rid()},
                             {"key", change.key},
                             {"value", change.value},
                             {"exists", change.exists}});
  }
}

void StoreService::changed(const std::shared_ptr<Store>& store,
                           const std::vector<EntryChange>& changes) {
  // Without a change there is neither an event nor a newly armed save.
  if (changes.empty()) return;
  notify(*store, changes);
  if (store->options().auto_save) {
    // Scheduling under the same key moves the save back: with a 100 ms delay, changes at 0 ms and
    // 60 ms lead to one save at 160 ms. The raw pointer is only the key; the captured shared
    // pointer keeps the store alive until the job has run.
    core_->worker.schedule(store.get(), *store->options().auto_save,
                           [store] { (void)store->save(); });
  }
}

CommandResult StoreService::with_store(
    const CommandArgs& args, const std::string& command,
    const std::function<CommandResult(const std::shared_ptr<Store>&)>& body) {
  auto rid = ipc::require_u32(args, "rid", command);
  if (!rid) return rid.as_result();
  // This shared pointer keeps the store alive while `body` runs, even if another thread closes the
  // handle meanwhile.
  auto store = open_store(*rid);
  if (!store) return invalid_rid(*rid);
  return body(store);
}

CommandResult StoreService::invalid_rid(std::uint32_t rid) {
  return CommandResult::Error(ipc::invalid_resource_text(rid));
}

std::shared_ptr<Store> StoreService::open_store(std::uint32_t rid) const {
  // The table also holds other services' resources. A handle of another kind fails the cast and
  // looks just like an unknown one.
  return std::dynamic_pointer_cast<Store>(resources_->get(rid));
}

CommandResult StoreService::load(const CommandArgs& args) {
  auto path = ipc::require_string(args, "path", "load");
  if (!path) return path.as_result();
  auto options = read_options(args);
  if (!options) return options.as_result();
  const StorePath resolved_path = resolve(*path);
  if (!resolved_path.file) return CommandResult::Error(resolved_path.error);
  const std::string& resolved = *resolved_path.file;

  // Held across the whole opening, so that two loads of one path give one store.
  std::lock_guard<std::mutex> lock(core_->registry_mutex);
  if (auto it = core_->registry.find(resolved); it != core_->registry.end()) {
    return CommandResult::Ok(it->second);
  }
  auto store = std::make_shared<Store>(resolved, *options);
  if (const std::string& problem = store->unread_problem(); !problem.empty()) {
    // The page hears of nothing (it sees an empty store), so the operator is told here, once per
    // opening; the store keeps the file as it is until its first save moves it aside.
    const std::string name = base::last_component(resolved, base::system_path_style());
    std::fprintf(stderr,
                 "veloria-display: the settings file %s cannot be read (%s); starting with empty "
                 "settings; it is kept as %s.bak at the first save\n",
                 resolved.c_str(), problem.c_str(), name.c_str());
  }
  store->set_close_hook([weak = std::weak_ptr<Core>(core_)](Store& closed) {
    if (auto core = weak.lock()) core->closed(closed);
  });
  const std::uint32_t rid = resources_->add(store);
  store->set_rid(rid);
  core_->registry.emplace(resolved, rid);
  return CommandResult::Ok(rid);
}

CommandResult StoreService::get_store(const CommandArgs& args) {
  auto path = ipc::require_string(args, "path", "get_store");
  if (!path) return path.as_result();
  const StorePath resolved = resolve(*path);
  if (!resolved.file) return CommandResult::Error(resolved.error);
  std::lock_guard<std::mutex> lock(core_->registry_mutex);
  auto it = core_->registry.find(*resolved.file);
  return CommandResult::Ok(it == core_->registry.end() ? Json(nullptr) : Json(it->second));
}

// The commands below read all their arguments before they look at the handle, so that a
// malformed request gets the argument error whatever its `rid`.

CommandResult StoreService::get(const CommandArgs& args) {
  auto rid = ipc::require_u32(args, "rid", "get");
  if (!rid) return rid.as_result();
  auto key = ipc::require_string(args, "key", "get");
  if (!key) return key.as_result();
  auto store = open_store(*rid);
  if (!store) return invalid_rid(*rid);
  std::optional<Json> value = store->get(*key);
  // The second element separates a stored null, [null, true], from a missing key, [null, false].
  return CommandResult::Ok(Json::array({value ? *value : Json(nullptr), value.has_value()}));
}

CommandResult StoreService::set(const CommandArgs& args) {
  auto rid = ipc::require_u32(args, "rid", "set");
  if (!rid) return rid.as_result();
  auto key = ipc::require_string(args, "key", "set");
  if (!key) return key.as_result();
  auto value = ipc::require_value(args, "value", "set");
  if (!value) return value.as_result();
  // The value sits inside the store's map, which takes one level of its own: with a limit of 127
  // for the file, a value may use 126.
  if (nesting_exceeds(*value, kMaxNesting - 1)) {
    return CommandResult::Error(ipc::invalid_args_text(
        "value", "set",
        "nests arrays and objects more than " + std::to_string(kMaxNesting - 1) + " levels deep"));
  }
  auto store = open_store(*rid);
  if (!store) return invalid_rid(*rid);
  changed(store, {store->set(*key, *value)});
  return CommandResult::Ok(nullptr);
}

CommandResult StoreService::has(const CommandArgs& args) {
  auto rid = ipc::require_u32(args, "rid", "has");
  if (!rid) return rid.as_result();
  auto key = ipc::require_string(args, "key", "has");
  if (!key) return key.as_result();
  auto store = open_store(*rid);
  if (!store) return invalid_rid(*rid);
  return CommandResult::Ok(store->has(*key));
}

CommandResult StoreService::remove(const CommandArgs& args) {
  auto rid = ipc::require_u32(args, "rid", "delete");
  if (!rid) return rid.as_result();
  auto key = ipc::require_string(args, "key", "delete");
  if (!key) return key.as_result();
  auto store = open_store(*rid);
  if (!store) return invalid_rid(*rid);
  std::optional<EntryChange> change = store->remove(*key);
  // Removing a key that is not held changes nothing, so it sends no event, arms no save and
  // answers false.
  if (change) changed(store, {*change});
  return CommandResult::Ok(change.has_value());
}

// The commands that take only `rid`.

CommandResult StoreService::clear(const CommandArgs& args) {
  return with_store(args, "clear", [this](const std::shared_ptr<Store>& store) {
    changed(store, store->clear());
    return CommandResult::Ok(nullptr);
  });
}

CommandResult StoreService::reset(const CommandArgs& args) {
  return with_store(args, "reset", [this](const std::shared_ptr<Store>& store) {
    // Goes through changed() like clear(), so the restored defaults are also written by the
    // automatic save.
    changed(store, store->reset());
    return CommandResult::Ok(nullptr);
  });
}

CommandResult StoreService::keys(const CommandArgs& args) {
  return with_store(args, "keys", [](const std::shared_ptr<Store>& store) {
    return CommandResult::Ok(store->keys());
  });
}

CommandResult StoreService::values(const CommandArgs& args) {
  return with_store(args, "values", [](const std::shared_ptr<Store>& store) {
    return CommandResult::Ok(store->values());
  });
}

CommandResult StoreService::entries(const CommandArgs& args) {
  return with_store(args, "entries", [](const std::shared_ptr<Store>& store) {
    return CommandResult::Ok(store->entries());
  });
}

CommandResult StoreService::length(const CommandArgs& args) {
  return with_store(args, "length", [](const std::shared_ptr<Store>& store) {
    return CommandResult::Ok(store->size());
  });
}

CommandResult StoreService::reload(const CommandArgs& args) {
  return with_store(args, "reload", [this](const std::shared_ptr<Store>& store) {
    std::vector<EntryChange> changes;
    IoStatus status = store->reload(changes);
    // Returns before notify(), so a failed reload sends no events.
    if (!status.ok()) return CommandResult::Error(status.message());
    // Told, but not saved again: the map now matches the file.
    notify(*store, changes);
    return CommandResult::Ok(nullptr);
  });
}

CommandResult StoreService::save(const CommandArgs& args) {
  return with_store(args, "save", [](const std::shared_ptr<Store>& store) {
    // Saves at once on the calling thread. An automatic save already armed is not cancelled and
    // still runs at its time.
    IoStatus status = store->save();
    return status.ok() ? CommandResult::Ok(nullptr) : CommandResult::Error(status.message());
  });
}

}  // namespace veloria::store
