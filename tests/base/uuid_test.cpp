/*
 * Checks the form of a generated UUID and that calls from several threads at once do not repeat
 * one.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "base/uuid.h"

namespace oblanto {
namespace {

TEST(Uuid, NewUpperCaseVersionFourInStandardForm) {
  // The fixed 4 is the version digit; 8, 9, A or B opens the fourth group because the variant
  // takes its top two bits.
  const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  const auto a = makeUuidV4();
  EXPECT_TRUE(std::regex_match(a, form)) << a;
  EXPECT_NE(a, makeUuidV4());
}

TEST(Uuid, ThreadsDrawDifferentOnes) {
  std::mutex mutex;
  std::set<std::string> seen;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      std::vector<std::string> mine;
      // Drawn outside the lock, so that the threads really call makeUuidV4 side by side.
      for (int i = 0; i < 1000; ++i) mine.push_back(makeUuidV4());
      std::lock_guard lock(mutex);
      seen.insert(mine.begin(), mine.end());
    });
  }
  for (auto& thread : threads) thread.join();
  // A set drops duplicates: one repeat among the 4 x 1000 would leave 3999.
  EXPECT_EQ(seen.size(), 4000u);
}

}  // namespace
}  // namespace oblanto
