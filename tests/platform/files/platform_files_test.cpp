#include <gtest/gtest.h>

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/files/executable_path.h"
#include "platform/files/file_creation_time.h"
#include "platform/files/root_owned_file.h"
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
  // The file the test runner started, whichever tests that program holds.
  EXPECT_EQ(exe->filename(), program_invocation_short_name);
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

// The scripts root runs for the player come from where only root can change them: the package's
// folder, never a release of the player's own user.
TEST(RootOwnedFile, OnlyWhatNobodyButRootCanChange) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of root's and of another user";
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  for (const char* folder : {"package", "release", "group", "open", "linked"}) {
    fs::create_directories(dir / folder / "scripts");
    std::ofstream(dir / folder / "scripts" / "run.sh") << "#!/bin/sh\n";
    ::chmod((dir / folder / "scripts" / "run.sh").c_str(), 0644);
  }
  ASSERT_EQ(::chown((dir / "release").c_str(), 4242, 4242), 0);
  ::chmod((dir / "group" / "scripts").c_str(), 0775);
  ::chmod((dir / "open" / "scripts" / "run.sh").c_str(), 0666);
  fs::remove(dir / "linked" / "scripts" / "run.sh");
  fs::create_symlink(dir / "release" / "scripts" / "run.sh", dir / "linked" / "scripts" / "run.sh");
  // A folder with the sticky bit lets nobody replace another's entry.
  ::chmod((dir / "package").c_str(), 01777);

  struct Row {
    const char* folder;
    bool rootAlone;
  } rows[] = {{"package", true}, {"release", false}, {"group", false}, {"open", false}, {"linked", false}};
  for (const Row& row : rows)
    EXPECT_EQ(changeableByRootAlone(dir / row.folder / "scripts" / "run.sh"), row.rootAlone) << row.folder;
  EXPECT_FALSE(changeableByRootAlone(dir / "package" / "scripts"));
  EXPECT_FALSE(changeableByRootAlone(dir / "package" / "scripts" / "none.sh"));

  EXPECT_EQ(
      firstFileOfRoot({dir / "release" / "scripts", dir / "linked" / "scripts", dir / "package" / "scripts"}, "run.sh"),
      dir / "package" / "scripts" / "run.sh");
  EXPECT_EQ(firstFileOfRoot({dir / "release" / "scripts", dir / "group" / "scripts"}, "run.sh"), std::nullopt);
}

}  // namespace
}  // namespace oblanto
