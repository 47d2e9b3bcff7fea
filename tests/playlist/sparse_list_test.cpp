#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "playlist/model/reading/sparse_list.h"

namespace oblanto {
namespace {

// However a list comes to be empty, it reads and compares as the list never given an entry.
TEST(SparseList, AnEmptyListReadsAsNoneWhateverItWasMadeFrom) {
  SparseList<std::string> cleared{"a"};
  cleared.clear();
  const SparseList<std::string> lists[] = {SparseList<std::string>(),
                                           SparseList<std::string>(std::vector<std::string>{}),
                                           SparseList<std::string>{}, cleared};
  for (const auto& list : lists) {
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(list.begin(), list.end());
    EXPECT_TRUE(list.vector().empty());
    EXPECT_EQ(list, SparseList<std::string>());
    EXPECT_EQ(list, std::vector<std::string>{});
  }
}

// Entries added to an empty list read back in order, and a copy is a list of its own.
TEST(SparseList, ACopyHoldsItsOwnEntries) {
  SparseList<std::string> list;
  list.push_back("first");
  list.push_back(std::string("second"));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list, (std::vector<std::string>{"first", "second"}));

  SparseList<std::string> copy = list;
  copy[0] = "changed";
  copy.push_back("third");
  EXPECT_EQ(list, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(copy, (std::vector<std::string>{"changed", "second", "third"}));
  EXPECT_NE(list, copy);

  std::vector<std::string> read;
  for (const std::string& entry : copy) read.push_back(entry);
  EXPECT_EQ(read, copy.vector());
  EXPECT_EQ(copy.front(), "changed");
  EXPECT_EQ(copy.back(), "third");
}

}  // namespace
}  // namespace oblanto
