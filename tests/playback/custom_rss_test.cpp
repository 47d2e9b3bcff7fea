/*
 * Checks the RSS decoder and the step from decoded items to playlist elements. The helpers feed
 * and onlyItem wrap a fragment in the rss and channel tags, so each test spells out just the
 * fields it is about. The decoder tests cover spelling, trimming, fields that cannot be read, and
 * what makes an item or a whole document fail. The last test hands decoded feeds to loadMediaFiles
 * of the playlist controller and reads the elements it built.
 */
#include <gtest/gtest.h>

#include "content/model/media_file_data_type.h"
#include "playback/model/component_playlist_controller.h"
#include "playback/model/custom_rss.h"

namespace oblanto {
namespace {

// A failed decode is reported but does not end the test, since a helper that returns a value
// cannot use ASSERT; the caller goes on with an empty feed.
CustomRSS feed(const std::string& channel) {
  auto decoded = CustomRSS::decodeDocument("<rss version=\"2.0\"><channel>" + channel + "</channel></rss>");
  EXPECT_TRUE(decoded.ok()) << decoded.description();
  return decoded.ok() ? decoded.value() : CustomRSS{};
}

// Falls back to an empty item in the same way, so front() is not called on a missing or empty
// list.
CustomRSSItem onlyItem(const std::string& item) {
  const CustomRSS rss = feed("<item>" + item + "</item>");
  EXPECT_TRUE(rss.item && rss.item->size() == 1U);
  return rss.item && !rss.item->empty() ? rss.item->front() : CustomRSSItem{};
}

TEST(CustomRSS, ChannelFieldsKeepTheirWireSpelling) {
  // Both spellings of the editor and build date are present with different values; only the ones
  // the decoder knows, lastBildDate and manageingEdior, may end up in the fields.
  const CustomRSS rss = feed(
      "<title> News </title><author>A</author><link>http://x</link><description>D</description>"
      "<language>de</language><pubDate>Mon, 01 Jan 2024 10:00:00 GMT</pubDate><lastBildDate>86400</lastBildDate>"
      "<docs>d</docs><generator>g</generator><manageingEdior>m</manageingEdior><webMaster>w</webMaster>"
      "<managingEditor>not read</managingEditor><lastBuildDate>1</lastBuildDate>");
  EXPECT_EQ(rss.version, "2.0");
  EXPECT_EQ(rss.title, "News");  // blanks trimmed
  EXPECT_EQ(rss.pubDate, "Mon, 01 Jan 2024 10:00:00 GMT");
  ASSERT_TRUE(rss.lastBildDate);
  // The number counts seconds since the epoch, here exactly one day.
  EXPECT_EQ(rss.lastBildDate->time_since_epoch(), std::chrono::seconds(86400));
  EXPECT_EQ(rss.manageingEdior, "m");
  EXPECT_EQ(rss.webMaster, "w");
  // Without any item the list is unset, not empty.
  EXPECT_FALSE(rss.item);
  // A written-out date is not read as a number: the field stays unset, yet the document decodes.
  EXPECT_FALSE(feed("<lastBildDate>Mon, 01 Jan 2024 10:00:00 GMT</lastBildDate>").lastBildDate);
}

TEST(CustomRSS, ItemFieldsDecodeTolerantly) {
  // Covers the loose forms accepted: blanks and line breaks around text, "YES" for true, a plus
  // sign before a number, and repeated categories gathered in order.
  const CustomRSSItem item = onlyItem(
      "<title>T</title><description>\n  Desc \n</description><author>Au</author><link>L</link>"
      "<guid isPermaLink=\"YES\">g-1</guid><category>a</category><category>b</category><category>c</category>"
      "<pubDate>today</pubDate><duration>7.5</duration>"
      "<enclosure url=\"http://h/a.jpg\" lenght=\"+12\" type=\"image/jpeg\"/>");
  EXPECT_EQ(item.title, "T");
  EXPECT_EQ(item.description, "Desc");
  EXPECT_EQ(item.guid, "g-1");
  EXPECT_EQ(item.isPermaLink, true);
  EXPECT_EQ(item.category, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(item.duration, 7.5);
  ASSERT_TRUE(item.enclosure);
  EXPECT_EQ(item.enclosure->url, "http://h/a.jpg");
  EXPECT_EQ(item.enclosure->lenght, 12);
  EXPECT_EQ(item.enclosure->type, "image/jpeg");

  // A value that cannot be read leaves only its own field unset; the guid text beside the bad
  // attribute is kept.
  const CustomRSSItem odd = onlyItem("<guid isPermaLink=\"perhaps\">g-2</guid><duration>1:30</duration>");
  EXPECT_EQ(odd.guid, "g-2");
  EXPECT_FALSE(odd.isPermaLink);
  EXPECT_FALSE(odd.duration);  // minutes and seconds are no number: the fill seconds apply
}

TEST(CustomRSS, EnclosureLengthRules) {
  struct Case {
    const char* enclosure;
    std::optional<std::int64_t> lenght;
  };
  // A missing length gives 0, while one that is present but unreadable gives no value. The
  // 20-digit number is above the 64-bit limit of about 9.2 * 10^18 and so counts as unreadable. A
  // child element works like the attribute, with its blanks trimmed.
  const Case cases[] = {
      {"<enclosure url='u' length='99'/>", 0},          // the standard key is not read: missing counts 0
      {"<enclosure url='u' lenght='+12'/>", 12},
      {"<enclosure url='u' lenght='-7'/>", -7},
      {"<enclosure url='u' lenght='12ab'/>", std::nullopt},
      {"<enclosure url='u' lenght=''/>", std::nullopt},
      {"<enclosure url='u'><lenght> 42 </lenght></enclosure>", 42},
      {"<enclosure url='u' lenght='99999999999999999999'/>", std::nullopt},
  };
  for (const Case& c : cases) {
    const CustomRSSItem item = onlyItem(c.enclosure);
    ASSERT_TRUE(item.enclosure) << c.enclosure;
    EXPECT_EQ(item.enclosure->lenght, c.lenght) << c.enclosure;
  }
  // An enclosure that holds nothing is dropped; the title keeps the item itself from being empty.
  EXPECT_FALSE(onlyItem("<title>t</title><enclosure/>").enclosure);
}

TEST(CustomRSS, BrokenDocumentsAndItems) {
  EXPECT_FALSE(CustomRSS::decodeDocument("<html><body><p>not a feed<br></body></html>").ok());
  EXPECT_FALSE(CustomRSS::decodeDocument("").ok());
  EXPECT_FALSE(CustomRSS::decodeDocument("<rss/>").ok());  // a root that holds nothing

  // A root with some child is enough to decode: the version is kept and the items stay unset.
  const auto noChannel = CustomRSS::decodeDocument("<rss version='2.0'><other/></rss>");
  ASSERT_TRUE(noChannel.ok());
  EXPECT_EQ(noChannel.value().version, "2.0");
  EXPECT_FALSE(noChannel.value().item);

  // An item that cannot be read is left out; the others play.
  const CustomRSS rss = feed("<item><title>one</title></item><item/><item><title>three</title></item>");
  ASSERT_TRUE(rss.item);
  // The empty item leaves no gap, so the third one moves up to index 1.
  ASSERT_EQ(rss.item->size(), 2U);
  EXPECT_EQ(rss.item->at(0).title, "one");
  EXPECT_EQ(rss.item->at(1).title, "three");
}

TEST(CustomRSS, ItemsBecomeFeedElements) {
  // The part of the type before the slash decides the media type: "pdf/whatever" becomes PDF,
  // while "application/pdf" becomes NONE.
  const CustomRSS rss = feed(
      "<item><title>Pic</title><author>me</author><duration>3</duration>"
      "<enclosure url='http://h/p.png' type='image/png'/></item>"
      "<item><title>Clip</title><enclosure url='http://h/c.mp4' type='video/mp4'/></item>"
      "<item><title>Doc</title><enclosure url='http://h/d.pdf' type='pdf/whatever'/></item>"
      "<item><title>Odd</title><enclosure url='http://h/x' type='application/pdf'/></item>"
      "<item><link>only a link</link></item>");
  ComponentPlaylistController c("/media", 5.0);
  c.loadMediaFiles(rss);
  // Even the item without an enclosure becomes an element.
  ASSERT_EQ(c.normalElements.size(), 5U);
  const auto& pic = *c.normalElements[0];
  EXPECT_EQ(pic.title, "Pic");
  EXPECT_EQ(pic.author, "me");
  // A field missing from the item becomes empty text.
  EXPECT_EQ(pic.description, "");
  EXPECT_EQ(pic.duration, 3.0);
  EXPECT_EQ(pic.source, DynamicMediaSource::url);
  EXPECT_FALSE(pic.local);
  ASSERT_TRUE(pic.file && pic.file->fileData);
  EXPECT_EQ(pic.file->id, "Pic");
  EXPECT_EQ(pic.file->fileData->filename, "http://h/p.png");
  EXPECT_EQ(pic.file->fileData->originalname, "Pic");
  EXPECT_EQ(pic.file->fileData->mediatype, MediaTypeEnum::IMAGE);
  // The clip names no duration, so the 5 s of the controller apply.
  EXPECT_EQ(c.normalElements[1]->duration, 5.0);
  EXPECT_EQ(c.normalElements[1]->file->fileData->mediatype, MediaTypeEnum::VIDEO);
  EXPECT_EQ(c.normalElements[2]->file->fileData->mediatype, MediaTypeEnum::PDF);
  EXPECT_EQ(c.normalElements[3]->file->fileData->mediatype, MediaTypeEnum::NONE);
  EXPECT_EQ(c.normalElements[4]->file->fileData->filename, "");
  EXPECT_EQ(c.normalElements[4]->link, "only a link");

  ComponentPlaylistController none("/media", 5.0);
  none.loadMediaFiles(feed("<title>empty</title>"));
  EXPECT_TRUE(none.normalElements.empty());
}

}  // namespace
}  // namespace oblanto
