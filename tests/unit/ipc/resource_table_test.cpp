// Handles of the resource table: unique among live resources, closed exactly once.
#include "ipc/resource_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace veloria::ipc {
namespace {

// Counts the calls of on_close, so a test can tell one close from none or two.
struct CountingResource : Resource {
  explicit CountingResource(int* closes) : closes(closes) {}
  void on_close() override { ++*closes; }
  // Not owned: the counter is the test's local variable, which lets the test read the count after
  // the table has dropped the resource.
  int* closes;
};

// Hands out the given numbers in turn, then repeats the last one.
ResourceTable::HandleSource scripted(std::vector<std::uint32_t> numbers) {
  // List and position sit behind one shared pointer, so copies of the lambda advance the same
  // position instead of each starting over.
  auto state =
      std::make_shared<std::pair<std::vector<std::uint32_t>, std::size_t>>(std::move(numbers), 0);
  return [state] {
    auto& [values, next] = *state;
    // The list must not be empty, since size() - 1 would wrap around. With {5, 5} the third draw
    // has next = 2, is held at index 1 and gives 5 again.
    const std::uint32_t value = values[std::min(next, values.size() - 1)];
    ++next;
    return value;
  };
}

TEST(ResourceTable, DrawsAgainWhileTheCandidateIsLive) {
  ResourceTable table(scripted({7, 7, 7, 9, 7, 9, 11}));
  int closes = 0;
  EXPECT_EQ(table.add(std::make_shared<CountingResource>(&closes)), 7u);
  EXPECT_EQ(table.add(std::make_shared<CountingResource>(&closes)), 9u);   // 7, 7 collide
  EXPECT_EQ(table.add(std::make_shared<CountingResource>(&closes)), 11u);  // 7, 9 collide
  EXPECT_EQ(table.size(), 3u);
}

TEST(ResourceTable, AClosedHandleMayBeHandedOutAgain) {
  ResourceTable table(scripted({5, 5}));
  int closes = 0;
  ASSERT_EQ(table.add(std::make_shared<CountingResource>(&closes)), 5u);
  // The source yields nothing but 5, so the next add can only finish if this close has freed the
  // number.
  ASSERT_TRUE(table.close(5));
  EXPECT_EQ(table.add(std::make_shared<CountingResource>(&closes)), 5u);
}

TEST(ResourceTable, CloseRemovesOnceAndCallsOnClose) {
  ResourceTable table(scripted({1, 2}));
  int first_closes = 0;
  int second_closes = 0;
  auto first = std::make_shared<CountingResource>(&first_closes);
  const std::uint32_t a = table.add(first);
  const std::uint32_t b = table.add(std::make_shared<CountingResource>(&second_closes));

  // The test keeps its own pointer to the first resource, so the null result after the close shows
  // that the table let go of it, not that the object died.
  EXPECT_EQ(table.get(a), first);
  EXPECT_TRUE(table.close(a));
  EXPECT_EQ(first_closes, 1);
  EXPECT_EQ(second_closes, 0);
  EXPECT_EQ(table.get(a), nullptr);
  EXPECT_NE(table.get(b), nullptr);

  EXPECT_FALSE(table.close(a));      // closed already
  EXPECT_FALSE(table.close(12345));  // never opened
  EXPECT_EQ(first_closes, 1);
  EXPECT_EQ(table.size(), 1u);
}

TEST(ResourceTable, RandomHandlesAreUniqueAmongLiveOnes) {
  ResourceTable table;
  std::set<std::uint32_t> seen;
  for (int i = 0; i < 2000; ++i) {
    // Nothing is closed in this loop, so all 2000 handles are live together and insert must find
    // each one new.
    EXPECT_TRUE(seen.insert(table.add(std::make_shared<Resource>())).second);
  }
  EXPECT_EQ(table.size(), 2000u);
}

TEST(ResourceTable, InvalidResourceText) {
  EXPECT_EQ(invalid_resource_text(0), "The resource id 0 is invalid.");
  // The largest 32-bit value would come out as -1 if the text were built from a signed int.
  EXPECT_EQ(invalid_resource_text(4294967295u), "The resource id 4294967295 is invalid.");
}

}  // namespace
}  // namespace veloria::ipc
