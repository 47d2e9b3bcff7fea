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

// The log folder on a tmpfs of 256 KiB, mounted in the test's own mount namespace
// (tests/support/in-own-mountns) and filled to the last byte: the lines the file cannot take go to
// the fallback (the journal) with the reason in words, and once there is room again the file says
// how many it missed. What it held before the disk filled stays.
TEST(LogOnAFullDisk, LinesGoToTheJournalWithTheReasonAndTheFileSaysWhatItMissed) {
  if (std::getenv("OBLANTO_OWN_MOUNTNS") == nullptr) GTEST_SKIP() << "no mount namespace of the test's own";
  testing::TempDir dir;
  const fs::path logs = dir.path() / "Logs";
  fs::create_directories(logs);
  const std::string mount = "mount -t tmpfs -o size=256k oblanto-small-log '" + logs.string() + "'";
  if (std::system(mount.c_str()) != 0) GTEST_SKIP() << "cannot mount a tmpfs";
  std::vector<std::string> journal;
  {
    ManualClock clock;
    auto sink = std::make_shared<RollingLogFileSink>(
        logs, "oblanto", clock, RollingPolicy{},
        [&](spdlog::level::level_enum, std::string_view line) { journal.emplace_back(line); });
    sink->set_formatter(std::make_unique<FileLogFormatter>());
    auto log = [&](const std::string& text) {
      spdlog::details::log_msg msg(spdlog::source_loc{"t.cpp", 1, "f"}, "", spdlog::level::info, text);
      sink->log(msg);
    };
    log("before the disk filled");
    {
      std::ofstream filler(logs / "filler", std::ios::binary);
      const std::string block(4096, 'x');
      while (filler.write(block.data(), block.size())) {
      }
    }
    // The file's last page may still take a few lines.
    for (int i = 0; i < 200 && journal.empty(); ++i) log("filling the last page " + std::string(100, 'y'));
    log("first on a full disk");
    log("second on a full disk");
    ASSERT_GE(journal.size(), 3u);
    // The system's text of the error, in the process locale's language.
    const std::string noSpace = std::strerror(ENOSPC);
    EXPECT_NE(journal[0].find("cannot be written (" + noSpace + ")"), std::string::npos) << journal[0];
    EXPECT_NE(journal[journal.size() - 2].find("first on a full disk"), std::string::npos);
    EXPECT_NE(journal.back().find("second on a full disk"), std::string::npos);
    const std::size_t missed = journal.size() - 1;

    fs::remove(logs / "filler");
    log("room again");
    EXPECT_EQ(journal.size(), missed + 1);
    std::ifstream in(sink->currentFile());
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(text.find("before the disk filled"), std::string::npos) << text;
    EXPECT_NE(
        text.find("could not be written (" + noSpace + "): " + std::to_string(missed) + " lines went to the journal"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("room again"), std::string::npos);
  }
  (void)std::system(("umount '" + logs.string() + "'").c_str());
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
    testing::TempDir dir;
    const fs::path logs = dir.path() / "Logs";
    fs::create_directories(logs);
    const std::string mount =
        "mount -t tmpfs -o size=" + std::string(c.size) + " oblanto-small-log '" + logs.string() + "'";
    if (std::system(mount.c_str()) != 0) GTEST_SKIP() << "cannot mount a tmpfs";
    std::vector<std::string> journal;
    {
      ManualClock clock;
      auto sink = std::make_shared<RollingLogFileSink>(
          logs, "oblanto", clock, RollingPolicy{},
          [&](spdlog::level::level_enum, std::string_view line) { journal.emplace_back(line); });
      sink->set_formatter(std::make_unique<FileLogFormatter>());
      auto log = [&](const std::string& text) {
        spdlog::details::log_msg msg(spdlog::source_loc{"t.cpp", 1, "f"}, "", spdlog::level::info, text);
        sink->log(msg);
      };
      log("before the disk filled");
      {
        std::ofstream filler(logs / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size())) {
        }
      }
      const std::string filling = "filling the last page " + std::string(c.fill, 'y');
      for (int i = 0; i < 1000 && journal.empty(); ++i) log(filling);
      ASSERT_GE(journal.size(), 2u) << name;
      // The line that met the full disk reached the journal whole.
      EXPECT_NE(journal[1].find(filling + "\n"), std::string::npos) << name;
      fs::remove(logs / "filler");
      log("room again");
      std::ifstream in(sink->currentFile());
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
    (void)std::system(("umount '" + logs.string() + "'").c_str());
  }
}

}  // namespace
}  // namespace oblanto
