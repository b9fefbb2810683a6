// remote-state.json, beside store.json: each remote source's last accepted desired state, so that
// a screen starts with the remote settings it had, without waiting for the broker. Never
// store.json: the operator's file is not rewritten by a remote change.
//
// The file is one JSON object in the settings file's layout (store/settings_format.h): each
// source's name ("screen", "group:<g>") to its state as it was accepted, rev included. Reading it
// back, the states of groups no longer listed in remote.json are dropped, and so is any entry
// that is not a source of this screen or whose state no longer passes the desired-state reader's
// checks (a file edited by hand, a rule that changed). A file that cannot be read at all counts
// as empty, with its problem told. The file is replaced through the store's power-cut-safe
// replace_file (store/file_io.h), so that it is the old one or the new, never a part of either.
// Any thread; the file operations block on the file system.
#pragma once

#include "store/file_io.h"
#include "store/file_system.h"
#include "store/settings_format.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veloria::fleet {

inline constexpr char kRemoteCacheName[] = "remote-state.json";

// Each source's name to its accepted state.
using RemoteStates = std::map<std::string, store::Entries>;

struct RemoteCacheReading {
  RemoteStates states;
  std::vector<std::string> dropped;  // the sources whose states were dropped
  std::string problem;               // why the file could not be read; empty when it could
};

// The file's bytes; std::nullopt when a state nests too deeply to be read back.
std::optional<std::string> encode_remote_cache(const RemoteStates& states);
// Reads the file's text for a screen in `groups`.
RemoteCacheReading decode_remote_cache(std::string_view text,
                                       const std::vector<std::string>& groups);

// The cache at `path`; a missing file is an empty cache without a problem. The temporary files a
// save cut short left beside it are removed first.
RemoteCacheReading load_remote_cache(store::FileSystem& fs, const std::string& path,
                                     const std::vector<std::string>& groups);
// Replaces the cache at `path` with `states`.
store::IoStatus save_remote_cache(store::FileSystem& fs, const std::string& path,
                                  const RemoteStates& states);

}  // namespace veloria::fleet
