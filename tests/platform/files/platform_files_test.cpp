#include <gtest/gtest.h>

#include <fstream>

#include "platform/files/executable_path.h"
#include "platform/files/file_creation_time.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;

TEST(ExecutablePath, NamesThisProgram) {
  const auto exe = executablePath();
  ASSERT_TRUE(exe.has_value());
  EXPECT_TRUE(exe->is_absolute());
  EXPECT_EQ(exe->filename(), "platform_files_tests");
}

TEST(FileCreationTime, NewFilesAndDanglingLinksHaveOneMissingFilesNone) {
  TempDir dir;
  const auto before = std::chrono::system_clock::now();
  std::ofstream(dir / "made") << "x";
  fs::create_symlink(dir / "nowhere", dir / "dangling");

  for (const char* name : {"made", "dangling"}) {
    const auto created = fileCreationTime(dir / name);
    ASSERT_TRUE(created.has_value()) << name;
    // File system timestamps may trail the clock by a tick; a generous bound either side.
    EXPECT_GT(*created, before - 10s) << name;
    EXPECT_LT(*created, std::chrono::system_clock::now() + 10s) << name;
  }
  EXPECT_EQ(fileCreationTime(dir / "nowhere"), std::nullopt);
}

}  // namespace
}  // namespace oblanto
