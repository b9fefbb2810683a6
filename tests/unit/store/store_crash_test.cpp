// Kills a process that keeps saving the store at random moments: the file must always hold one
// complete save, never an empty or partly written file.
#include "store/settings_format.h"
#include "store_test_support.h"

#include "system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

namespace veloria::store {
namespace {

using testing::read_bytes;
using testing::TempDir;

TEST(StoreCrash, AKilledSaveLeavesThePreviousOrTheNewFile) {
  constexpr int kKills = 200;
  TempDir dir;
  const std::string file = dir / "config/store.json";
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> delay_us(0, 5000);

  std::uint64_t last_n = 0;
  int progressed = 0;
  for (int kill_count = 0; kill_count < kKills; ++kill_count) {
    // The driver's standard output comes back through a pipe: its first line says it is saving.
    veloria::testing::Child driver(veloria::testing::helper_program("veloria_store_crash_driver"),
                                   {file});
    ASSERT_TRUE(driver.started());
    const bool saving = driver.read_line() == "saving";
    if (saving) {
      // The first run saves at least once, so that every later check has a file to look at. A
      // driver whose saves fail says so on standard error and ends; the wait ends with it.
      // While the driver saves, a read may find no file to open for a moment (Windows, Wine):
      // the first one that opens it is the evidence.
      if (kill_count == 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool saved = false;
        while (!(saved = read_bytes(file).has_value()) &&
               std::chrono::steady_clock::now() < deadline) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(saved) << "the driver saved nothing within 30 s";
      }
      std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    }
    driver.kill();
    ASSERT_TRUE(saving && driver.wait_killed()) << "the driver ended on its own";

    const std::optional<std::string> bytes = read_bytes(file);
    ASSERT_TRUE(bytes.has_value()) << "kill " << kill_count << ": the file is gone";
    const std::optional<Entries> saved = decode_settings(*bytes);
    ASSERT_TRUE(saved.has_value()) << "kill " << kill_count << ": " << bytes->size() << " bytes\n"
                                   << *bytes;
    const std::uint64_t n = saved->at("n").get<std::uint64_t>();
    EXPECT_EQ(saved->at("pad").get<std::string>().size(), n * 37 % 4096);
    EXPECT_EQ(saved->at("check").get<std::uint64_t>(), n * 7);
    ASSERT_GE(n, last_n);
    if (n > last_n) ++progressed;
    last_n = n;
  }
  // Saves went on between the kills (how many depends on the disk's speed).
  EXPECT_GT(progressed, 0);
  RecordProperty("runs_that_saved", progressed);
  // Temporary files left by kills between creating and renaming them: evidence that kills landed
  // in the middle of saves.
  int interrupted = 0;
  for (const std::string& name : testing::folder_names(dir / "config")) {
    if (name != "store.json") ++interrupted;
  }
  RecordProperty("interrupted_saves", interrupted);
}

}  // namespace
}  // namespace veloria::store
