/*
 * Checks how the playlist controller turns media files into elements and chooses what plays: the
 * split into normal and repeating elements, daily play windows with a fallback, the mixing in of
 * repeats, and preview paths. The tests fill a controller through addMediaFiles with files from
 * the local helper, then read its lists directly or through currentElement and nextElement. Times
 * are Berlin local times and the index picker is a fixed function, so the expected orders are
 * exact.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "content/model/media_file_data_type.h"
#include "playback/model/component_playlist_controller.h"
#include "schedule_test_support.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using testing::berlin;
using testing::localTime;

// The uuid, the file name and the original name differ for the same file, so a check can tell
// which of them an element took.
std::shared_ptr<MediaFileType> file(const std::string& name, MediaTypeEnum type,
                                             long long importance = 0, long long everyxtimes = 0,
                                             std::string playFrom = "", std::string playTo = "",
                                             std::string validTo = "") {
  auto f = std::make_shared<MediaFileType>();
  f->id = name;
  f->fileData = std::make_shared<MediaFileDataType>();
  f->fileData->uuid = "uuid-" + name;
  f->fileData->filename = name;
  f->fileData->originalname = "Original " + name;
  f->fileData->mediatype = type;
  f->fileData->importance = importance;
  f->fileData->everyxtimes = everyxtimes;
  f->fileData->playFrom = std::move(playFrom);
  f->fileData->playTo = std::move(playTo);
  f->fileData->validTo = std::move(validTo);
  f->fileData->category = "cat";
  return f;
}

TEST(ComponentPlaylistController, AddMediaFilesSortsIntoNormalAndRepeating) {
  ComponentPlaylistController c("/media", 8.0);
  // A file without data lands in neither list: four go in, two normal and one repeating come out.
  auto noData = std::make_shared<MediaFileType>();
  c.addMediaFiles({file("a.jpg", MediaTypeEnum::IMAGE, 3), file("b.mp4", MediaTypeEnum::VIDEO),
                   file("c.jpg", MediaTypeEnum::IMAGE, 0, 1), noData},
                  [](const std::filesystem::path& p) -> std::optional<double> {
                    // The lookup is asked with the media folder and file name joined. The video
                    // takes its 42.5 s from here, while the image ends up with the 8 s given to
                    // the controller.
                    if (p == "/media/b.mp4") return 42.5;
                    return std::nullopt;
                  });
  ASSERT_EQ(c.normalElements.size(), 2U);
  ASSERT_EQ(c.repeatingElements.size(), 1U);
  EXPECT_EQ(c.normalElements[0]->frequency, 3);
  EXPECT_EQ(c.normalElements[0]->title, "Original a.jpg");
  EXPECT_DOUBLE_EQ(c.normalElements[0]->duration, 8.0);
  EXPECT_DOUBLE_EQ(c.normalElements[1]->duration, 42.5);
  // An importance of 0 still counts as one play.
  EXPECT_EQ(c.normalElements[1]->frequency, 1);
  EXPECT_EQ(c.repeatingElements[0]->frequency, 2);  // at least every second element
  EXPECT_TRUE(c.normalElements[0]->local);
  EXPECT_EQ(c.normalElements[0]->source, DynamicMediaSource::folder);
}

TEST(ComponentPlaylistController, PlayWindowsAndFallback) {
  ComponentPlaylistController c("/media", 5.0);
  // The night window ends before it starts, so it runs across midnight: 23:00 and 05:59 the next
  // day both fall into it. The third file has no window, only an end of validity.
  c.addMediaFiles({file("day.jpg", MediaTypeEnum::IMAGE, 0, 0, "08:00:00.000", "18:00:00.000"),
                   file("night.jpg", MediaTypeEnum::IMAGE, 0, 0, "22:00:00.000", "06:00:00.000"),
                   file("old.jpg", MediaTypeEnum::IMAGE, 0, 0, "", "", "2026-12-01T00:00:00.000")});
  auto fallback = std::make_shared<ComponentPlaylistElement>();
  fallback->title = "fallback";
  c.fallbackElements = {fallback};
  auto titles = [&](const char* when) {
    std::string out;
    for (const auto& e : c.currentElement(localTime(when), berlin())) out += e->title + ";";
    return out;
  };
  EXPECT_EQ(titles("2026-12-16 12:00"), "Original day.jpg;");
  EXPECT_EQ(titles("2026-12-16 23:00"), "Original night.jpg;");
  EXPECT_EQ(titles("2026-12-17 05:59"), "Original night.jpg;");
  // 20:00 lies between the two windows and the old file has expired, so nothing but the fallback
  // is left.
  EXPECT_EQ(titles("2026-12-16 20:00"), "fallback;");
  // One day before its end the old file still plays at any hour, and the fallback stays out.
  EXPECT_EQ(titles("2026-11-30 20:00"), "Original old.jpg;");
  c.mergeFallback = true;
  // With mergeFallback set, currentElement no longer steps in with the fallback, and the same
  // moment gives an empty list.
  EXPECT_EQ(titles("2026-12-16 20:00"), "");
}

TEST(ComponentPlaylistController, NextElementInsertsRepeatsAndAvoidsTheLastElement) {
  ComponentPlaylistController c("/media", 5.0);
  c.addMediaFiles({file("1", MediaTypeEnum::IMAGE), file("2", MediaTypeEnum::IMAGE),
                   file("3", MediaTypeEnum::IMAGE), file("4", MediaTypeEnum::IMAGE),
                   file("r", MediaTypeEnum::IMAGE, 0, 2)});
  const TimePoint now = localTime("2026-12-16 12:00");
  auto identity = [](std::size_t n) { return n - 1; };  // keeps the order, appends the remaining
  auto list = c.nextElement(now, berlin(), identity);
  std::string order;
  for (const auto& e : list) order += e->file->id;
  // An everyxtimes of 2 puts the repeating file after every second normal one. It comes twice
  // among four, which makes six entries.
  EXPECT_EQ(order, "12r34r");
  EXPECT_EQ(c.lastListLenght, 6U);
  // The same picker would put this element first again; marking it as the last one played must
  // move another to the front without changing the length.
  c.lastElement = list.front();
  list = c.nextElement(now, berlin(), identity);
  EXPECT_NE(list.front(), c.lastElement);
  EXPECT_EQ(list.size(), 6U);
}

TEST(ComponentPlaylistElement, PreviewPath) {
  testing::TempDir media;
  ComponentPlaylistController c(media.path(), 5.0);
  c.addMediaFiles({file("a.jpg", MediaTypeEnum::IMAGE), file("b.jpg", MediaTypeEnum::IMAGE)});
  // Only the first file gets a preview, which is found by uuid and not by file name. The second
  // falls back to the media file itself.
  std::ofstream(media.path() / "uuid-a.jpg.original.preview") << "x";
  EXPECT_EQ(c.normalElements[0]->previewPath(media.path()), media.path() / "uuid-a.jpg.original.preview");
  EXPECT_EQ(c.normalElements[1]->previewPath(media.path()), media.path() / "b.jpg");
  ComponentPlaylistElement web;
  // An element from a URL has no path in the media folder to offer.
  web.source = DynamicMediaSource::url;
  EXPECT_FALSE(web.previewPath(media.path()));
}

}  // namespace
}  // namespace oblanto
