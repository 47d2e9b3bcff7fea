#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <limits>
#include <optional>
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

// What reports no size is read to its end: a file of the kernel.
TEST(FileText, ReadsWhatReportsNoSizeToItsEnd) {
  const auto status = readFileText("/proc/self/status", 1 << 20);
  ASSERT_TRUE(status);
  EXPECT_NE(status->find("Name:"), std::string::npos);
  EXPECT_EQ(status->back(), '\n');
}

// Only a regular file is read: a FIFO, with no writer or one that holds it open with bytes in it,
// and a device give none at once, never a wait for a writer or for the end of the device.
TEST(FileText, ReadsOnlyARegularFile) {
  testing::TempDir dir;
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* name;
    fs::path path;
    bool held;
  };
  const Case cases[] = {
      {"a FIFO", fifo, false},
      {"a FIFO a writer holds open", fifo, true},
      {"a device without end", "/dev/zero", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int writer = c.held ? ::open(c.path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC) : -1;
    if (writer >= 0) {
      ASSERT_EQ(::write(writer, "{}", 2), 2);
    }
    int error = 0;
    std::optional<FileBytes> bytes;
    std::atomic<bool> done{false};
    std::thread reader([&] {
      bytes = readFileBytes(c.path, 1 << 20);
      error = errno;
      done = true;
    });
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < bound)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool returned = done;
    // Ends a read that waits, so that a failing case ends too.
    if (writer >= 0) ::close(writer);
    if (!returned && !c.held) ::close(::open(c.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    reader.join();
    EXPECT_TRUE(returned);
    EXPECT_FALSE(bytes);
    EXPECT_EQ(error, EINVAL);
  }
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
