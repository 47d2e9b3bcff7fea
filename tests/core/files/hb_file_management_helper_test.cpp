/*
 * Exercises the file helper against a real temporary folder, checking the paths it returns, the
 * permission bits it leaves and the contents it writes. The fixture points the environment at that
 * folder, so dataRoot() and the managed configuration resolve inside it. Folders are created on
 * demand by the helper's lookups, which is why several tests first ask for a directory and then
 * work in it. Failures are expected as an empty optional or false rather than as exceptions.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <fstream>
#include <sstream>

#include "base/model/player_paths.h"
#include "base/settings/settings.h"
#include "core/files/hb_file_management_helper.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using Files = HBFileManagementHelper;
namespace fs = std::filesystem;

// Masks off the file type bits so that the result compares directly with octal permissions. The
// struct starts zeroed, so a path that cannot be read gives 0 and fails the comparison instead of
// returning garbage.
mode_t modeOf(const fs::path& path) {
  struct stat st{};
  stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class FilesTest : public ::testing::Test {
 protected:
  // Must stay the first member: the initialisers below read its path, and members are built in
  // declaration order. Destruction runs in reverse, so the environment guards go before the folder
  // does.
  testing::TempDir home;
  testing::ScopedEnv envHome{"OBLANTO_HOME", home.path().string()};
  testing::ScopedEnv envManaged{"OBLANTO_MANAGED_CONFIG", (home.path() / "managed.json").string()};
  testing::ScopedEnv envContent{"OBLANTO_DEFAULT_CONTENT", std::nullopt};
};

TEST_F(FilesTest, TheApplicationSupportFolderIsCreatedAgainWhenRemoved) {
  const auto support = Files::applicationSupportDirectory();
  ASSERT_TRUE(support);
  EXPECT_EQ(*support, dataRoot());
  EXPECT_TRUE(fs::is_directory(*support));
  // Removing the root between two calls shows that its existence is not remembered from the first
  // one: asking for a subfolder has to rebuild the parent as well, with mode 0755 on both.
  fs::remove_all(*support);
  const auto tmp = Files::tmpFilesDirectory();
  ASSERT_TRUE(tmp);
  EXPECT_EQ(*tmp, dataRoot() / "tmpFiles");
  EXPECT_TRUE(fs::is_directory(*tmp));
  EXPECT_EQ(modeOf(*tmp), 0755u);
  EXPECT_EQ(modeOf(dataRoot()), 0755u);
}

TEST_F(FilesTest, DirectoryAndFileNeedABaseAndStayInsideIt) {
  EXPECT_EQ(Files::directory("live", std::nullopt), std::nullopt);
  EXPECT_EQ(Files::createFile("a.txt", std::nullopt), std::nullopt);
  // This check has to come before applicationSupportDirectory() below, which creates the root
  // itself.
  EXPECT_FALSE(fs::exists(dataRoot())) << "a base of none touches nothing";
  const auto support = Files::applicationSupportDirectory();
  // Covers a bare parent, a leading parent, an absolute path, a parent reached through a subfolder
  // and an empty name. "a/../../b" starts inside the base but resolves to a sibling of it, so
  // looking at the first component alone would not catch it.
  for (const char* name : {"..", "../x", "/etc", "a/../../b", ""}) {
    EXPECT_EQ(Files::directory(name, support), std::nullopt) << name;
    EXPECT_EQ(Files::createFile(name, support), std::nullopt) << name;
  }
  EXPECT_EQ(Files::directory("VPN", support), dataRoot() / "VPN");
}

TEST_F(FilesTest, CreateFileKeepsAnExistingFile) {
  const auto folder = Files::tmpFilesDirectory();
  const auto file = Files::createFile("systemLogs.json", folder);
  ASSERT_TRUE(file);
  EXPECT_EQ(contentOf(*file), "");
  EXPECT_EQ(modeOf(*file), 0644u);
  ASSERT_TRUE(Files::write("[1]", *file));
  // The second call must return the same path without truncating: the "[1]" written in between has
  // to survive.
  EXPECT_EQ(Files::createFile("systemLogs.json", folder), file);
  EXPECT_EQ(contentOf(*file), "[1]");
}

TEST_F(FilesTest, WriteReplacesTheWholeFileAndReportsFailure) {
  const auto file = *Files::tmpFilesDirectory() / "out.txt";
  ASSERT_TRUE(Files::write("a longer first content", file));
  // The second text is shorter on purpose. If the file were overwritten in place without
  // truncation, the tail of the first text would remain after "short".
  ASSERT_TRUE(Files::write("short", file));
  EXPECT_EQ(contentOf(file), "short");
  // Write does not create missing parent folders; it reports false.
  EXPECT_FALSE(Files::write("x", home.path() / "missing" / "out.txt"));
  // The file already exists from the writes above, so the tighter mode must also take effect on
  // replacement and not just on creation.
  ASSERT_TRUE(Files::write("secret", file, Files::keyFileAttributes));
  EXPECT_EQ(modeOf(file), 0600u);
}

TEST_F(FilesTest, RemoveItemAnswersFalseForAMissingPath) {
  const auto folder = *Files::directory("external", Files::applicationSupportDirectory());
  // A file inside makes the folder non-empty, so removal has to be recursive.
  ASSERT_TRUE(Files::write("x", folder / "inner.txt"));
  EXPECT_TRUE(Files::removeItem(folder));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(Files::removeItem(folder));
}

TEST_F(FilesTest, ListingsWithAndWithoutHiddenEntries) {
  const auto folder = *Files::directory("live", Files::applicationSupportDirectory());
  // An existing but empty folder gives an empty list, whereas the missing folder at the end gives
  // no list at all. Callers can tell the two apart.
  EXPECT_EQ(Files::contentsOfDirectorySortedByDate(folder), std::vector<fs::path>{});
  for (const char* name : {"b", ".hidden", "a", "c"}) ASSERT_TRUE(Files::write(name, folder / name));
  auto names = *Files::contentsOfDirectory(folder);
  // Sorted here because the plain listing is compared as a set of names, with no order relied on.
  // It includes ".hidden".
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "a", "b", "c"}));

  const auto sorted = *Files::contentsOfDirectorySortedByDate(folder);
  // Four files were written, and the hidden one is left out of this listing, which leaves three.
  ASSERT_EQ(sorted.size(), 3u);
  for (const auto& p : sorted) EXPECT_NE(p.filename().string().front(), '.');
  EXPECT_EQ(Files::contentsOfDirectory(home.path() / "nowhere"), std::nullopt);
  EXPECT_EQ(Files::contentsOfDirectorySortedByDate(home.path() / "nowhere"), std::nullopt);
}

TEST_F(FilesTest, PlayLogFileOfTheLocalDayStartsWithTheHeaderOnce) {
  std::ofstream(home.path() / "managed.json") << R"({"MDMSerial": "P-1"})";
  // Sets the mode explicitly so that the result does not depend on the umask. A managed file that
  // anyone may write is not accepted as a source of the serial, and the "P-1" in the file name
  // below comes from it.
  chmod((home.path() / "managed.json").c_str(), 0644);
  testing::ScopedEnv tz{"TZ", "Europe/Berlin"};
  // The C library keeps its own copy of the zone, so a changed TZ has to be loaded before local
  // dates are computed.
  tzset();
  // 2024-05-01 23:30 UTC is already 2 May in Berlin.
  ManualClock clock(std::chrono::system_clock::from_time_t(1714606200));
  int headers = 0;
  auto header = [&] {
    ++headers;
    return std::string("Serial;Player Name\r\n");
  };
  const auto file = Files::playLogFile(header, clock);
  ASSERT_TRUE(file);
  EXPECT_EQ(*file, dataRoot() / "playLogs" / "P-1-2024-05-02_playLog.csv");
  EXPECT_EQ(contentOf(*file), "Serial;Player Name\r\n");
  // The temporary stream closes at the end of the statement, so the row is on disk before the next
  // call looks at the file.
  std::ofstream(*file, std::ios::app) << "row\r\n";
  EXPECT_EQ(Files::playLogFile(header, clock), file);
  // The header callback runs only when the file is new. Running it again would either repeat the
  // header line or wipe the row.
  EXPECT_EQ(headers, 1);
  EXPECT_EQ(contentOf(*file), "Serial;Player Name\r\nrow\r\n");
  tzset();
}

TEST_F(FilesTest, ContentDirectoryIsTheShippedContentUntilRegistered) {
  {
    testing::ScopedEnv custom{"OBLANTO_DEFAULT_CONTENT", (home.path() / "shipped").string()};
    EXPECT_EQ(Files::contentDirectory(), home.path() / "shipped");
  }
  {
    // Content named but not there: still the one asked for (the load says what is missing).
    testing::ScopedEnv custom{"OBLANTO_DEFAULT_CONTENT", (home.path() / "missing").string()};
    EXPECT_EQ(Files::contentDirectory(), home.path() / "missing");
  }
  // No share/oblanto beside this test program, and no source tree to fall back on.
  EXPECT_EQ(Files::resourcesDirectory(), std::nullopt);
  // With no shipped content to be found, the answer is the "live" folder whatever the registration
  // settings say, as the steps below show for each flag in turn.
  EXPECT_EQ(Files::contentDirectory(), dataRoot() / "live");
  settings::RegisteredBefore.set(true);
  EXPECT_EQ(Files::contentDirectory(), dataRoot() / "live");
  settings::RegisteredBefore.set(false);
  settings::playerisRegistered.set(true);
  EXPECT_EQ(Files::contentDirectory(), dataRoot() / "live");
  EXPECT_TRUE(fs::is_directory(dataRoot() / "live"));
}

TEST_F(FilesTest, TheKeyFolderIsTheOwnersOnly) {
  const auto keys = Files::keyDirectory();
  ASSERT_TRUE(keys);
  EXPECT_EQ(modeOf(*keys), 0700u);
  EXPECT_FALSE(keys->string().starts_with(dataRoot().string())) << "outside the folders content clean-up works in";
  // Loosens the mode behind the helper's back: the next lookup must tighten an existing folder to
  // 0700 again, not merely create new ones that way.
  chmod(keys->c_str(), 0755);
  EXPECT_EQ(Files::keyDirectory(), keys);
  EXPECT_EQ(modeOf(*keys), 0700u);
}

TEST_F(FilesTest, ScriptsAreFoundByNameOnly) {
  EXPECT_EQ(Files::scriptPath("no-such-script"), std::nullopt);
  // A name with path parts is refused, so a lookup cannot leave the script folder.
  EXPECT_EQ(Files::scriptPath("../etc/passwd"), std::nullopt);
}

}  // namespace
}  // namespace oblanto
