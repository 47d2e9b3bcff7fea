#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "base/logging/own_file.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;

// What lies in a file's place: a regular file is read, an absent one is absent without a word,
// and anything else is taken as absent with one warning naming the file and why.
TEST(OwnFile, AnythingButARegularFileWithinItsBoundIsAbsentWithOneLine) {
  testing::TempDir dir;
  struct Case {
    const char* name;
    void (*make)(const fs::path&);
    std::optional<std::string> read;
    const char* why;  // nullptr: no line
  };
  const Case cases[] = {
      {"a regular file", [](const fs::path& p) { std::ofstream(p) << "{\"a\": 1}"; }, "{\"a\": 1}", nullptr},
      {"an empty file", [](const fs::path& p) { std::ofstream{p}; }, "", nullptr},
      {"a file at its bound", [](const fs::path& p) { std::ofstream(p) << std::string(64, 'x'); }, std::string(64, 'x'),
       nullptr},
      {"nothing", [](const fs::path&) {}, std::nullopt, nullptr},
      {"a FIFO nothing writes", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, std::nullopt,
       "it is not a regular file"},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, std::nullopt, "it is not a regular file"},
      {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, std::nullopt,
       "it is not a regular file"},
      {"a file past its bound", [](const fs::path& p) { std::ofstream(p) << std::string(65, 'x'); }, std::nullopt,
       "it is larger than 64 bytes"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / ("file" + std::to_string(n++) + ".json");
    c.make(file);
    testing::LogLines log;
    EXPECT_EQ(readOwnFile(file, 64), c.read);
    if (c.why == nullptr) {
      EXPECT_EQ(log.text(), "");
    } else {
      EXPECT_EQ(log.text(), "warning " + file.string() + " is not read, taken as absent: " + c.why + "\n");
    }
  }
}

// A file under a name that is no folder is absent too, without a word.
TEST(OwnFile, AFileBelowAFileIsAbsent) {
  testing::TempDir dir;
  std::ofstream(dir / "plain") << "x";
  testing::LogLines log;
  EXPECT_EQ(readOwnFile(dir / "plain" / "inside.json", 64), std::nullopt);
  EXPECT_EQ(log.text(), "");
}

}  // namespace
}  // namespace oblanto
