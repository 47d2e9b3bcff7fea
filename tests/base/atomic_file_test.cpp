/*
 * Writes and moves files inside a fresh temporary folder, then reads the disk back: content,
 * permission bits and the names left in the folder. Both functions under test return a failure
 * with a code and a reason, or nothing on success, so ASSERT_FALSE means that the call worked.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "base/atomic_file.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened also reads as an empty string, so comparing with "" alone does not
// prove that it exists.
std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

unsigned modeOf(const fs::path& path) {
  // Zeroed so that a failed stat yields mode 0, which matches no mode expected here.
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

// Names in the folder: a temporary file left behind would show here.
std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST(AtomicFile, ReplacesTheWholeFileWithTheAskedMode) {
  testing::TempDir dir;
  const auto file = dir / "key.pem";
  ASSERT_FALSE(writeFileAtomically(file, "old and longer", 0600));
  ASSERT_FALSE(writeFileAtomically(file, "new", 0600));
  EXPECT_EQ(contentOf(file), "new");
  EXPECT_EQ(modeOf(file), 0600u);
  // The mode comes from the call and its default, not from the replaced file, which had 0600.
  ASSERT_FALSE(writeFileAtomically(file, ""));
  EXPECT_EQ(contentOf(file), "");
  EXPECT_EQ(modeOf(file), 0644u);
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"key.pem"});
}

TEST(AtomicFile, AFailureSaysWhyWithTheErrorNumberAndLeavesNothing) {
  testing::TempDir dir;
  const auto failure = writeFileAtomically(dir / "missing" / "file", "bytes");
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code, ENOENT);
  EXPECT_NE(failure->reason.find("temporary"), std::string::npos) << failure->reason;

  // The target is a folder that holds a file: the rename fails and the temporary goes.
  fs::create_directories(dir / "taken" / "inside");
  const auto refused = writeFileAtomically(dir / "taken", "bytes");
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->code, 0);
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"taken"});
}

// Writers of one file at once: each gets its own temporary, so every write lands whole.
TEST(AtomicFile, ConcurrentWritersOfOneFileDoNotCollide) {
  testing::TempDir dir;
  const auto file = dir / "shared.json";
  std::vector<std::string> payloads;
  // Each payload repeats one letter, "a" to "d", so a mixture of two writers' bytes would equal
  // none of them.
  for (int t = 0; t < 4; ++t) payloads.push_back(std::string(4096, char('a' + t)));
  std::vector<int> failures(payloads.size(), 0);
  std::vector<std::thread> writers;
  for (std::size_t t = 0; t < payloads.size(); ++t) {
    // t is captured by value because the loop changes it; each thread counts only in its own
    // failures[t], which needs no lock.
    writers.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) failures[t] += writeFileAtomically(file, payloads[t]) ? 1 : 0;
    });
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(failures, std::vector<int>(payloads.size(), 0));
  const auto content = contentOf(file);
  // Which writer renames last is open, so any complete payload is accepted.
  EXPECT_NE(std::find(payloads.begin(), payloads.end(), content), payloads.end());
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"shared.json"});
}

TEST(AtomicFile, MovesAFinishedFileOverTheTarget) {
  testing::TempDir dir;
  const auto target = dir / "film.mp4";
  const auto partial = dir / ".film.mp4.part-1";
  ASSERT_FALSE(writeFileAtomically(target, "old"));
  // The unnamed stream closes at the end of the statement, so the bytes are written out before the
  // move.
  std::ofstream(partial, std::ios::binary) << "streamed bytes";
  ASSERT_FALSE(moveFileIntoPlace(partial, target));
  EXPECT_EQ(contentOf(target), "streamed bytes");
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"film.mp4"});

  // A target that cannot be had: the old file stays, the temporary goes.
  std::ofstream(partial, std::ios::binary) << "more";
  const auto failure = moveFileIntoPlace(partial, dir / "missing" / "film.mp4");
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code, ENOENT);
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"film.mp4"});
  // A source that does not exist must be reported too, with the target left as it was.
  EXPECT_TRUE(moveFileIntoPlace(dir / "never-written", target));
  EXPECT_EQ(contentOf(target), "streamed bytes");
}

}  // namespace
}  // namespace oblanto
