#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <limits>
#include <string>
#include <thread>

#include "base/file_text.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string bytesOf(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  return bytes;
}

// A file is read whole and exactly, at its size, its limit and past it; both readers agree.
TEST(FileText, ReadsAWholeFileUpToItsLimit) {
  testing::TempDir dir;
  struct Case {
    const char* name;
    std::size_t size;
    std::uintmax_t limit;
    bool read;
  };
  const Case cases[] = {
      {"empty", 0, 100, true},
      {"small, zero bytes inside", 40, 100, true},
      {"at its limit", 100, 100, true},
      {"one byte past its limit", 101, 100, false},
      {"of no bytes allowed", 1, 0, false},
      {"larger than one read of a kernel file", 300'000, 1'000'000, true},
      {"within no limit", 70'000, std::numeric_limits<std::uintmax_t>::max(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / "file";
    writeFile(file, bytesOf(c.size));
    const auto text = readFileText(file, c.limit);
    const auto bytes = readFileBytes(file, c.limit);
    ASSERT_EQ(text.has_value(), c.read);
    ASSERT_EQ(bytes.has_value(), c.read);
    if (!c.read) {
      EXPECT_EQ(errno, EFBIG);
      continue;
    }
    EXPECT_EQ(*text, bytesOf(c.size));
    EXPECT_EQ(std::string(bytes->data.get(), bytes->size), bytesOf(c.size));
  }
}

// What reports no size, or one that is not its length, is read to its end: a file of the kernel,
// and a pipe written in pieces.
TEST(FileText, ReadsWhatReportsNoSizeToItsEnd) {
  const auto status = readFileText("/proc/self/status", 1 << 20);
  ASSERT_TRUE(status);
  EXPECT_NE(status->find("Name:"), std::string::npos);
  EXPECT_EQ(status->back(), '\n');

  testing::TempDir dir;
  const fs::path pipe = dir / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string sent = bytesOf(200'000);
  std::thread writer([&] {
    const int fd = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
    for (std::size_t at = 0; fd >= 0 && at < sent.size(); at += 10'000) {
      if (::write(fd, sent.data() + at, 10'000) != 10'000) break;
    }
    if (fd >= 0) ::close(fd);
  });
  const auto received = readFileBytes(pipe, 1 << 20);
  writer.join();
  ASSERT_TRUE(received);
  EXPECT_EQ(std::string(received->data.get(), received->size), sent);
}

TEST(FileText, GivesNoneForWhatCannotBeRead) {
  testing::TempDir dir;
  EXPECT_FALSE(readFileText(dir / "missing", 100));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(readFileBytes(dir.path(), 100));  // a folder opens, but does not read
  EXPECT_EQ(errno, EISDIR);
}

}  // namespace
}  // namespace oblanto
