#include <gtest/gtest.h>

#include <map>

#include "content/model/download_list.h"
#include "content/model/object_key_path.h"

namespace oblanto {
namespace {

using std::chrono::seconds;

TEST(ObjectKeyPath, OnlyKeysInsideTheGroupFolderBecomePaths) {
  struct Case {
    std::string key;
    std::optional<std::string> relative;
    bool isFolder = false;
  };
  for (const auto& c : std::vector<Case>{
           {"grp/a.xml", "a.xml"},
           {"grp/media/x y/ü.mp4", "media/x y/ü.mp4"},
           {"grp/media/", "media", true},
           {"grp/grp/a", "grp/a"},  // the prefix goes only once
           {"grp/../../etc/passwd", std::nullopt},
           {"grp/a/../../b", std::nullopt},
           {"grp/./a", std::nullopt},
           {"grp//a", std::nullopt},
           {"grp/", std::nullopt},
           {"other/a", std::nullopt},
           {"gr", std::nullopt},
           {std::string("grp/a\0b", 7), std::nullopt},
       }) {
    auto path = objectKeyPath(c.key, "grp/");
    ASSERT_EQ(path.has_value(), c.relative.has_value()) << c.key;
    if (path) {
      EXPECT_EQ(path->relative, std::filesystem::path(*c.relative)) << c.key;
      EXPECT_EQ(path->isFolder, c.isFolder) << c.key;
    }
  }
  EXPECT_TRUE(isSafeFolderName("G-17_a.b"));
  for (const char* bad : {"", ".", "..", "a/b", "/abs"}) EXPECT_FALSE(isSafeFolderName(bad)) << bad;
}

// The decisions of one cycle over a fake file system.
class DownloadPlanTest : public ::testing::Test {
 protected:
  TimePoint t0 = TimePoint(seconds(1'700'000'000));
  std::map<std::string, LocalFileInfo> files;

  S3Object object(const std::string& key, std::int64_t size, TimePoint modified) {
    return S3Object{key, size, "\"etag\"", modified};
  }
  void local(const std::string& path, std::int64_t size, TimePoint modified) {
    files[path] = LocalFileInfo{true, false, modified, size, std::nullopt};
  }
  DownloadPlan plan(std::vector<S3Object> listing, bool force = false) {
    DownloadPlanInput input;
    input.listing = std::move(listing);
    for (const auto& [path, info] : files)
      if (!info.isFolder) input.localFiles.emplace_back(path);
    input.syncRoot = "/s/G";
    input.liveRoot = "/l/G";
    input.folder = "grp/";
    input.force = force;
    return createDownloadPlan(input, [this](const std::filesystem::path& p) {
      auto found = files.find(p.string());
      return found == files.end() ? LocalFileInfo{} : found->second;
    });
  }
  static std::vector<std::string> keys(const DownloadPlan& p) {
    std::vector<std::string> out;
    for (const auto& o : p.toFetch) out.push_back(*o.object.key);
    return out;
  }
};

TEST_F(DownloadPlanTest, FetchesWhatIsNewOrDiffersAndDeletesWhatIsGone) {
  local("/l/G/same.xml", 10, t0);
  local("/l/G/older.jpg", 10, t0 - seconds(1));
  local("/l/G/resized.jpg", 11, t0);
  local("/l/G/gone.jpg", 5, t0);
  local("/s/G/gone-too.part", 5, t0);
  local("/s/G/synced.mp4", 20, t0);  // fetched earlier, not yet published
  local("/l/G/synced.mp4", 1, t0);   // only the sync copy counts
  auto p = plan({object("grp/same.xml", 10, t0), object("grp/older.jpg", 10, t0), object("grp/resized.jpg", 10, t0),
                 object("grp/new/deep.png", 7, t0), object("grp/synced.mp4", 20, t0)});
  EXPECT_EQ(keys(p), (std::vector<std::string>{"grp/older.jpg", "grp/resized.jpg", "grp/new/deep.png"}));
  EXPECT_EQ(p.groupBytes, 57);
  EXPECT_EQ(p.fetchBytes, 27);
  std::vector<std::string> deleted;
  for (const auto& d : p.toDelete) deleted.push_back(d.string());
  std::sort(deleted.begin(), deleted.end());
  EXPECT_EQ(deleted, (std::vector<std::string>{"/l/G/gone.jpg", "/s/G/gone-too.part"}));
}

// Dates in a listing have whole seconds: an object replaced within the second its copy was fetched
// in, by one of the same size, differs only in its ETag. A copy that kept none (fetched by an
// earlier player, or on a file system without extended attributes) is compared by date and size.
TEST_F(DownloadPlanTest, AKeptETagThatDiffersFetchesTheObjectAgain) {
  local("/l/G/same.jpg", 10, t0);
  files["/l/G/same.jpg"].eTag = "\"etag\"";
  local("/l/G/replaced.jpg", 10, t0);
  files["/l/G/replaced.jpg"].eTag = "\"before\"";
  local("/l/G/unknown.jpg", 10, t0);
  auto p =
      plan({object("grp/same.jpg", 10, t0), object("grp/replaced.jpg", 10, t0), object("grp/unknown.jpg", 10, t0)});
  EXPECT_EQ(keys(p), (std::vector<std::string>{"grp/replaced.jpg"}));
}

TEST_F(DownloadPlanTest, ForceRefetchesKeysEndingInXmlOnly) {
  local("/l/G/a.xml", 1, t0);
  local("/l/G/b.XML", 1, t0);
  local("/l/G/xml.txt", 1, t0);
  auto p = plan({object("grp/a.xml", 1, t0), object("grp/b.XML", 1, t0), object("grp/xml.txt", 1, t0)}, true);
  EXPECT_EQ(keys(p), (std::vector<std::string>{"grp/a.xml"}));
}

TEST_F(DownloadPlanTest, EmptyListingDeletesEverything) {
  local("/l/G/a", 1, t0);
  local("/s/G/b", 1, t0);
  auto p = plan({});
  EXPECT_TRUE(p.toFetch.empty());
  EXPECT_EQ(p.toDelete.size(), 2u);
  EXPECT_EQ(p.groupBytes, 0);
}

TEST_F(DownloadPlanTest, IncompleteAndUnsafeObjects) {
  local("/l/G/nodate", 1, t0);
  S3Object noDate{"grp/nodate", 1, "\"e\"", std::nullopt};
  auto p = plan({noDate, object("grp/../escape", 3, t0), object("grp/dir/", 0, t0), object("grp/", 0, t0)});
  // Kept although it cannot be compared, never fetched, counted nowhere.
  EXPECT_TRUE(p.toDelete.empty());
  EXPECT_TRUE(keys(p).empty());  // a folder marker has nothing to fetch
  EXPECT_EQ(p.refusedKeys, (std::vector<std::string>{"grp/../escape"}));  // the group's own marker is none
  EXPECT_EQ(p.groupBytes, 0);
}

}  // namespace
}  // namespace oblanto
