/*
 * Writes the accepted remote states as one settings file and reads them back, checking each entry
 * again on the way in. A bad entry costs only its own source, which is listed in `dropped`; text
 * that cannot be decoded leaves no states and fills `problem`.
 */
#include "fleet/remote_cache.h"

#include "fleet/desired_state.h"
#include "fleet/settings_merge.h"

#include <algorithm>

namespace veloria::fleet {
namespace {

bool is_source(const std::string& name, const std::vector<std::string>& groups) {
  if (name == kScreenSource) return true;
  return std::any_of(groups.begin(), groups.end(),
                     [&](const std::string& group) { return name == group_source(group); });
}

}  // namespace

std::optional<std::string> encode_remote_cache(const RemoteStates& states) {
  store::Entries entries;
  for (const auto& [source, state] : states) entries[source] = Json(state);
  return store::encode_settings(entries);
}

RemoteCacheReading decode_remote_cache(std::string_view text,
                                       const std::vector<std::string>& groups) {
  RemoteCacheReading reading;
  std::string problem;
  const auto entries = store::decode_settings(text, &problem);
  if (!entries) {
    reading.problem = std::string(kRemoteCacheName) + " cannot be read (" + problem + ")";
    return reading;
  }
  for (const auto& [source, value] : *entries) {
    // The object test has to come before get<store::Entries>() below, which cannot convert other
    // JSON values.
    if (!is_source(source, groups) || !value.is_object()) {
      reading.dropped.push_back(source);
      continue;
    }
    const auto state = value.get<store::Entries>();
    // The reader serves as a pass or fail test here; what is kept is the state as it stood in the
    // file.
    if (!read_desired_object(state).state) {
      reading.dropped.push_back(source);
      continue;
    }
    reading.states[source] = state;
  }
  return reading;
}

RemoteCacheReading load_remote_cache(store::FileSystem& fs, const std::string& path,
                                     const std::vector<std::string>& groups) {
  store::remove_stale_temporaries(fs, path);
  store::FileContent content = fs.read(path);
  // A missing file is the normal first start, so it gives an empty reading without a problem,
  // unlike a read that failed.
  if (content.kind == store::FileContent::Kind::kMissing) return RemoteCacheReading{};
  if (content.kind == store::FileContent::Kind::kFailed) {
    RemoteCacheReading reading;
    reading.problem = path + " cannot be read: " + content.error.message();
    return reading;
  }
  return decode_remote_cache(content.bytes, groups);
}

store::IoStatus save_remote_cache(store::FileSystem& fs, const std::string& path,
                                  const RemoteStates& states) {
  const auto bytes = encode_remote_cache(states);
  // Encoding comes before the file is touched, so a state that cannot be written leaves the
  // previous cache in place.
  if (!bytes) return store::IoStatus::Error("a remote state nests too deeply to be written");
  return store::replace_file(fs, path, *bytes);
}

}  // namespace veloria::fleet
