#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "base/file_move_queue.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;

void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string movedText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::set<std::string> entriesOf(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Moves come back in the order they were asked for, each replacing its target; one that cannot
// be made says why and leaves no temporary file; the others go on.
TEST(FileMoveQueue, MovesInOrderAndReportsAFailureWithItsReason) {
  testing::TempDir dir;
  writeText(dir.path() / "b", "old");
  FileMoveQueue queue;
  for (std::size_t i = 0; i < 20; ++i) {
    const fs::path temporary = dir.path() / (".part" + std::to_string(i));
    writeText(temporary, "text " + std::to_string(i));
    // The fifth target is a folder: a file is not renamed over it.
    if (i == 4) fs::create_directories(dir.path() / "folder" / "inside");
    queue.push(temporary, i == 4 ? dir.path() / "folder" : dir.path() / (i == 1 ? "b" : "f" + std::to_string(i)), i);
  }
  std::vector<FileMoveQueue::Result> results = queue.takeDone();
  for (auto& r : queue.finish()) results.push_back(std::move(r));
  ASSERT_EQ(results.size(), 20u);
  for (std::size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(results[i].tag, i);
    EXPECT_EQ(results[i].failure.has_value(), i == 4);
  }
  EXPECT_NE(results[4].failure->reason.find("cannot replace the file"), std::string::npos)
      << results[4].failure->reason;
  EXPECT_EQ(movedText(dir.path() / "b"), "text 1");
  EXPECT_EQ(movedText(dir.path() / "f19"), "text 19");
  for (const auto& name : entriesOf(dir.path())) EXPECT_NE(name.rfind(".part", 0), 0u) << name;
  EXPECT_TRUE(queue.finish().empty());
}

// A queue that goes still makes the moves asked for.
TEST(FileMoveQueue, MovesAskedForAreMadeWhenTheQueueGoes) {
  testing::TempDir dir;
  {
    FileMoveQueue queue;
    for (int i = 0; i < 5; ++i) {
      writeText(dir.path() / (".part" + std::to_string(i)), "x");
      queue.push(dir.path() / (".part" + std::to_string(i)), dir.path() / ("f" + std::to_string(i)), 0);
    }
  }
  EXPECT_EQ(entriesOf(dir.path()), (std::set<std::string>{"f0", "f1", "f2", "f3", "f4"}));
}

}  // namespace
}  // namespace oblanto
