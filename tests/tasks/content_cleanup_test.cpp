/*
 * Runs the content cleanup on real folders below a temporary one and checks what is left on disk.
 * The fixture lays out three content groups in both the live and the sync folder, next to root
 * entries that are to be kept and others that are to go. The tests then pass in a list of groups,
 * an empty list or no list at all, which are three different cases, and compare folder names,
 * reload calls, log lines or the stored display groups.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/log_lines.h"
#include "support/temp_dir.h"
#include "tasks/content_cleanup.h"
#include "tasks/hb_task_handler.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;

// The tree is built anew for each test, so a test may delete from it freely. The settings folder
// is named in folders_ but not created; the display group test makes it itself.
class ContentCleanupTest : public ::testing::Test {
 protected:
  ContentCleanupTest() : handler_(nullptr, clock_) {
    root_ = dir_.path() / "data";
    folders_ = {root_, root_ / "sync", root_ / "live", root_ / "settings"};
    for (const char* group : {"A", "B", "C"}) {
      fs::create_directories(folders_.live / group / "media");
      fs::create_directories(folders_.sync / group);
    }
    touch(folders_.live / ".DS_Store");
    for (const char* kept : {"tmpFiles", "playLogs", "Settings", "keys", "external", "VPN"}) fs::create_directories(root_ / kept);
    touch(root_ / "old-logs.zip");
    fs::create_directories(root_ / "stray-folder");
  }
  // The parent folder must exist, as an ofstream creates none. The temporary stream closes at the
  // end of the statement, so the byte is on disk before the next step.
  static void touch(const fs::path& p) { std::ofstream(p) << "x"; }
  // Direct entries only, files and folders alike. The set makes comparisons independent of the
  // order in which the directory is read, which is unspecified.
  std::set<std::string> names(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
  }

  // Declared first and so destroyed last: the folders outlive the other members.
  testing::TempDir dir_;
  fs::path root_;
  ContentCleanup::Folders folders_;
  // Must stand before handler_, whose constructor takes it, since members are built in the order
  // of their declaration.
  ManualClock clock_;
  HBTaskHandler handler_;
};

TEST_F(ContentCleanupTest, GroupsNoLongerAssignedAreDeletedAndPlaybackReloadsOnce) {
  ContentCleanup cleanup(folders_);
  int reloads = 0;
  cleanup.cleanContentRootDirectoryAndSubdirectories(std::vector<std::string>{"A", "B"}, handler_, true,
                                                     [&] { ++reloads; });
  EXPECT_EQ(names(folders_.live), (std::set<std::string>{"A", "B"}));  // C and the hidden file went
  EXPECT_EQ(names(folders_.sync), (std::set<std::string>{"A", "B"}));
  // Entries went from both the live and the sync folder, yet playback is told once for the whole
  // run.
  EXPECT_EQ(reloads, 1);
  // The same list again finds nothing left to delete, so the count must stay at 1.
  cleanup.cleanContentRootDirectoryAndSubdirectories(std::vector<std::string>{"A", "B"}, handler_, true,
                                                     [&] { ++reloads; });
  EXPECT_EQ(reloads, 1);
  EXPECT_TRUE(fs::exists(root_ / "old-logs.zip"));  // the root is cleaned only for an empty list
}

TEST_F(ContentCleanupTest, AnEmptyListClearsContentAndTheRootDownToTheKeptFolders) {
  // What the running player keeps beside its folders: its instance lock, the web engine's storage,
  // and the proxy of its own requests when there is no key folder for it.
  touch(root_ / "oblanto.lock");
  fs::create_directories(root_ / "web" / "web");
  touch(root_ / "web" / "web" / "Cookies");
  touch(root_ / "proxy.json");
  ContentCleanup cleanup(folders_);
  // The reload callback may be empty even when content is deleted.
  cleanup.cleanContentRootDirectoryAndSubdirectories(std::vector<std::string>{}, handler_, true, nullptr);
  EXPECT_TRUE(names(folders_.live).empty());
  EXPECT_TRUE(names(folders_.sync).empty());
  // old-logs.zip and stray-folder are the two entries of the root missing here; the live and sync
  // folders stay, emptied.
  EXPECT_EQ(names(root_), (std::set<std::string>{"live", "sync", "tmpFiles", "playLogs", "Settings", "keys", "external",
                                                 "VPN", "oblanto.lock", "web", "proxy.json"}));
  EXPECT_TRUE(fs::exists(root_ / "web" / "web" / "Cookies"));
}

TEST_F(ContentCleanupTest, NothingIsDeletedWithoutAListOrForAPlayerNeverRegistered) {
  ContentCleanup cleanup(folders_);
  cleanup.cleanContentRootDirectoryAndSubdirectories(std::nullopt, handler_, true, nullptr);
  // Four entries: the groups A, B and C and the hidden file, so not even that one is removed.
  EXPECT_EQ(names(folders_.live).size(), 4u);
  // An empty list with false for the third argument: the same list with true clears the groups in
  // the test above.
  cleanup.cleanContentRootDirectoryAndSubdirectories(std::vector<std::string>{}, handler_, false, nullptr);
  EXPECT_EQ(names(folders_.live).size(), 4u);
  EXPECT_FALSE(fs::exists(root_ / "old-logs.zip"));  // the root is still cleaned
  EXPECT_TRUE(fs::exists(root_ / "keys"));
}

// A server that sends no content groups does so at every heartbeat: one error line until it sends some.
TEST_F(ContentCleanupTest, AMissingListIsLoggedOncePerChangeNotAtEveryHeartbeat) {
  ContentCleanup cleanup(folders_);
  testing::LogLines log;
  const std::string line = "Could not read a contentgroups array from the cloud.";
  for (int heartbeat = 0; heartbeat < 3; ++heartbeat)
    cleanup.cleanContentRootDirectoryAndSubdirectories(std::nullopt, handler_, true, nullptr);
  // Three calls without a list, one line.
  EXPECT_EQ(log.count(line), 1);
  // A list in between ends the run of missing ones, so the next missing list is logged again and
  // the count goes from 1 to 2.
  cleanup.cleanContentRootDirectoryAndSubdirectories(std::vector<std::string>{"A", "B", "C"}, handler_, true, nullptr);
  cleanup.cleanContentRootDirectoryAndSubdirectories(std::nullopt, handler_, true, nullptr);
  EXPECT_EQ(log.count(line), 2);
}

// The stored list is compared with the answer; a missing or unusable file holds none.
TEST_F(ContentCleanupTest, DisplayGroupsAreWrittenOnlyWhenTheyChange) {
  using Groups = std::optional<std::vector<std::string>>;
  struct Case {
    const char* name;
    std::optional<std::string> file;  // none: missing
    // None stands for an answer without a list, which must leave the file alone; an empty list is
    // a real answer and replaces stored groups.
    Groups answer;
    // Both the expected return value and whether the file may change.
    bool written;
  } cases[] = {
      {"missing, no groups", std::nullopt, std::vector<std::string>{}, false},
      {"missing, groups", std::nullopt, std::vector<std::string>{"x"}, true},
      {"the same groups", R"(["x", "y"])", std::vector<std::string>{"x", "y"}, false},
      {"another order", R"(["y", "x"])", std::vector<std::string>{"x", "y"}, true},
      {"no longer any", R"(["x"])", std::vector<std::string>{}, true},
      {"no list, no groups", R"({"x": 1})", std::vector<std::string>{}, false},
      {"no list, groups", R"({"x": 1})", std::vector<std::string>{"x"}, true},
      {"not JSON, no groups", "[\"x\"", std::vector<std::string>{}, false},
      {"no answer", R"(["x"])", std::nullopt, false},
  };
  const fs::path file = folders_.settings / "adscheduler" / "displaygroups.json";
  auto stored = [&]() -> std::optional<std::string> {
    if (!fs::exists(file)) return std::nullopt;
    std::ifstream in(file);
    return std::string{std::istreambuf_iterator<char>(in), {}};
  };
  // One object serves all cases, so each result has to come from the file as the case left it, not
  // from the answer before.
  ContentCleanup cleanup(folders_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes away what the case before wrote, so that a case without a file really starts with
    // none.
    fs::remove_all(folders_.settings);
    fs::create_directories(file.parent_path());
    if (c.file) std::ofstream(file) << *c.file;
    EXPECT_EQ(cleanup.readDisplayGroup(c.answer), c.written);
    if (c.written) {
      // Ends the test here if nothing was written, as the next line reads the value.
      ASSERT_TRUE(stored());
      // Compared as parsed JSON, so spacing in the file does not matter, but the order of the
      // groups does.
      EXPECT_EQ(nlohmann::json::parse(*stored()), nlohmann::json(*c.answer));
    } else {
      // The text must be unchanged to the byte, even when it is not valid JSON, and a missing file
      // must still be missing.
      EXPECT_EQ(stored(), c.file);
    }
  }
  // A file where the folder belongs gives way to the folder.
  fs::remove_all(folders_.settings);
  fs::create_directories(folders_.settings);
  touch(folders_.settings / "adscheduler");
  // The write can succeed only once the plain file has been replaced by a folder, because
  // displaygroups.json lies inside it.
  EXPECT_TRUE(cleanup.readDisplayGroup(std::vector<std::string>{"x"}));
  EXPECT_EQ(nlohmann::json::parse(*stored()), nlohmann::json::array({"x"}));
}

}  // namespace
}  // namespace oblanto
