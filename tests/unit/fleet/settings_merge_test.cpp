// The settings in force from the local file, the groups and the screen's own state: their order,
// direct changes at the screen, revs and what is named.
#include "fleet/settings_merge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veloria::fleet {
namespace {

// Drives a SettingsMerge with a local file, broker messages, direct changes and cached states,
// then checks the settings in force, revs, managed keys and refusals. The expected order, lowest
// first, is local file, groups in constructor order, then the screen's own state; a direct change
// made with hold covers its key until a newer rev sets that key again. Most tests start from
// merged(), while those that need the receipts or other groups build the object themselves. Times
// are passed in from this fixed instant, so the results do not depend on the clock.
const WallTime kAt = WallTime(std::chrono::seconds(1798000000));

// power and language are here to be left out: the first case below expects just url, intervalTime
// and autostart from these five entries.
const store::Entries kLocal = {{"url", "https://local.example/"},
                               {"intervalTime", 300000},
                               {"power", false},
                               {"autostart", true},
                               {"language", "de"}};

// One source's payload, as the broker brings it.
struct Message {
  // Either "screen" or "group:" followed by a group's name; the prefix is part of what in_force()
  // and revs() report.
  std::string source;
  // The JSON text of one whole state with its rev, or empty to clear what the source set before.
  std::string payload;
};

// The order of the group names matters: lobby stands after building and so wins where both set a
// key. The receipts are dropped here, so a refused message shows only through refused() or the
// unchanged settings.
SettingsMerge merged(const std::vector<Message>& messages) {
  SettingsMerge merge({"building", "lobby"});
  merge.set_local(kLocal);
  for (const Message& message : messages) merge.receive(message.source, message.payload, kAt);
  return merge;
}

TEST(SettingsMerge, EachKeyComesFromTheHighestSourceThatSetsIt) {
  struct Case {
    const char* name;
    std::vector<Message> messages;
    // The complete map, so a key that should have been left out fails the case just as a wrong
    // value does.
    SettingsInForce expected;
  };
  // The three local entries that remain in force where no message overrides them. Each Setting
  // pairs the value with the source it came from.
  const Setting local_url{"https://local.example/", "local"};
  const Setting local_period{300000, "local"};
  const Setting local_autostart{true, "local"};
  // Revs are not compared between sources: building's rev 9 arrives after lobby's rev 1, yet
  // lobby's url stays, while intervalTime 5000 comes from building because lobby does not set it.
  // A new state replaces the source's former one entirely: the screen's rev 2 has no url, so the
  // url of its rev 1 is gone and lobby's shows again. A refused state is dropped as a whole, so
  // the valid power beside the file: url is not applied either.
  const std::vector<Case> cases = {
      {"the local file alone, without its power",
       {},
       {{"url", local_url}, {"intervalTime", local_period}, {"autostart", local_autostart}}},
      {"a group over the local file",
       {{"group:building", R"({"rev": 1, "url": "https://b.example/", "power": true})"}},
       {{"url", {"https://b.example/", "group:building"}},
        {"power", {true, "group:building"}},
        {"intervalTime", local_period},
        {"autostart", local_autostart}}},
      {"the later group over the earlier, whatever the order they came in",
       {{"group:lobby", R"({"rev": 1, "url": "https://l.example/"})"},
        {"group:building", R"({"rev": 9, "url": "https://b.example/", "intervalTime": 5000})"}},
       {{"url", {"https://l.example/", "group:lobby"}},
        {"intervalTime", {5000, "group:building"}},
        {"autostart", local_autostart}}},
      {"the screen over its groups",
       {{"screen", R"({"rev": 2, "url": "https://s.example/", "width": 1024})"},
        {"group:lobby", R"({"rev": 5, "url": "https://l.example/", "power": false})"}},
       {{"url", {"https://s.example/", "screen"}},
        {"width", {1024, "screen"}},
        {"power", {false, "group:lobby"}},
        {"intervalTime", local_period},
        {"autostart", local_autostart}}},
      {"a key the screen no longer sets falls back to the group",
       {{"group:lobby", R"({"rev": 1, "url": "https://l.example/"})"},
        {"screen", R"({"rev": 1, "url": "https://s.example/"})"},
        {"screen", R"({"rev": 2, "autostart": false})"}},
       {{"url", {"https://l.example/", "group:lobby"}},
        {"autostart", {false, "screen"}},
        {"intervalTime", local_period}}},
      {"a cleared group falls back to the local file",
       {{"group:building", R"({"rev": 3, "url": "https://b.example/"})"}, {"group:building", ""}},
       {{"url", local_url}, {"intervalTime", local_period}, {"autostart", local_autostart}}},
      {"a refused state changes nothing",
       {{"group:lobby", R"({"rev": 1, "url": "https://l.example/"})"},
        {"group:lobby", R"({"rev": 2, "url": "file:///etc/passwd", "power": true})"}},
       {{"url", {"https://l.example/", "group:lobby"}},
        {"intervalTime", local_period},
        {"autostart", local_autostart}}},
      {"a group the screen is not in sets nothing",
       {{"group:elsewhere", R"({"rev": 1, "url": "https://e.example/"})"}},
       {{"url", local_url}, {"intervalTime", local_period}, {"autostart", local_autostart}}},
  };
  for (const Case& c : cases) {
    // A fresh merge is built for each case, so no revs or states carry over from the case before.
    EXPECT_EQ(merged(c.messages).in_force(), c.expected) << c.name;
  }
}

// A managed key is one whose value in force comes from a group or the screen's state. kLocal's
// intervalTime and autostart are in force here too but must not be listed.
TEST(SettingsMerge, TheManagedKeysAreTheRemoteOnes) {
  SettingsMerge merge = merged({{"group:lobby", R"({"rev": 1, "url": "https://l.example/"})"},
                                {"screen", R"({"rev": 1, "power": true, "playlist": []})"}});
  // The vectors are compared in order, so this also fixes the alphabetical order of the keys.
  EXPECT_EQ(merge.managed(), (std::vector<std::string>{"playlist", "power", "url"}));
  // Holding power makes its value local, so it leaves the managed list although the screen's state
  // still sets it.
  merge.hold("power", false);
  EXPECT_EQ(merge.managed(), (std::vector<std::string>{"playlist", "url"}));
}

// set_local is called again after a message has been applied, which must neither disturb the
// remote url nor need the message to be sent again.
TEST(SettingsMerge, LocalChangesShowWhereNoRemoteSourceSetsTheKey) {
  SettingsMerge merge = merged({{"group:lobby", R"({"rev": 1, "url": "https://l.example/"})"}});
  // A full copy is changed because set_local takes the whole set of local entries, not a
  // difference.
  store::Entries local = kLocal;
  local["url"] = "https://changed.example/";
  local["intervalTime"] = 60000;
  local["power"] = true;
  merge.set_local(local);
  const SettingsInForce settings = merge.in_force();
  EXPECT_EQ(settings.at("url"), (Setting{"https://l.example/", "group:lobby"}));
  EXPECT_EQ(settings.at("intervalTime"), (Setting{60000, "local"}));
  // power is absent rather than false: the local file's power stays out of force even when it is
  // true and no remote source sets the key.
  EXPECT_EQ(settings.count("power"), 0u);
}

// The hold ends per key and per source: a message releases power only if its rev is newer for its
// own source and its state contains power.
TEST(SettingsMerge, ADirectChangeHoldsItsKeyUntilANewerRevSetsIt) {
  SettingsMerge merge =
      merged({{"group:building", R"({"rev": 4, "power": true, "url": "https://b.example/"})"},
              {"screen", R"({"rev": 2, "url": "https://s.example/"})"}});
  merge.hold("power", false);  // the power button
  // A held value is reported with the source "local", the same name as values from the local file.
  EXPECT_EQ(merge.in_force().at("power"), (Setting{false, "local"}));

  struct Step {
    const char* name;
    Message message;
    Setting power;
  };
  // The steps share one merge and build on each other, so their order matters. Building repeats
  // rev 4 and then sends 3, neither of them newer; the screen goes from rev 2 to 3 but does not
  // mention power; lobby's rev 1 is its first, so it counts as newer, and it sets power.
  const std::vector<Step> steps = {
      {"the retained copy again",
       {"group:building", R"({"rev": 4, "power": true,
           "url": "https://b.example/"})"},
       {false, "local"}},
      {"a lower rev", {"group:building", R"({"rev": 3, "power": true})"}, {false, "local"}},
      {"a newer rev that leaves power alone",
       {"screen", R"({"rev": 3, "url": "https://s2.example/"})"},
       {false, "local"}},
      {"a newer rev of another source that sets power",
       {"group:lobby", R"({"rev": 1,
           "power": true})"},
       {true, "group:lobby"}},
  };
  for (const Step& step : steps) {
    merge.receive(step.message.source, step.message.payload, kAt);
    // at() throws if power has dropped out of the settings altogether, so a lost key cannot pass
    // for an unchanged one.
    EXPECT_EQ(merge.in_force().at("power"), step.power) << step.name;
  }
  // The screen's own state takes the key back from the direct change too.
  merge.hold("power", false);
  // Rev 4 is above the rev 3 the screen reached in the third step. Lobby still sets power from the
  // last step, but the screen ranks higher and is named as the source.
  merge.receive("screen", R"({"rev": 4, "power": true})", kAt);
  EXPECT_EQ(merge.in_force().at("power"), (Setting{true, "screen"}));
}

// The local file's own power is ignored, so the true seen here can come only from the hold. It is
// in force as local and therefore not managed.
TEST(SettingsMerge, ADirectChangeWithoutARemoteSourceIsLocal) {
  SettingsMerge merge = merged({});
  merge.hold("power", true);
  EXPECT_EQ(merge.in_force().at("power"), (Setting{true, "local"}));
  EXPECT_TRUE(merge.managed().empty());
}

TEST(SettingsMerge, RevsCountPerSource) {
  struct Case {
    const char* name;
    std::vector<Message> messages;
    // The receipt of the final message alone; the earlier messages just set the scene.
    Receipt last;
    std::string url;  // in force after the last
    // The sources that have an applied state, with its rev. A cleared source is missing from the
    // map, not present with rev 0.
    std::map<std::string, std::uint64_t> revs;
    std::string named;  // the last refusal's reason, if the last was named
  };
  // Shared by most cases as the state already applied, so the revs that follow are judged against
  // 5.
  const std::string first = R"({"rev": 5, "url": "https://five.example/"})";
  // Repeats are recognised by content, not by text: "the same again" swaps the two members and
  // adds a line break, and is still kRepeated. Clearing forgets the rev as well, which is why rev
  // 1 applies after rev 5 has been cleared. Clearing a source that has no state gives kCleared
  // too, with no refusal.
  const std::vector<Case> cases = {
      {"the first",
       {{"screen", first}},
       Receipt::kApplied,
       "https://five.example/",
       {{"screen", 5}},
       ""},
      {"higher",
       {{"screen", first}, {"screen", R"({"rev": 6, "url": "https://six.example/"})"}},
       Receipt::kApplied,
       "https://six.example/",
       {{"screen", 6}},
       ""},
      {"the same again",
       {{"screen", first}, {"screen", R"({"url": "https://five.example/",
           "rev": 5})"}},
       Receipt::kRepeated,
       "https://five.example/",
       {{"screen", 5}},
       ""},
      {"the same rev, other content",
       {{"screen", first}, {"screen", R"({"rev": 5, "url": "https://other.example/"})"}},
       Receipt::kRefused,
       "https://five.example/",
       {{"screen", 5}},
       "same rev, other content"},
      {"lower",
       {{"screen", first}, {"screen", R"({"rev": 4, "url": "https://four.example/"})"}},
       Receipt::kRefused,
       "https://five.example/",
       {{"screen", 5}},
       "rev 4 is lower than rev 5, the one applied"},
      {"revs of other sources do not count",
       {{"group:lobby", R"({"rev": 90})"}, {"screen", first}},
       Receipt::kApplied,
       "https://five.example/",
       {{"screen", 5}, {"group:lobby", 90}},
       ""},
      {"an empty payload clears state and rev",
       {{"screen", first}, {"screen", ""}},
       Receipt::kCleared,
       "https://local.example/",
       {},
       ""},
      {"after a clear a lower rev applies",
       {{"screen", first},
        {"screen", ""},
        {"screen", R"({"rev": 1, "url": "https://one.example/"})"}},
       Receipt::kApplied,
       "https://one.example/",
       {{"screen", 1}},
       ""},
      {"a clear of nothing", {{"screen", ""}}, Receipt::kCleared, "https://local.example/", {}, ""},
  };
  for (const Case& c : cases) {
    // Built by hand instead of with merged(), because the receipt and the number of refusals
    // before the last message are needed.
    SettingsMerge merge({"building", "lobby"});
    merge.set_local(kLocal);
    // A starting value only; every case has at least one message, so the loop overwrites it.
    Receipt last = Receipt::kRepeated;
    std::size_t named_before = 0;
    for (const Message& message : c.messages) {
      // Taken before each receive, so after the loop it holds the count just before the last
      // message. Counting up by one works because the cases send at most three messages and never
      // reach the limit on kept refusals.
      named_before = merge.refused().size();
      last = merge.receive(message.source, message.payload, kAt);
    }
    EXPECT_EQ(last, c.last) << c.name;
    EXPECT_EQ(merge.in_force().at("url").value, c.url) << c.name;
    EXPECT_EQ(merge.revs(), c.revs) << c.name;
    if (c.named.empty()) {
      EXPECT_EQ(merge.refused().size(), named_before) << c.name;
    } else {
      // An assertion that ends the test, because back() below needs a list that is not empty.
      ASSERT_EQ(merge.refused().size(), named_before + 1) << c.name;
      EXPECT_EQ(merge.refused().back().reason, c.named) << c.name;
      EXPECT_EQ(merge.refused().back().from, "screen") << c.name;
    }
  }
}

// Three kinds of refusal are recorded in order of arrival: a value out of range, text that does
// not parse, and a source this screen does not have.
TEST(SettingsMerge, RefusalsNameSourceRevReasonAndTime) {
  SettingsMerge merge({"lobby"});
  // Differs from kAt, so the check on the recorded time shows that it is the time given to
  // receive.
  const WallTime later = kAt + std::chrono::minutes(3);
  EXPECT_EQ(merge.receive("group:lobby", R"({"rev": 8, "intervalTime": 10})", later),
            Receipt::kRefused);
  EXPECT_EQ(merge.receive("screen", "{not json", later), Receipt::kRefused);
  EXPECT_EQ(merge.receive("group:other", R"({"rev": 1})", later), Receipt::kRefused);
  ASSERT_EQ(merge.refused().size(), 3u);
  const Refusal& period = merge.refused()[0];
  EXPECT_EQ(period.from, "group:lobby");
  EXPECT_EQ(period.rev, 8u);
  // rfind with position 0 tests for a prefix: it gives 0 only if the reason starts with this text.
  // The rest of the sentence may change without failing the test.
  EXPECT_EQ(period.reason.rfind("intervalTime must be a whole number from 1000", 0), 0u);
  EXPECT_EQ(period.at, later);
  // Text that does not parse yields no rev to report, so the field is empty rather than 0.
  EXPECT_EQ(merge.refused()[1].rev, std::nullopt);
  EXPECT_EQ(merge.refused()[1].reason.rfind("not JSON (", 0), 0u);
  EXPECT_EQ(merge.refused()[2].reason, "not a source of this screen's settings");
  // A refused message leaves no rev behind, not even the 8 that could be read, so a corrected
  // state with the same rev is not taken for a repeat.
  EXPECT_TRUE(merge.revs().empty());
}

// One message can be applied and still add an entry to refused(), so a receipt of kApplied does
// not mean the list is unchanged.
TEST(SettingsMerge, UnknownKeysAreNamedAndTheRestApplies) {
  SettingsMerge merge({});
  EXPECT_EQ(merge.receive("screen", R"({"rev": 2, "url": "https://x.example/",
      "schedule": [], "playlist": [{"url": "https://y/", "seconds": 9, "fit": 1}]})",
                          kAt),
            Receipt::kApplied);
  EXPECT_EQ(merge.in_force().at("url"), (Setting{"https://x.example/", "screen"}));
  // The unknown fit is removed from inside the playlist item, while the item's known members stay.
  EXPECT_EQ(merge.in_force().at("playlist").value,
            Json::parse(R"([{"url": "https://y/", "seconds": 9}])"));
  ASSERT_EQ(merge.refused().size(), 1u);
  // Nested keys are named by their path with the item's index. playlist comes before schedule here
  // although the message has them the other way round.
  EXPECT_EQ(merge.refused()[0].reason, "unknown keys ignored: playlist[0].fit, schedule");
  EXPECT_EQ(merge.refused()[0].rev, 2u);
}

TEST(SettingsMerge, OnlyTheLastTenRefusalsAreKept) {
  SettingsMerge merge({});
  // With rev 100 applied, the revs 1 to 13 below are all lower and each adds one refusal.
  merge.receive("screen", R"({"rev": 100})", kAt);
  for (int rev = 1; rev <= 13; ++rev) {
    merge.receive("screen", R"({"rev": )" + std::to_string(rev) + "}",
                  kAt + std::chrono::seconds(rev));
  }
  ASSERT_EQ(merge.refused().size(), kKeptRefusals);
  // Of thirteen refusals the oldest three, revs 1 to 3, have been dropped, which leaves 4 to 13,
  // ten entries with the newest last.
  EXPECT_EQ(merge.refused().front().rev, 4u);
  EXPECT_EQ(merge.refused().back().rev, 13u);
  EXPECT_EQ(merge.refused().back().at, kAt + std::chrono::seconds(13));
}

// restore takes the parsed object rather than text and answers with a bool. What it accepts then
// counts as if the broker had delivered it.
TEST(SettingsMerge, TheCachedStatesComeBackWithTheirRevs) {
  SettingsMerge merge({"lobby"});
  merge.set_local(kLocal);
  EXPECT_TRUE(merge.restore("group:lobby", {{"rev", 7}, {"url", "https://l.example/"}}));
  // The unknown colour neither stops the restore nor is named as a refusal, and accepted() must
  // still return it at the end.
  EXPECT_TRUE(merge.restore("screen", {{"rev", 3}, {"power", true}, {"colour", "red"}}));
  EXPECT_FALSE(merge.restore("group:gone", {{"rev", 1}}));
  // Rev 4 is higher than the restored rev 3, but the url is not acceptable, so the earlier state
  // stays whole and revs() below still shows 3.
  EXPECT_FALSE(merge.restore("screen", {{"rev", 4}, {"url", "file:///x"}}));
  // Unlike receive, a failed restore is not recorded, so two false results leave the list empty.
  EXPECT_TRUE(merge.refused().empty());
  EXPECT_EQ(merge.revs(),
            (std::map<std::string, std::uint64_t>{{"group:lobby", 7}, {"screen", 3}}));
  EXPECT_EQ(merge.in_force().at("url"), (Setting{"https://l.example/", "group:lobby"}));
  EXPECT_EQ(merge.in_force().at("power"), (Setting{true, "screen"}));
  // The broker's retained copy of the cached state is a repeat; the cache's rev counts.
  EXPECT_EQ(merge.receive("group:lobby", R"({"rev": 7, "url": "https://l.example/"})", kAt),
            Receipt::kRepeated);
  // Lower than the restored 7, so it is refused although receive has never applied a state from
  // this group here.
  EXPECT_EQ(merge.receive("group:lobby", R"({"rev": 6})", kAt), Receipt::kRefused);
  // What goes back to the cache is the object as accepted.
  EXPECT_EQ(merge.accepted().at("screen"),
            (store::Entries{{"rev", 3}, {"power", true}, {"colour", "red"}}));
}

}  // namespace
}  // namespace veloria::fleet
