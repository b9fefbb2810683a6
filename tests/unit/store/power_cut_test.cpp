// Saves that meet a power cut. The store writes through a simulated disk that records every
// operation of a save; after each one (and before the first) every state a power cut may leave
// is brought back up and the store opened on it: it must show the old entries or the new ones,
// never an empty, partial or mixed map, and a file that could not be read must still be there,
// at its path or as the backup, and end up as the backup after the next save. The fleet link's
// cache of remote states, written through the same file layer, is replayed the same way.
#include "simulated_disk.h"

#include "fleet/remote_cache.h"
#include "store/settings_format.h"
#include "store/store.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace veloria::store {
namespace {

using testing::DiskState;
using testing::SimulatedDisk;

const std::string kFolder = "/home/kiosk/.config/de.quendrel.veloria-display";
const std::string kPath = kFolder + "/store.json";
const std::string kBackup = kPath + ".bak";

struct Scenario {
  const char* name;
  std::string existing_folder;          // set up before the save, with everything synced
  std::optional<std::string> old_file;  // the file's bytes before the save, if any
  std::optional<std::string> old_backup;
  std::vector<std::string> operations;  // every operation the save makes, in order
};

std::string encoded(const Entries& entries) {
  return encode_settings(entries).value();
}

const Entries kOld = {{"power", true}, {"url", "https://old.example/board"}, {"intervalMin", "5"}};
const Entries kNew = {{"power", false},
                      {"url", "https://new.example/board"},
                      {"intervalTime", 300000},
                      {"autostart", true}};

// What a store opened at `path` on `disk` holds.
Entries opened_entries(SimulatedDisk& disk) {
  Store store(kPath, StoreOptions{}, disk);
  Entries entries;
  for (const auto& pair : store.entries()) entries[pair[0].get<std::string>()] = pair[1];
  return entries;
}

std::optional<std::string> bytes_at(SimulatedDisk& disk, const std::string& path) {
  FileContent content = disk.read(path);
  if (content.kind != FileContent::Kind::kRead) return std::nullopt;
  return content.bytes;
}

void PrintTo(const Scenario& scenario, std::ostream* out) {
  *out << scenario.name;
}

class PowerCut : public ::testing::TestWithParam<Scenario> {};

TEST_P(PowerCut, EveryCutLeavesTheOldOrTheNewEntriesAndKeepsAnUnreadFile) {
  const Scenario& scenario = GetParam();
  SimulatedDisk disk;
  disk.add_folders(scenario.existing_folder);
  if (scenario.old_backup) disk.add_file(kBackup, *scenario.old_backup);
  if (scenario.old_file) disk.add_file(kPath, *scenario.old_file);
  const bool unread = scenario.old_file && !decode_settings(*scenario.old_file);
  const Entries old_entries =
      scenario.old_file && !unread ? *decode_settings(*scenario.old_file) : Entries();

  Store store(kPath, StoreOptions{}, disk);
  ASSERT_EQ(store.size(), old_entries.size());
  store.clear();
  for (const auto& [key, value] : kNew) store.set(key, value);
  const DiskState before = disk.state();
  disk.start_recording();
  ASSERT_TRUE(store.save().ok());
  disk.stop_recording();

  std::vector<std::string> operations;
  for (const auto& step : disk.steps()) operations.push_back(step.operation);
  EXPECT_EQ(operations, scenario.operations);

  // Cut point 0 is before the first operation; cut point i after operation i.
  std::vector<const DiskState*> cut_points = {&before};
  for (const auto& step : disk.steps()) cut_points.push_back(&step.after);
  std::size_t states = 0;
  for (std::size_t cut = 0; cut < cut_points.size(); ++cut) {
    const bool saved = cut + 1 == cut_points.size();
    for (DiskState& state : SimulatedDisk::after_power_cut(*cut_points[cut])) {
      SCOPED_TRACE("power cut after operation " + std::to_string(cut) + " of " +
                   std::to_string(operations.size()) + ", state " + std::to_string(states));
      ++states;
      SimulatedDisk back(state);
      const std::optional<std::string> file = bytes_at(back, kPath);
      const std::optional<std::string> backup = bytes_at(back, kBackup);

      // The file holds the old bytes or the new; or it is missing, where it was missing before
      // or where the unread file has just become the backup.
      const bool moved_to_backup = unread && !file && backup == scenario.old_file;
      if (saved) {
        EXPECT_EQ(file, encoded(kNew));
      } else if (file != encoded(kNew) && file != scenario.old_file && !moved_to_backup) {
        ADD_FAILURE() << "the file holds " << file.value_or("nothing");
        continue;
      }
      const Entries entries = opened_entries(back);
      if (saved) {
        EXPECT_EQ(entries, kNew);
      }
      EXPECT_TRUE(entries == kNew || entries == old_entries) << Json(entries).dump();

      // A file that was never read is never lost...
      if (unread) {
        EXPECT_TRUE(file == scenario.old_file || backup == scenario.old_file)
            << "file " << file.value_or("missing") << ", backup " << backup.value_or("missing");
      } else {
        EXPECT_EQ(backup, scenario.old_backup);
      }
      // ...and the store keeps it as the backup when it next saves.
      Store reopened(kPath, StoreOptions{}, back);
      reopened.set("power", true);
      ASSERT_TRUE(reopened.save().ok());
      EXPECT_EQ(bytes_at(back, kBackup), unread ? scenario.old_file : scenario.old_backup);
      // Opening removed the temporary a cut save left behind.
      for (const std::string& name : back.list_folder(kFolder)) {
        EXPECT_TRUE(name == "store.json" || name == "store.json.bak") << name;
      }
    }
  }
  RecordProperty("cut_points", static_cast<int>(cut_points.size()));
  RecordProperty("states_after_cuts", static_cast<int>(states));
  std::printf("[ power cut ] %s: %zu operations, %zu cut points, %zu states after a cut\n",
              scenario.name, operations.size(), cut_points.size(), states);
}

const std::vector<std::string> kReplace = {"create", "permissions", "write",      "sync",
                                           "close",  "rename",      "sync folder"};
const std::vector<std::string> kFirstWrite = {"create", "write",  "sync",
                                              "close",  "rename", "sync folder"};
const std::vector<std::string> kReplaceKeepingBackup = {
    "create", "permissions", "write",  "sync",       "close",
    "rename", "sync folder", "rename", "sync folder"};

INSTANTIATE_TEST_SUITE_P(
    Saves, PowerCut,
    ::testing::Values(
        Scenario{"readable_file_replaced", kFolder, encoded(kOld), std::nullopt, kReplace},
        Scenario{"readable_file_replaced_beside_an_old_backup", kFolder, encoded(kOld),
                 "{\"kept\": 1}", kReplace},
        Scenario{"first_save_into_an_empty_folder", kFolder, std::nullopt, std::nullopt,
                 kFirstWrite},
        Scenario{"first_save_creating_the_folders",
                 "/home/kiosk",
                 std::nullopt,
                 std::nullopt,
                 {"make folder", "sync folder", "make folder", "sync folder", "create", "write",
                  "sync", "close", "rename", "sync folder"}},
        Scenario{"half_written_file_kept_as_backup", kFolder, "{\"power\": tr", std::nullopt,
                 kReplaceKeepingBackup},
        Scenario{"unreadable_file_replacing_an_older_backup", kFolder, "[\"not\", \"an object\"]",
                 "{\"older\": true}", kReplaceKeepingBackup},
        Scenario{"empty_file_kept_as_backup", kFolder, "", std::nullopt, kReplaceKeepingBackup}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

// The cache of remote states beside the settings file: a cut anywhere in its save leaves the old
// cache or the new one (or none, where there was none), and loading it removes what the cut save
// left behind.
TEST(RemoteCachePowerCut, EveryCutLeavesTheOldCacheOrTheNew) {
  const std::string path = kFolder + "/" + fleet::kRemoteCacheName;
  const std::vector<std::string> groups = {"lobby"};
  const fleet::RemoteStates old_states = {{"group:lobby", {{"rev", 4}, {"url", "https://a/"}}}};
  const fleet::RemoteStates new_states = {{"group:lobby", {{"rev", 5}, {"url", "https://b/"}}},
                                          {"screen", {{"rev", 1}, {"power", false}}}};
  for (const bool had_cache : {true, false}) {
    SCOPED_TRACE(had_cache ? "replacing a cache" : "the first cache");
    SimulatedDisk disk;
    disk.add_folders(kFolder);
    if (had_cache) disk.add_file(path, fleet::encode_remote_cache(old_states).value());
    const DiskState before = disk.state();
    disk.start_recording();
    ASSERT_TRUE(fleet::save_remote_cache(disk, path, new_states).ok());
    disk.stop_recording();
    EXPECT_EQ(disk.steps().size(), had_cache ? kReplace.size() : kFirstWrite.size());

    std::vector<const DiskState*> cut_points = {&before};
    for (const auto& step : disk.steps()) cut_points.push_back(&step.after);
    std::size_t states = 0;
    for (std::size_t cut = 0; cut < cut_points.size(); ++cut) {
      for (DiskState& state : SimulatedDisk::after_power_cut(*cut_points[cut])) {
        SCOPED_TRACE("power cut after operation " + std::to_string(cut) + ", state " +
                     std::to_string(states));
        ++states;
        SimulatedDisk back(state);
        const fleet::RemoteCacheReading reading = fleet::load_remote_cache(back, path, groups);
        EXPECT_EQ(reading.problem, "");
        if (cut + 1 == cut_points.size()) {
          EXPECT_EQ(reading.states, new_states);
        } else {
          const fleet::RemoteStates none;
          EXPECT_TRUE(reading.states == new_states ||
                      reading.states == (had_cache ? old_states : none))
              << Json(reading.states).dump();
        }
        for (const std::string& name : back.list_folder(kFolder)) {
          EXPECT_EQ(name, fleet::kRemoteCacheName);
        }
      }
    }
    EXPECT_GT(states, cut_points.size());
  }
}

}  // namespace
}  // namespace veloria::store
