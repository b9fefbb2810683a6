/*
 * Sends commands to a store service working on real files in a temporary folder, and checks its
 * answers, the bytes on disk, the change events and the lines on standard error. Every test starts
 * with a new folder, handle table and service. A load yields the handle that later commands carry
 * as `rid`; closing that handle in the table ends the store. Most tests switch automatic saving
 * off, so the file changes only at a save or exit they ask for. The tests of automatic saving poll
 * the file or drain the service's worker before they look.
 */
#include "store/store_service.h"

#include "store/settings_format.h"
#include "store_test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace veloria::store {
namespace {

using ipc::CommandArgs;
using ipc::CommandResult;
using testing::nested_text;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

// Without this option a store saves by itself after a change, and a check that the file is still
// untouched would race with the timer.
const Json kManualSave = {{"autoSave", false}};

// Gives each test its own folder, handle table, event list and service, with helpers that send one
// command and check whether it succeeded. A test may make further services; they share the table
// and the event list with the first.
class StoreServiceTest : public ::testing::Test {
 protected:
  // The body runs once all members are initialised, so the table and the folder name exist when
  // the service is made.
  StoreServiceTest() { service_ = make_service(config_); }

  // Builds a service whose config folder is `folder`; nullopt makes one that knows no such folder.
  // The folder is captured by value, because the service asks for it after this function has
  // returned.
  std::unique_ptr<StoreService> make_service(std::optional<std::string> folder) {
    return std::make_unique<StoreService>(
        table_, [folder] { return folder; },
        [this](const std::string& event, const Json& payload) {
          // Pairs with the lock in take_events(), so the list stays whole whichever thread an
          // event is announced from.
          std::lock_guard<std::mutex> lock(events_mutex_);
          // The JSON library turns a list of pairs that each start with a string into an object,
          // so this appends one object with the members "event" and "payload".
          events_.push_back({{"event", event}, {"payload", payload}});
        });
  }

  // Sends one command to `service`, or to the fixture's own when that is null. An unknown command
  // gets no answer at all; that fails the test here and is turned into an error result, so the
  // caller always has something to look at.
  CommandResult call(const std::string& command, Json args, StoreService* service = nullptr) {
    CommandArgs request;
    request.value = std::move(args);
    std::optional<CommandResult> result =
        (service ? service : service_.get())->handle(command, request);
    EXPECT_TRUE(result.has_value()) << command;
    return result.value_or(CommandResult::Error("no answer"));
  }
  // Sends a command that must succeed and returns its value. The check is not fatal because
  // GoogleTest's ASSERT macros work only in functions returning void.
  Json ok(const std::string& command, Json args) {
    CommandResult result = call(command, std::move(args));
    EXPECT_TRUE(result.ok()) << command << ": " << result.error();
    return result.value();
  }
  // The counterpart for a command that must be refused: returns the error text, so that tests can
  // compare it word for word.
  std::string error(const std::string& command, Json args) {
    CommandResult result = call(command, std::move(args));
    EXPECT_FALSE(result.ok()) << command << " answered " << result.value();
    return result.error();
  }
  // Opens a store and returns its handle. If the answer is no handle the test has failed already
  // and 0 comes back, which the table below, counting from 1000, does not hand out.
  std::uint32_t load(const std::string& path = "store.json", const Json& options = kManualSave) {
    Json answer = ok("load", {{"path", path}, {"options", options}});
    EXPECT_TRUE(answer.is_number_unsigned()) << answer;
    return answer.is_number_unsigned() ? answer.get<std::uint32_t>() : 0;
  }
  // Empties the list as it returns it, so the next check sees only the events announced since this
  // call.
  std::vector<Json> take_events() {
    std::lock_guard<std::mutex> lock(events_mutex_);
    return std::exchange(events_, {});
  }

  TempDir dir_;
  // Only a name: nothing creates this folder up front, and the first-run test relies on its
  // absence. It is built from `dir_`, which must therefore stay declared before it.
  const std::string config_ = dir_ / "config/de.quendrel.veloria-display";
  // Joined by the system's own rules, because error texts and events carry the resolved path and
  // are compared with this exact spelling.
  const std::string file_ = base::join_path({config_, "store.json"}, base::system_path_style());
  // Handles count up from 1000, so that a test can tell a new handle from an old one.
  std::shared_ptr<ipc::ResourceTable> table_ = std::make_shared<ipc::ResourceTable>(
      [next = std::uint32_t{1000}]() mutable { return next++; });
  std::mutex events_mutex_;
  std::vector<Json> events_;
  // Declared last and so destroyed first: its callback locks `events_mutex_` and appends to
  // `events_`, which have to outlive it.
  std::unique_ptr<StoreService> service_;
};

// Brings arrays of undefined order into one order for comparison. Mixed arrays work as well,
// because the JSON library also defines an order between values of different types.
Json sorted(Json array) {
  std::sort(array.begin(), array.end());
  return array;
}

// Follows a new installation from the first load to the first save, with the config folder missing
// at the start.
TEST_F(StoreServiceTest, FirstRunReadsNothingCreatesNothingAndTheFirstSaveCreatesFolderAndFile) {
  const std::uint32_t rid = load();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "config"));
  // The second element tells whether the key exists, which the null alone could not.
  for (const char* key : {"url", "autostart", "intervalMin", "intervalTime"}) {
    EXPECT_EQ(ok("get", {{"rid", rid}, {"key", key}}), Json::array({nullptr, false})) << key;
  }
  EXPECT_EQ(ok("set", {{"rid", rid}, {"key", "power"}, {"value", true}}), nullptr);
  // Checked again after the change: a set alters the map in memory and leaves the disk alone.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "config"));

  EXPECT_EQ(ok("save", {{"rid", rid}}), nullptr);
  EXPECT_EQ(read_bytes(file_), "{\n  \"power\": true\n}");
  // The exact listing also shows that the save left no temporary file beside the store.
  EXPECT_EQ(testing::folder_names(config_), std::set<std::string>{"store.json"});
}

// The exit save does not depend on a change: a store that was merely opened still gets its file.
TEST_F(StoreServiceTest, ExitWithoutAnySaveWritesAnEmptyObject) {
  load();
  service_->on_exit();
  EXPECT_EQ(read_bytes(file_), "{}");
}

// One command of a script and the answer it must give. Steps run in order on one store, so an
// answer depends on the steps before it.
struct Step {
  const char* command;
  Json args;  // "rid" is added
  Json answer;
  bool any_order = false;  // the answer is an array whose order is not defined
};

TEST_F(StoreServiceTest, CommandsAnswerAsDocumented) {
  const Json object = {{"deep", {1, 2.5, "s", nullptr}}};
  // The steps build on each other: a, b, n and obj make length 4, and deleting a leaves 3. Key n
  // holds null, so its get answers [null, true] where the missing zz gives [null, false]. The
  // expected entries need Json::array, since a plain list of pairs starting with strings would
  // become an object.
  const std::vector<Step> script = {
      {"set", {{"key", "a"}, {"value", 1}}, nullptr},
      {"set", {{"key", "b"}, {"value", "x"}}, nullptr},
      {"set", {{"key", "n"}, {"value", nullptr}}, nullptr},
      {"set", {{"key", "obj"}, {"value", object}}, nullptr},
      {"get", {{"key", "a"}}, {1, true}},
      {"get", {{"key", "n"}}, {nullptr, true}},
      {"get", {{"key", "obj"}}, {object, true}},
      {"get", {{"key", "zz"}}, {nullptr, false}},
      {"get", {{"key", "A"}}, {nullptr, false}},
      {"has", {{"key", "n"}}, true},
      {"has", {{"key", "zz"}}, false},
      {"length", Json::object(), 4},
      {"keys", Json::object(), {"a", "b", "n", "obj"}, true},
      {"values", Json::object(), {1, "x", nullptr, object}, true},
      {"entries", Json::object(),
       Json::array({{"a", 1}, {"b", "x"}, {"n", nullptr}, {"obj", object}}), true},
      {"set", {{"key", "a"}, {"value", 1}}, nullptr},
      {"set", {{"key", "a"}, {"value", 2.5}}, nullptr},
      {"get", {{"key", "a"}}, {2.5, true}},
      {"delete", {{"key", "a"}}, true},
      {"delete", {{"key", "a"}}, false},
      {"has", {{"key", "a"}}, false},
      {"length", Json::object(), 3},
      {"clear", Json::object(), nullptr},
      {"length", Json::object(), 0},
      {"keys", Json::object(), Json::array()},
      {"entries", Json::object(), Json::array()},
  };
  const std::uint32_t rid = load();
  for (const Step& step : script) {
    Json args = step.args;
    // The handle is known only after the load, so it is added to a copy of each step's arguments.
    args["rid"] = rid;
    SCOPED_TRACE(std::string(step.command) + " " + args.dump());
    Json answer = ok(step.command, args);
    // Where the order is undefined both sides are sorted; everywhere else it must match exactly.
    EXPECT_EQ(step.any_order ? sorted(answer) : answer,
              step.any_order ? sorted(step.answer) : step.answer);
  }
  // Nothing reached the file without a save.
  EXPECT_FALSE(std::filesystem::exists(file_));
}

TEST_F(StoreServiceTest, ResetGoesBackToTheDefaultsOrEmpties) {
  write_bytes(file_, R"({"n": 2, "x": 3})");
  const std::uint32_t with =
      load("store.json", {{"autoSave", false}, {"defaults", {{"url", "d"}, {"n", 1}}}});
  // The file wins over the defaults: n is 2 as in the file, not 1. The default fills in url, which
  // the file lacks.
  EXPECT_EQ(ok("get", {{"rid", with}, {"key", "n"}}), Json::array({2, true}));
  EXPECT_EQ(ok("get", {{"rid", with}, {"key", "url"}}), Json::array({"d", true}));
  ok("set", {{"rid", with}, {"key", "url"}, {"value", "changed"}});
  EXPECT_EQ(ok("reset", {{"rid", with}}), nullptr);
  // Reset returns to the defaults, not to the file: n drops from 2 to 1, and x is gone although
  // the file still holds it.
  EXPECT_EQ(sorted(ok("entries", {{"rid", with}})), sorted(Json::array({{"n", 1}, {"url", "d"}})));

  write_bytes(config_ + "/plain.json", R"({"x": 3})");
  const std::uint32_t without = load("plain.json");
  EXPECT_EQ(ok("reset", {{"rid", without}}), nullptr);
  // Without defaults a reset leaves nothing, not even the x that was read from the file.
  EXPECT_EQ(ok("length", {{"rid", without}}), 0);
}

// Both option names must have the same effect, so the body runs once for each, on a file of its
// own.
TEST_F(StoreServiceTest, StartEmptyIgnoresTheFileUntilTheFirstSaveReplacesIt) {
  for (const char* name : {"createNew", "startEmpty"}) {
    SCOPED_TRACE(name);
    const std::string file = config_ + "/" + name + ".json";
    write_bytes(file, R"({"old": 1})");
    const std::uint32_t rid = load(std::string(name) + ".json",
                                   {{"autoSave", false}, {name, true}, {"defaults", {{"d", 0}}}});
    // Only the file is ignored; the defaults still apply.
    EXPECT_EQ(ok("keys", {{"rid", rid}}), Json::array({"d"}));
    ok("save", {{"rid", rid}});
    EXPECT_EQ(read_bytes(file), "{\n  \"d\": 0\n}");
    // A backup is for files that could not be read. This one was readable and skipped on request,
    // so its old content is replaced without a copy.
    EXPECT_FALSE(std::filesystem::exists(file + ".bak"));
  }
}

TEST_F(StoreServiceTest, ReloadReadsTheFileAgainAndKeepsTheMapWhenItIsDamaged) {
  write_bytes(file_, R"({"a": 1})");
  const std::uint32_t rid = load();
  // This entry exists in memory alone and must vanish with the reload, which replaces the map
  // instead of merging into it.
  ok("set", {{"rid", rid}, {"key", "unsaved"}, {"value", true}});

  write_bytes(file_, R"({"b": 2})");
  EXPECT_EQ(ok("reload", {{"rid", rid}}), nullptr);
  EXPECT_EQ(ok("entries", {{"rid", rid}}), Json::array({{"b", 2}}));

  // The trailing comma makes the text unreadable. Unlike a load, which opens such a file as an
  // empty store, a reload answers an error and leaves the entries alone.
  write_bytes(file_, R"({"b": 3,})");
  EXPECT_EQ(error("reload", {{"rid", rid}}),
            "The settings file " + file_ + " does not hold one readable JSON object");
  EXPECT_EQ(ok("entries", {{"rid", rid}}), Json::array({{"b", 2}}));

  // A missing file is no error: the reload succeeds and, with no defaults given, leaves the store
  // empty.
  std::filesystem::remove(file_);
  EXPECT_EQ(ok("reload", {{"rid", rid}}), nullptr);
  EXPECT_EQ(ok("length", {{"rid", rid}}), 0);
}

TEST_F(StoreServiceTest, GetStoreFindsAnOpenStoreByAnySpellingOfItsPath) {
  // Asking for a store does not open it: null means that none is open under this path.
  EXPECT_EQ(ok("get_store", {{"path", "store.json"}}), nullptr);
  const std::uint32_t rid = load();
  // The lookup goes by the resolved file, so "sub/../store.json" matches although no folder "sub"
  // was made.
  for (const std::string& path : {std::string("store.json"), std::string("./store.json"),
                                  std::string("sub/../store.json"), file_}) {
    EXPECT_EQ(ok("get_store", {{"path", path}}), rid) << path;
  }
  EXPECT_EQ(ok("get_store", {{"path", "other.json"}}), nullptr);
  // The table can close a handle without a command to the service, and the service must then no
  // longer answer with it.
  ASSERT_TRUE(table_->close(rid));
  EXPECT_EQ(ok("get_store", {{"path", "store.json"}}), nullptr);
}

TEST_F(StoreServiceTest, ASecondLoadAnswersTheOpenStoreAndIgnoresItsOptions) {
  write_bytes(file_, R"({"a": 1})");
  const std::uint32_t rid = load();
  ok("set", {{"rid", rid}, {"key", "unsaved"}, {"value", 2}});
  // Changed behind the open store's back: a second load that read the file again would show this
  // key.
  write_bytes(file_, R"({"changed": "outside"})");

  // If the options counted, createNew would drop "a" and "unsaved" and the defaults would add "z";
  // the keys checked below rule out both.
  EXPECT_EQ(load("store.json", {{"createNew", true}, {"defaults", {{"z", 1}}}}), rid);
  EXPECT_EQ(load(file_), rid);
  EXPECT_EQ(sorted(ok("keys", {{"rid", rid}})), Json::array({"a", "unsaved"}));
  // The repeated loads added no second resource for the same file.
  EXPECT_EQ(table_->size(), 1u);
}

TEST_F(StoreServiceTest, ClosingTheHandleForgetsTheStoreAndTheNextLoadReadsTheFile) {
  const std::uint32_t rid = load();
  ok("set", {{"rid", rid}, {"key", "saved"}, {"value", 1}});
  ok("save", {{"rid", rid}});
  // Automatic saving is off, so closing the handle loses this change; the load at the end must not
  // bring it back.
  ok("set", {{"rid", rid}, {"key", "unsaved"}, {"value", 2}});

  ASSERT_TRUE(table_->close(rid));
  EXPECT_EQ(error("get", {{"rid", rid}, {"key", "saved"}}), ipc::invalid_resource_text(rid));

  const std::uint32_t again = load();
  // The new store has a new number, so a caller still holding the old handle cannot reach it by
  // mistake.
  EXPECT_NE(again, rid);
  EXPECT_EQ(ok("keys", {{"rid", again}}), Json::array({"saved"}));
}

TEST_F(StoreServiceTest, EveryCommandWithAHandleRefusesOneThatNamesNoStore) {
  // A valid handle of another kind: it is in the table but is no store, and it must be refused
  // with the same text as a number that was never given out.
  struct NotAStore : ipc::Resource {};
  const std::uint32_t other = table_->add(std::make_shared<NotAStore>());
  // A store is open meanwhile, so the refusals cannot come from the service having none at all.
  load();
  for (std::uint32_t rid : {std::uint32_t{12345}, other}) {
    for (const char* command : {"get", "set", "has", "delete", "clear", "reset", "keys", "values",
                                "entries", "length", "reload", "save"}) {
      // Each command gets `key` and `value` whether it needs them or not, because a missing
      // argument would be reported in place of the bad handle.
      EXPECT_EQ(error(command, {{"rid", rid}, {"key", "k"}, {"value", 1}}),
                "The resource id " + std::to_string(rid) + " is invalid.")
          << command;
    }
  }
}

// Sends malformed arguments to a service with one open store, then checks that the store, the
// table, the events and the disk are as before.
TEST_F(StoreServiceTest, MalformedRequestsGetTheChannelsArgumentErrorsAndChangeNothing) {
  const std::uint32_t rid = load();
  Json too_deep = Json::array();
  // One array and kMaxNesting - 1 wraps around it give kMaxNesting levels, one more than a value
  // may have: the file's outer object takes a level itself. With the 126 in the error text, that
  // is 127 levels here.
  for (int i = 1; i < kMaxNesting; ++i) too_deep = Json::array({too_deep});
  const std::string options = "invalid args `options` for command `load`: ";
  // The expected texts also fix the order of checks: `set` with the unknown handle 999 and no
  // value complains about the value, so arguments are checked before the handle is looked up.
  const std::vector<std::tuple<const char*, Json, std::string>> cases = {
      {"load", Json::object(),
       "invalid args `path` for command `load`: command load missing required key path"},
      {"load",
       {{"path", 5}},
       "invalid args `path` for command `load`: invalid type: integer `5`, expected a string"},
      {"load",
       {{"path", "s.json"}, {"options", "x"}},
       options + "invalid type: string \"x\", expected a map"},
      {"load",
       {{"path", "s.json"}, {"options", {{"autoSave", "soon"}}}},
       options + "invalid type: string \"soon\", expected a boolean or a whole number of "
                 "milliseconds not below zero for `autoSave`"},
      {"load",
       {{"path", "s.json"}, {"options", {{"autoSave", -5}}}},
       options + "invalid type: integer `-5`, expected a boolean or a whole number of milliseconds "
                 "not below zero for `autoSave`"},
      {"load",
       {{"path", "s.json"}, {"options", {{"createNew", "yes"}}}},
       options + "invalid type: string \"yes\", expected a boolean for `createNew`"},
      {"load",
       {{"path", "s.json"}, {"options", {{"defaults", {1}}}}},
       options + "invalid type: sequence, expected a map for `defaults`"},
      {"get_store", Json::object(),
       "invalid args `path` for command `get_store`: command get_store missing required key path"},
      {"get",
       {{"key", "a"}},
       "invalid args `rid` for command `get`: command get missing required key rid"},
      {"get",
       {{"rid", rid}},
       "invalid args `key` for command `get`: command get missing required key key"},
      {"get",
       {{"rid", "1"}, {"key", "a"}},
       "invalid args `rid` for command `get`: invalid type: string \"1\", expected u32"},
      {"get",
       {{"rid", -1}, {"key", "a"}},
       "invalid args `rid` for command `get`: invalid value: integer `-1`, expected u32"},
      {"set",
       {{"rid", rid}, {"key", "a"}},
       "invalid args `value` for command `set`: command set missing required key value"},
      {"set",
       {{"rid", 999}, {"key", "a"}},
       "invalid args `value` for command `set`: command set missing required key value"},
      {"set",
       {{"rid", rid}, {"key", 1}, {"value", 1}},
       "invalid args `key` for command `set`: invalid type: integer `1`, expected a string"},
      {"set",
       {{"rid", rid}, {"key", "a"}, {"value", too_deep}},
       "invalid args `value` for command `set`: nests arrays and objects more than 126 levels "
       "deep"},
      {"delete",
       {{"rid", rid}},
       "invalid args `key` for command `delete`: command delete missing required key key"},
      {"has",
       {{"rid", rid}},
       "invalid args `key` for command `has`: command has missing required key key"},
      {"save", Json::object(),
       "invalid args `rid` for command `save`: command save missing required key rid"},
  };
  for (const auto& [command, args, text] : cases) {
    SCOPED_TRACE(std::string(command) + " " + args.dump());
    EXPECT_EQ(error(command, args), text);
  }
  EXPECT_EQ(ok("length", {{"rid", rid}}), 0);
  // The refused loads left no resource behind; the one counted here is the store opened at the
  // start.
  EXPECT_EQ(table_->size(), 1u);
  EXPECT_TRUE(take_events().empty());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "config"));

  // The deepest value the file can hold is accepted and survives a save and a new start.
  Json deepest = Json::array();
  // Starting at 2 makes one wrap fewer than above: 126 levels, which become 127 inside the file's
  // object.
  for (int i = 2; i < kMaxNesting; ++i) deepest = Json::array({deepest});
  ok("set", {{"rid", rid}, {"key", "a"}, {"value", deepest}});
  ok("save", {{"rid", rid}});
  std::optional<Entries> back = decode_settings(read_bytes(file_).value_or(""));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->at("a"), deepest);
}

// A service without a config folder refuses relative paths and still opens absolute ones.
TEST_F(StoreServiceTest, RelativePathsNeedTheConfigFolder) {
  auto homeless = make_service(std::nullopt);
  CommandArgs relative;
  relative.value = {{"path", "store.json"}};
  for (const char* command : {"load", "get_store"}) {
    std::optional<CommandResult> answer = homeless->handle(command, relative);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->error(), "unknown path") << command;
  }
  CommandArgs absolute;
  absolute.value = {{"path", dir_ / "abs/store.json"}};
  EXPECT_TRUE(homeless->handle("load", absolute)->ok());
  // A command the service does not know gets no answer, which is different from an answer that
  // carries an error.
  EXPECT_FALSE(homeless->handle("unload", absolute).has_value());
}

TEST_F(StoreServiceTest, AFailedSaveAnswersTheSystemsTextAndKeepsTheMap) {
  // A regular file where a folder of the path should be stops root as well.
  write_bytes(dir_ / "blocker", "not a folder");
  const std::string path = dir_ / "blocker/de.quendrel.veloria-display/store.json";
  // Opening works although the path runs through a regular file; the trouble shows only when a
  // save needs the folder.
  const std::uint32_t rid = load(path);
  ok("set", {{"rid", rid}, {"key", "a"}, {"value", 1}});
  EXPECT_EQ(error("save", {{"rid", rid}}), testing::not_a_folder_text());
  // The entries survive the failed save, so the caller can try again with the same handle.
  EXPECT_EQ(ok("entries", {{"rid", rid}}), Json::array({{"a", 1}}));
  EXPECT_EQ(read_bytes(dir_ / "blocker"), "not a folder");

  std::filesystem::remove(dir_ / "blocker");
  // The same handle saves once the obstacle is gone, and the save creates the folders missing on
  // the way.
  EXPECT_EQ(ok("save", {{"rid", rid}}), nullptr);
  EXPECT_EQ(read_bytes(path), "{\n  \"a\": 1\n}");
}

TEST_F(StoreServiceTest, ExitSaveWritesEveryOpenStoreAndSkipsOnesThatFail) {
  write_bytes(dir_ / "a-blocker", "not a folder");
  // This store is opened first and its path also sorts before the config folder's. In either
  // order, an exit save that stopped at the first failure would leave the others unwritten.
  const std::uint32_t failing = load(dir_ / "a-blocker/store.json");
  ok("set", {{"rid", failing}, {"key", "k"}, {"value", 1}});
  const std::uint32_t settings = load();
  const std::uint32_t other = load("other.json");
  ok("set", {{"rid", other}, {"key", "k"}, {"value", "v"}});
  const std::uint32_t closed = load("closed.json");
  ok("set", {{"rid", closed}, {"key", "k"}, {"value", 1}});
  // Closed with an unsaved change and automatic saving off, so neither the close nor the exit may
  // write its file.
  ASSERT_TRUE(table_->close(closed));
  (void)settings;

  service_->on_exit();
  EXPECT_EQ(read_bytes(file_), "{}");
  EXPECT_EQ(read_bytes(config_ + "/other.json"), "{\n  \"k\": \"v\"\n}");
  EXPECT_FALSE(std::filesystem::exists(config_ + "/closed.json"));
  EXPECT_EQ(read_bytes(dir_ / "a-blocker"), "not a folder");
}

// One table of damaged files: each opens as an empty store without an error, and the save that
// replaces it first keeps the old bytes as store.json.bak.
TEST_F(StoreServiceTest, AnUnreadableFileOpensEmptyAndIsKeptAsBackupByTheNextSave) {
  // Texts containing a NUL are built with an explicit length, since conversion from a plain
  // literal would stop at the NUL: "{}" and one NUL make 3 bytes. The last row nests one level
  // deeper than kMaxNesting allows.
  const std::vector<std::pair<const char*, std::string>> unreadable = {
      {"empty file", ""},
      {"whitespace only", " \n\t"},
      {"truncated text", "{\"url\": \"https://exa"},
      {"truncated after a member", "{\"power\": true,"},
      {"top-level array", "[{\"power\": true}]"},
      {"top-level string", "\"power\""},
      {"top-level null", "null"},
      {"byte-order mark", "\xEF\xBB\xBF{\"power\": true}"},
      {"line comment", "{\"power\": true} // switched on"},
      {"block comment", "/* settings */ {\"power\": true}"},
      {"comment between tokens", "{\"power\": /* on */ true}"},
      {"trailing comma in object", "{\"power\": true,}"},
      {"trailing comma in array", "{\"a\": [1,]}"},
      {"text after the object", "{\"power\": true} x"},
      {"second object", "{}{}"},
      {"NUL after the object", std::string("{}\0", 3)},
      {"NUL in a string", std::string("{\"a\": \"\0\"}", 10)},
      {"invalid UTF-8 byte in a string", "{\"url\": \"\xFF\"}"},
      {"overlong UTF-8 form", "{\"url\": \"\xC0\xAF\"}"},
      {"encoded surrogate", "{\"url\": \"\xED\xA0\x80\"}"},
      {"cut-off UTF-8 sequence in a key", "{\"\xC3\": 1}"},
      {"lone surrogate escape", "{\"url\": \"\\ud800\"}"},
      {"raw control character in a string", "{\"url\": \"a\tb\"}"},
      {"single quotes", "{'power': true}"},
      {"NaN", "{\"n\": NaN}"},
      {"number beyond 64-bit floating point", "{\"n\": 1e400}"},
      {"form feed as whitespace", "\f{}"},
      {"128 levels of nesting", nested_text(kMaxNesting + 1)},
  };
  int index = 0;
  for (const auto& [name, bytes] : unreadable) {
    SCOPED_TRACE(name);
    // The decoder is asked directly first, so a failure shows whether the format's rules or the
    // service's handling went wrong.
    EXPECT_FALSE(decode_settings(bytes).has_value());

    // Each text gets its own file, because a path that is already open would answer the old store,
    // and the backups would overwrite each other.
    const std::string file = config_ + "/case" + std::to_string(index++) + ".json";
    write_bytes(file, bytes);
    CommandResult opened = call("load", {{"path", file}, {"options", kManualSave}});
    ASSERT_TRUE(opened.ok()) << opened.error();
    const std::uint32_t rid = opened.value().get<std::uint32_t>();
    EXPECT_EQ(ok("length", {{"rid", rid}}), 0);
    EXPECT_EQ(read_bytes(file), bytes);  // untouched until a save

    ok("set", {{"rid", rid}, {"key", "power"}, {"value", true}});
    ok("save", {{"rid", rid}});
    EXPECT_EQ(read_bytes(file), "{\n  \"power\": true\n}");
    // The backup must match byte for byte, NULs and invalid UTF-8 included.
    EXPECT_EQ(read_bytes(file + ".bak"), bytes);

    // Only the save that replaced the damaged file keeps a backup.
    ok("set", {{"rid", rid}, {"key", "power"}, {"value", false}});
    ok("save", {{"rid", rid}});
    EXPECT_EQ(read_bytes(file + ".bak"), bytes);
  }
}

// The operator learns of a damaged or unreadable file from one line on standard error at the
// store's opening, which says what the first save then really does with it.
TEST_F(StoreServiceTest, AnUnreadableFileIsNamedOnStandardErrorOnceWhenItsStoreOpens) {
  // The line is put together from this start, a reason and the end below. The reason is the
  // parser's position and message for a damaged file, or the system's text for one that cannot be
  // read at all.
  const std::string line_start =
      "veloria-display: the settings file " + file_ + " cannot be read (";
  const std::string line_end =
      "); starting with empty settings; it is kept as store.json.bak at the first save\n";

  // The brace after the trailing comma is what the parser stumbles on: {"url": takes columns 1 to
  // 7, the space 8, "x" 9 to 11 and the comma 12, so it stands in column 13.
  write_bytes(file_, "{\"url\": \"x\",}");
  ::testing::internal::CaptureStderr();
  const std::uint32_t rid = load();
  EXPECT_EQ(load(), rid);  // opened already: not named again
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            line_start + "line 1, column 13: unexpected '}'; expected string literal" + line_end);
  // No entry was changed, yet the save replaces the damaged file with an empty object and keeps
  // the old bytes.
  ok("save", {{"rid", rid}});
  EXPECT_EQ(read_bytes(file_ + ".bak"), "{\"url\": \"x\",}");
  EXPECT_EQ(read_bytes(file_), "{}");

  // A file that cannot be read at all: here a folder in its place.
  auto second = make_service(config_);
  // The first half's file and backup are cleared away, so that a backup found later can only come
  // from the second service's save.
  std::filesystem::remove(file_);
  std::filesystem::remove(file_ + ".bak");
  std::filesystem::create_directory(file_);
  ::testing::internal::CaptureStderr();
  // Goes to the second service, because the fixture's own still has this store open and would
  // answer it without reading the path again.
  CommandResult opened =
      call("load", {{"path", "store.json"}, {"options", kManualSave}}, second.get());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            line_start + testing::is_a_folder_text() + line_end);
  ASSERT_TRUE(opened.ok()) << opened.error();
  call("save", {{"rid", opened.value()}}, second.get());
  // The folder itself was moved aside under the backup's name, which freed the path for the new
  // file.
  EXPECT_TRUE(std::filesystem::is_directory(file_ + ".bak"));
  EXPECT_EQ(read_bytes(file_), "{}");

  // Nothing to say about a file that was read, one that is missing, or one not read at all.
  for (const auto& [bytes, options] : std::vector<std::pair<std::optional<std::string>, Json>>{
           {"{\"url\": \"x\"}", kManualSave},
           {std::nullopt, kManualSave},
           {"{,}", {{"autoSave", false}, {"startEmpty", true}}}}) {
    // A new service each time, since one that has the store open would not look at the file again
    // and would be silent for the wrong reason.
    auto service = make_service(config_);
    std::filesystem::remove_all(file_);
    // Without bytes the file stays missing, the ordinary first run.
    if (bytes) write_bytes(file_, *bytes);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(call("load", {{"path", "store.json"}, {"options", options}}, service.get()).ok());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << options;
  }
}

TEST_F(StoreServiceTest, AReadableFileKeepsUnknownKeysAndTheLastOfARepeatedKey) {
  write_bytes(file_, R"({"url": "first", "custom": {"x": [1, 2.5]}, "url": "last"})");
  const std::uint32_t rid = load();
  EXPECT_EQ(ok("get", {{"rid", rid}, {"key", "url"}}), Json::array({"last", true}));
  ok("set", {{"rid", rid}, {"key", "power"}, {"value", true}});
  ok("save", {{"rid", rid}});

  const std::string first = read_bytes(file_).value_or("");
  std::optional<Entries> written = decode_settings(first);
  ASSERT_TRUE(written.has_value());
  // Compared as JSON objects, so the order in which the members were written does not matter here.
  EXPECT_EQ(Json(*written),
            Json({{"url", "last"}, {"custom", {{"x", {1, 2.5}}}}, {"power", true}}));
  // The first and the last place of the key are the same, so the repeated member was written once.
  EXPECT_EQ(first.find("\"url\""), first.rfind("\"url\""));
  EXPECT_FALSE(std::filesystem::exists(file_ + ".bak"));

  // A save without a change writes the same bytes, member order included.
  ok("save", {{"rid", rid}});
  EXPECT_EQ(read_bytes(file_), first);
}

TEST_F(StoreServiceTest, EveryChangeOfAnEntryIsAnnounced) {
  write_bytes(file_, R"({"kept": 1})");
  const std::uint32_t rid = load("store.json", {{"autoSave", false}, {"defaults", {{"d", 0}}}});
  // Builds the whole expected event, so a missing or extra member fails the comparison as well. A
  // removal is announced with a null value and `exists` false.
  auto change = [&](const std::string& key, const Json& value, bool exists) {
    return Json{{"event", "store://change"},
                {"payload",
                 {{"path", file_},
                  {"resourceId", rid},
                  {"key", key},
                  {"value", value},
                  {"exists", exists}}}};
  };
  ok("set", {{"rid", rid}, {"key", "a"}, {"value", 1}});
  ok("set", {{"rid", rid}, {"key", "a"}, {"value", 1}});
  // Setting the value a key already has is announced again: two sets make two events.
  EXPECT_EQ(take_events(), (std::vector<Json>{change("a", 1, true), change("a", 1, true)}));

  ok("delete", {{"rid", rid}, {"key", "a"}});
  ok("delete", {{"rid", rid}, {"key", "a"}});
  ok("get", {{"rid", rid}, {"key", "kept"}});
  // Just one event for three commands: the second delete found nothing to remove, and a get
  // changes nothing.
  EXPECT_EQ(take_events(), std::vector<Json>{change("a", nullptr, false)});

  ok("reset", {{"rid", rid}});  // {d: 0, kept: 1} -> {d: 0}
  // Unlike a set, a reset is silent about entries that stay as they are: d was 0 already, so only
  // the loss of kept is announced.
  EXPECT_EQ(take_events(), std::vector<Json>{change("kept", nullptr, false)});

  ok("set", {{"rid", rid}, {"key", "b"}, {"value", 2}});
  // Discards the event of the set above, leaving the next check with those of the clear alone.
  take_events();
  ok("clear", {{"rid", rid}});
  // A clear announces every entry it removes, and the default d is removed like the others.
  EXPECT_EQ(take_events(),
            (std::vector<Json>{change("b", nullptr, false), change("d", nullptr, false)}));

  ok("reload", {{"rid", rid}});  // {} -> {d: 0, kept: 1}
  // The reload starts from the defaults and puts the file over them, so d returns although the
  // file holds only kept.
  EXPECT_EQ(take_events(), (std::vector<Json>{change("d", 0, true), change("kept", 1, true)}));
}

// Waits for a condition that another thread brings about; fails after a generous deadline.
template <typename Condition>
bool eventually(Condition condition) {
  // The steady clock does not jump when the system's time is set, so the wait cannot be cut short
  // or drawn out by that.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The condition is tested before the deadline, so one that holds already succeeds without a
  // pause.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST_F(StoreServiceTest, AutomaticSavingFollowsChangesOnlyWhenSwitchedOn) {
  const std::uint32_t manual = load("manual.json", {{"autoSave", false}});
  // A number is the delay in milliseconds; true or false merely switches automatic saving on or
  // off.
  const std::uint32_t automatic = load("auto.json", {{"autoSave", 5}});
  const std::uint32_t by_default = load("default.json", Json::object());
  ok("set", {{"rid", manual}, {"key", "k"}, {"value", 1}});
  ok("set", {{"rid", automatic}, {"key", "k"}, {"value", 1}});
  // Follows the first set at once. A save in between may write 1, so the check below waits for the
  // 2 and does not judge the first file it sees.
  ok("set", {{"rid", automatic}, {"key", "k"}, {"value", 2}});
  ok("set", {{"rid", by_default}, {"key", "k"}, {"value", 3}});

  // While the file is missing the read gives no value, which compares unequal to the text, so
  // polling goes on.
  EXPECT_TRUE(eventually([&] { return read_bytes(config_ + "/auto.json") == "{\n  \"k\": 2\n}"; }));
  EXPECT_TRUE(
      eventually([&] { return read_bytes(config_ + "/default.json") == "{\n  \"k\": 3\n}"; }));
  // The timer has run past the manual store's change without writing it.
  EXPECT_FALSE(std::filesystem::exists(config_ + "/manual.json"));
}

TEST_F(StoreServiceTest, APendingAutomaticSaveIsMadeAtCloseAndReplacedByTheExitSave) {
  // 600000 ms are ten minutes, far longer than the test runs, so a file that appears was written
  // by the close or the exit and not by the timer.
  const std::uint32_t closing = load("closing.json", {{"autoSave", 600000}});
  const std::uint32_t open = load("open.json", {{"autoSave", 600000}});
  ok("set", {{"rid", closing}, {"key", "k"}, {"value", 1}});
  ok("set", {{"rid", open}, {"key", "k"}, {"value", 2}});

  ASSERT_TRUE(table_->close(closing));
  // The save is handed to the store's worker, after what is queued there.
  service_->worker()->run_and_wait([] {});
  EXPECT_EQ(read_bytes(config_ + "/closing.json"), "{\n  \"k\": 1\n}");
  // Closing one store leaves the other's pending save waiting.
  EXPECT_FALSE(std::filesystem::exists(config_ + "/open.json"));

  service_->on_exit();  // returns at once: the ten-minute timer is cancelled
  EXPECT_EQ(read_bytes(config_ + "/open.json"), "{\n  \"k\": 2\n}");
}

TEST_F(StoreServiceTest, OpeningAStoreClearsAwayTheTemporaryOfASaveThatWasKilled) {
  // Left by a process that was killed during its save; that process number is this one's now.
  const std::string stale = config_ + "/.kept.json." + std::to_string(::getpid()) + "-0.tmp";
  // The name carries this process's own number, so the clean-up cannot go by whether a process of
  // that number is running: by that test the leftover would look in use and stay.
  write_bytes(stale, "{\n  \"half");
  write_bytes(config_ + "/kept.json", "{\n  \"k\": 1\n}");
  const std::uint32_t rid = load("kept.json", {{"autoSave", false}});
  EXPECT_FALSE(std::filesystem::exists(stale));
  // The entries come from the complete file; the half-written text of the leftover plays no part.
  EXPECT_EQ(ok("get", {{"rid", rid}, {"key", "k"}}), Json::array({1, true}));
}

}  // namespace
}  // namespace veloria::store
