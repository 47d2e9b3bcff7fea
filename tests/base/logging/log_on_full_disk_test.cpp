#include <gtest/gtest.h>

#include <spdlog/details/log_msg.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <regex>
#include <string>
#include <vector>

#include "base/logging/log_formatters.h"
#include "base/logging/rolling_log_file_sink.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;

// A log folder on a tmpfs of `size`, mounted in the test's own mount namespace, with a sink that
// writes to it and keeps the lines it hands to its fallback (the journal) in `journal`.
class SmallLogDisk {
 public:
  explicit SmallLogDisk(const std::string& size) {
    fs::create_directories(logs_);
    const std::string mount = "mount -t tmpfs -o size=" + size + " oblanto-small-log '" + logs_.string() + "'";
    mounted_ = std::system(mount.c_str()) == 0;
    if (!mounted_) return;
    sink_ = std::make_shared<RollingLogFileSink>(
        logs_, "oblanto", clock_, RollingPolicy{},
        [this](spdlog::level::level_enum, std::string_view line) { journal.emplace_back(line); });
    sink_->set_formatter(std::make_unique<FileLogFormatter>());
  }
  ~SmallLogDisk() {
    sink_.reset();
    if (mounted_) (void)std::system(("umount '" + logs_.string() + "'").c_str());
  }
  SmallLogDisk(const SmallLogDisk&) = delete;
  SmallLogDisk& operator=(const SmallLogDisk&) = delete;

  bool mounted() const { return mounted_; }
  void log(const std::string& text) {
    spdlog::details::log_msg msg(spdlog::source_loc{"t.cpp", 1, "f"}, "", spdlog::level::info, text);
    sink_->log(msg);
  }
  // Fills the disk to its last byte.
  void fill() {
    std::ofstream filler(logs_ / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), block.size())) {
    }
  }
  void makeRoom() { fs::remove(logs_ / "filler"); }
  fs::path currentFile() const { return sink_->currentFile(); }

  std::vector<std::string> journal;

 private:
  testing::TempDir dir_;
  fs::path logs_ = dir_.path() / "Logs";
  ManualClock clock_;
  std::shared_ptr<RollingLogFileSink> sink_;
  bool mounted_ = false;
};

// The log folder on a tmpfs of 256 KiB, mounted in the test's own mount namespace
// (tests/support/in-own-mountns) and filled to the last byte: the lines the file cannot take go to
// the fallback (the journal) with the reason in words, and once there is room again the file says
// how many it missed. What it held before the disk filled stays.
TEST(LogOnAFullDisk, LinesGoToTheJournalWithTheReasonAndTheFileSaysWhatItMissed) {
  if (std::getenv("OBLANTO_OWN_MOUNTNS") == nullptr) GTEST_SKIP() << "no mount namespace of the test's own";
  SmallLogDisk disk("256k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs";
  std::vector<std::string>& journal = disk.journal;
  disk.log("before the disk filled");
  disk.fill();
  // The file's last page may still take a few lines.
  for (int i = 0; i < 200 && journal.empty(); ++i) disk.log("filling the last page " + std::string(100, 'y'));
  disk.log("first on a full disk");
  disk.log("second on a full disk");
  ASSERT_GE(journal.size(), 3u);
  // The system's text of the error, in the process locale's language.
  const std::string noSpace = std::strerror(ENOSPC);
  EXPECT_NE(journal[0].find("cannot be written (" + noSpace + ")"), std::string::npos) << journal[0];
  EXPECT_NE(journal[journal.size() - 2].find("first on a full disk"), std::string::npos);
  EXPECT_NE(journal.back().find("second on a full disk"), std::string::npos);
  const std::size_t missed = journal.size() - 1;

  disk.makeRoom();
  disk.log("room again");
  EXPECT_EQ(journal.size(), missed + 1);
  std::ifstream in(disk.currentFile());
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(text.find("before the disk filled"), std::string::npos) << text;
  EXPECT_NE(
      text.find("could not be written (" + noSpace + "): " + std::to_string(missed) + " lines went to the journal"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("room again"), std::string::npos);
}

// The line that meets the full disk is cut by the file system where its page ends. It goes whole
// to the journal, and the file, written again once there is room, holds whole lines only: the next
// line never continues the cut one. Tmpfs of three sizes, lines of several lengths, so that the
// disk fills at different places within a line.
TEST(LogOnAFullDisk, TheFileHoldsWholeLinesOnlyAfterTheDiskFilled) {
  if (std::getenv("OBLANTO_OWN_MOUNTNS") == nullptr) GTEST_SKIP() << "no mount namespace of the test's own";
  struct Case {
    const char* size;
    std::size_t fill;  // the length of each line's text while the disk fills
  };
  const std::regex wholeLine(
      R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \w+: t - )"
      R"((before the disk filled|filling the last page y+|room again|the log file could not be written .* lines went to the journal))");
  for (const Case& c : std::initializer_list<Case>{{"256k", 100}, {"512k", 333}, {"1m", 1500}, {"256k", 4000}}) {
    const std::string name = std::string(c.size) + " with lines of " + std::to_string(c.fill);
    SmallLogDisk disk(c.size);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs";
    const std::vector<std::string>& journal = disk.journal;
    disk.log("before the disk filled");
    disk.fill();
    const std::string filling = "filling the last page " + std::string(c.fill, 'y');
    for (int i = 0; i < 1000 && journal.empty(); ++i) disk.log(filling);
    ASSERT_GE(journal.size(), 2u) << name;
    // The line that met the full disk reached the journal whole.
    EXPECT_NE(journal[1].find(filling + "\n"), std::string::npos) << name;
    disk.makeRoom();
    disk.log("room again");
    std::ifstream in(disk.currentFile());
    std::string line, last;
    int lines = 0;
    while (std::getline(in, line)) {
      ++lines;
      last = line;
      EXPECT_TRUE(std::regex_match(line, wholeLine)) << name << ", line " << lines << ": " << line.substr(0, 200);
    }
    EXPECT_GE(lines, 3) << name;
    EXPECT_TRUE(last.ends_with("room again")) << name;
  }
}

}  // namespace
}  // namespace oblanto
