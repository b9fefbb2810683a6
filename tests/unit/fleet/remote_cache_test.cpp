// The cache of remote states: what goes in comes back, and what no longer belongs is dropped.
#include "fleet/remote_cache.h"

#include "../temp_dir.h"
#include "fleet/settings_merge.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace veloria::fleet {
namespace {

// The groups the screen belongs to in these tests. A cached group state is kept only if its group
// is listed here.
const std::vector<std::string> kGroups = {"building", "lobby"};

// Keyed by source: "screen" for the screen's own state, "group:" and the name for a group's.
// "colour" is no known setting; it is there to show that the cache keeps the whole object and not
// just what is applied.
const RemoteStates kStates = {
    {"group:lobby", {{"rev", 12}, {"url", "https://board.example/"}, {"colour", "red"}}},
    {"screen",
     {{"rev", 3},
      {"power", false},
      {"playlist", Json::parse(R"([{"url": "https://a.example/", "seconds": 30}])")}}},
};

TEST(RemoteCache, WhatIsWrittenReadsBack) {
  const auto bytes = encode_remote_cache(kStates);
  ASSERT_TRUE(bytes);
  const RemoteCacheReading reading = decode_remote_cache(*bytes, kGroups);
  EXPECT_EQ(reading.problem, "");
  EXPECT_TRUE(reading.dropped.empty());
  EXPECT_EQ(reading.states, kStates);
  // Nothing to keep still gives a valid JSON object, not an empty text, which would be reported as
  // unreadable.
  EXPECT_EQ(encode_remote_cache({}), "{}");
}

TEST(RemoteCache, DropsWhatIsNoLongerThisScreens) {
  // One entry for each outcome. Only "group:building" stays: "gone" is not among the groups, the
  // lobby's url is refused as it would be in a message, "local" and "screen2" are no remote
  // sources, and "screen" is a list where an object is needed.
  const std::string text = R"({
    "group:building": {"rev": 1, "url": "https://b.example/"},
    "group:gone": {"rev": 4, "url": "https://g.example/"},
    "group:lobby": {"rev": 2, "url": "ftp://refused.example/"},
    "local": {"rev": 1},
    "screen": [1, 2],
    "screen2": {"rev": 1}
  })";
  const RemoteCacheReading reading = decode_remote_cache(text, kGroups);
  // Dropped entries are not a problem with the file: the rest of it is still used.
  EXPECT_EQ(reading.problem, "");
  EXPECT_EQ(reading.dropped,
            (std::vector<std::string>{"group:gone", "group:lobby", "local", "screen", "screen2"}));
  EXPECT_EQ(reading.states,
            (RemoteStates{{"group:building", {{"rev", 1}, {"url", "https://b.example/"}}}}));
}

TEST(RemoteCache, AFileThatCannotBeReadIsEmptyWithItsProblem) {
  // An empty text, an object that is cut off, and sound JSON of the wrong kind are all treated
  // alike.
  for (const std::string text : {"", "{\"screen\": {\"rev\": 1}", "[]"}) {
    const RemoteCacheReading reading = decode_remote_cache(text, kGroups);
    EXPECT_TRUE(reading.states.empty()) << text;
    EXPECT_EQ(reading.problem.rfind("remote-state.json cannot be read (", 0), 0u) << text;
  }
}

TEST(RemoteCache, SavedAndLoadedOnTheRealFileSystem) {
  veloria::testing::TempDir folder;
  const std::string path = folder / kRemoteCacheName;
  store::FileSystem& fs = store::system_file_system();
  // Read before anything was saved: a missing file gives no states and no problem, unlike an empty
  // one.
  const RemoteCacheReading missing = load_remote_cache(fs, path, kGroups);
  EXPECT_TRUE(missing.states.empty());
  EXPECT_EQ(missing.problem, "");

  ASSERT_TRUE(save_remote_cache(fs, path, kStates).ok());
  std::ifstream file(path);
  std::stringstream bytes;
  bytes << file.rdbuf();
  EXPECT_EQ(bytes.str(), encode_remote_cache(kStates));
  EXPECT_EQ(load_remote_cache(fs, path, kGroups).states, kStates);
  // A screen taken out of the lobby group forgets the lobby's state at its next start.
  EXPECT_EQ(load_remote_cache(fs, path, {"building"}).states.count("group:lobby"), 0u);
}

TEST(RemoteCache, TheMergeRestoresWhatItAccepted) {
  SettingsMerge before(kGroups);
  before.receive("group:lobby", R"({"rev": 12, "url": "https://board.example/"})", WallTime());
  before.receive("screen", R"({"rev": 3, "power": false})", WallTime());
  const auto bytes = encode_remote_cache(before.accepted());
  ASSERT_TRUE(bytes);

  SettingsMerge after(kGroups);
  // Goes through the encoded bytes and back, so it also shows that restore() takes the states in
  // the form decoding gives them.
  for (const auto& [source, state] : decode_remote_cache(*bytes, kGroups).states) {
    EXPECT_TRUE(after.restore(source, state)) << source;
  }
  // What is in force could agree by chance with a rev lost on the way, so the revs are compared as
  // well.
  EXPECT_EQ(after.in_force(), before.in_force());
  EXPECT_EQ(after.revs(), before.revs());
}

}  // namespace
}  // namespace veloria::fleet
