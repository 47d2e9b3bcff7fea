/*
 * Checks how a remote playlist is read from JSON into lists of items, which elements it gives for
 * a weekday, and how it is written back. Reading brings schedules into one form: times in seconds
 * and weekdays from 1 for Sunday to 7 for Saturday. Selection then works on the weekday number and
 * the ready flag of the items. A value of the wrong type either gets a substitute or ends in a
 * RemotePlaylistError, depending on the member.
 */
#include "ads/model/remote_playlist.h"

#include <gtest/gtest.h>

#include "base/model/date_formatter.h"
#include "support/log_lines.h"

namespace oblanto {
namespace {

using nlohmann::json;

// Date texts are read and validFrom and validTo are written in this zone, UTC+1 on the March dates
// used here, so they show one hour more than the UTC time of the same number.
const TimeZone kPlaylistZone = *TimeZone::named("Europe/Berlin");

std::shared_ptr<RemotePlaylist> readPlaylist(const std::string& text) {
  return RemotePlaylist::parse(text, kPlaylistZone);
}

// The titles of the elements, in order.
std::vector<std::string> elementTitles(const std::vector<ComponentPlaylistElementPtr>& elements) {
  std::vector<std::string> out;
  for (const auto& e : elements) out.push_back(e->title);
  return out;
}

// A ready item named `name` with the schedule given as JSON text.
std::string readyItem(const std::string& name, const std::string& schedule = "", const std::string& more = "") {
  // The name also serves as the id. schedule must be complete JSON, and more is appended as it
  // stands before the closing brace, so it has to begin with a comma.
  std::string s = R"({"name":")" + name + R"(","id":")" + name + R"(","ready":true,"download":false,"duration":10)";
  if (!schedule.empty()) s += R"(,"schedule":)" + schedule;
  return s + more + "}";
}

TEST(RemotePlaylist, ADocumentOfListsGivesTheElementsOfTheDay) {
  struct Case {
    const char* name;
    std::string document;
    long long weekday;  // 1 Sunday ... 7 Saturday
    std::vector<std::string> main;
    std::vector<std::string> fallback;
  };
  const std::string mondays = R"({"weekday":[2]})";
  const std::vector<Case> cases = {
      {"two lists in order",
       R"({"playlists":[{"items":[)" + readyItem("a") + "," + readyItem("b") + R"(]},{"items":[)" + readyItem("c") +
           "]}]}",
       3,
       {"a", "b", "c"},
       {}},
      {"a list for Mondays on a Monday",
       R"({"playlists":[{"schedule":)" + mondays + R"(,"items":[)" + readyItem("a") + "]}]}",
       2,
       {"a"},
       {}},
      {"a list for Mondays on a Tuesday",
       R"({"playlists":[{"schedule":)" + mondays + R"(,"items":[)" + readyItem("a") + "]}]}",
       3,
       {},
       {}},
      {"an item for Mondays in an open list",
       R"({"playlists":[{"items":[)" + readyItem("a", mondays) + "," + readyItem("b") + "]}]}",
       4,
       {"b"},
       {}},
      {"weekday names in any case",
       R"({"playlists":[{"items":[)" + readyItem("a", R"({"weekdayNames":["TUESDAY","noday"]})") + "]}]}",
       3,
       {"a"},
       {}},
      {"a weekday shifted by the conversion",
       R"({"playlists":[{"items":[)" + readyItem("a", R"({"weekday":[1],"weekdayNumberConversion":1})") + "]}]}",
       2,
       {"a"},
       {}},
      {"items not ready stay out",
       R"({"playlists":[{"items":[{"name":"x","ready":false,"download":true}, )" + readyItem("a") + "]}]}",
       1,
       {"a"},
       {}},
      {"fallback lists apart",
       R"({"playlists":[{"items":[)" + readyItem("a") + R"(]}],"fallbackPlaylists":[{"items":[)" + readyItem("f") +
           "]}]}",
       1,
       {"a"},
       {"f"}},
      {"fallback lists merged",
       R"({"mergeFallback":true,"playlists":[{"items":[)" + readyItem("a") + R"(]}],"fallbackPlaylists":[{"items":[)" +
           readyItem("f") + "]}]}",
       1,
       {"a", "f"},
       {}},
      {"fallback lists in snake case", R"({"fallback_playlists":[{"items":[)" + readyItem("f") + "]}]}", 1, {}, {"f"}},
      {"an item without a name is named by its address",
       R"({"playlists":[{"items":[{"url":"/x/y.png","ready":true,"download":false,"duration":3}]}]})",
       1,
       {"/x/y.png"},
       {}},
      {"an item of neither name nor address",
       R"({"playlists":[{"items":[{"ready":true,"download":false}]}]})",
       1,
       {"fillername"},
       {}},
      {"a list without items", R"({"playlists":[{"title":"none"}]})", 1, {}, {}},
  };
  // A schedule on the list or on the item can each keep an element out. With a conversion of 1 the
  // weekday 1 becomes 2, so that item plays on a Monday although 1 alone would mean Sunday.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = readPlaylist(c.document);
    std::vector<ComponentPlaylistElementPtr> main, fallback;
    // playlists may be unset, as the document with nothing but fallback lists leaves it; value_or
    // turns that into a loop over an empty list.
    for (const auto& l : p->playlists.value_or(std::vector<std::shared_ptr<RemoteItemList>>{})) {
      auto e = l->elements(c.weekday);
      main.insert(main.end(), e.begin(), e.end());
    }
    for (const auto& l : p->fallbackPlaylists.value_or(std::vector<std::shared_ptr<RemoteItemList>>{})) {
      // elements() is given only the weekday, so the test applies mergeFallback itself and appends
      // these elements to main or to fallback.
      auto e = l->elements(c.weekday);
      (p->mergeFallback ? main : fallback).insert((p->mergeFallback ? main : fallback).end(), e.begin(), e.end());
    }
    EXPECT_EQ(elementTitles(main), c.main);
    EXPECT_EQ(elementTitles(fallback), c.fallback);
  }
}

TEST(RemotePlaylist, TodaysElementsCarryTheItemsFileAndWindow) {
  // 2025-03-10 is a Monday.
  const TimePoint monday = *DateFormatter("yyyy-MM-dd HH:mm", std::nullopt, kPlaylistZone).parse("2025-03-10 12:00");
  // The text of b holds duration twice, 10 from readyItem and then null. The JSON library keeps
  // the last value, so b counts as an item without a duration.
  auto p = readPlaylist(R"({"playlists":[{"schedule":{"start":1741000000},"items":[)" +
                        readyItem("a", R"({"start":1741100000,"end":1741200000,"weekday":[2]})",
                                  R"(,"type":"video","url":"/apps/a.mp4")") +
                        "," + readyItem("b", "", R"(,"duration":null)") + "]}]}");
  // Selection goes by weekday and not by the window: the window of a closed on 5 March, the day
  // asked for is 10 March, and a is still returned. The window is only carried along in fileData.
  auto [main, fallback] = p->makeRemotePlaylistElements(monday, kPlaylistZone);
  ASSERT_EQ(elementTitles(main), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(fallback.empty());
  const auto& a = *main[0];
  // The item's id is used twice, for the file and as the uuid of its data, and its url becomes the
  // filename.
  EXPECT_EQ(a.file->id, "a");
  EXPECT_EQ(a.file->fileData->uuid, "a");
  EXPECT_EQ(a.file->fileData->filename, "/apps/a.mp4");
  EXPECT_EQ(a.file->fileData->mediatype, MediaTypeEnum::VIDEO);
  // The item's start is later than the list's: it narrows the window; the list has no end.
  EXPECT_EQ(a.file->fileData->validFrom, "2025-03-04T15:53:20.000");
  // 1741200000 is 18:40 UTC on 5 March, written as 19:40 in the playlist's zone.
  EXPECT_EQ(a.file->fileData->validTo, "2025-03-05T19:40:00.000");
  EXPECT_EQ(a.duration, 10);
  EXPECT_EQ(a.source, DynamicMediaSource::app);
  EXPECT_FALSE(a.local);
  EXPECT_EQ(main[1]->duration, 5.0) << "five seconds without a duration";
  EXPECT_EQ(main[1]->file->fileData->validFrom, "2025-03-03T12:06:40.000") << "the list's window";

  // Starts after the first playlist was handled, so the one line counted belongs to the playlist
  // whose single item is not ready.
  testing::LogLines log;
  auto none =
      readPlaylist(R"({"playlists":[{"items":[{"ready":false}]}]})")->makeRemotePlaylistElements(monday, kPlaylistZone);
  EXPECT_TRUE(none.first.empty());
  EXPECT_TRUE(none.second.empty());
  EXPECT_EQ(log.count("resulting playlist has no playable items"), 1);
}

TEST(RemotePlaylist, MembersReadByTheirRules) {
  testing::LogLines log;
  auto p = readPlaylist(R"({"playlists":[{"items":[{"id":"i1","duration":4},{"id":"i2","hash":5,"newFileName":7,
      "download":"yes","downloadURL":3,"url":false,"duration":2,"name":"two"},
      {"id":"i3","hash":"h","newFileName":"","download":false,"downloadURL":"https://x/{{id}}","type":"image"}]}]})");
  EXPECT_EQ(p->preDownloadRequests, std::vector<std::string>{""});
  EXPECT_EQ(p->postDownloadRequests, std::vector<std::string>{""});
  EXPECT_FALSE(p->mergeFallback);
  const auto items = p->allItems();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]->hash, "i1");
  EXPECT_EQ(items[0]->newFileName, "i1");
  // download defaults to true and ready to false, so an item that says nothing about itself is one
  // still to be fetched.
  EXPECT_TRUE(items[0]->download);
  EXPECT_FALSE(items[0]->ready);
  EXPECT_EQ(items[0]->type, MediaTypeEnum::NONE);
  EXPECT_EQ(items[1]->hash, "i2") << "a hash that is no text takes the id";
  EXPECT_EQ(items[1]->newFileName, "i2");
  // The text yes counts as true here, although the same text in ready makes a document unreadable.
  // downloadURL and url are lenient too and replace a wrong type instead of failing.
  EXPECT_TRUE(items[1]->download);
  EXPECT_EQ(items[1]->downloadURL, std::nullopt);
  EXPECT_EQ(items[1]->url, "");
  EXPECT_EQ(items[2]->newFileName, "");
  // A member without a value is left out, not given as null: i3 has no duration, so the key is
  // missing. Its downloadURL is set but is not among the values either.
  EXPECT_EQ(items[2]->templateValues(), (json{{"hash", "h"}, {"id", "i3"}, {"type", "image"}, {"newFileName", ""}}));
  EXPECT_EQ(items[0]->templateValues(),
            (json{{"hash", "i1"}, {"id", "i1"}, {"duration", 4.0}, {"type", "none"}, {"newFileName", "i1"}}));
  // Two items must be fetched without an address, one has no duration.
  EXPECT_EQ(log.count("item is missing important data: Oblanto.RemoteItem"), 3);
  // A snake-case download address is not the member: the conversion upper-cases one letter.
  auto snake = readPlaylist(R"({"playlists":[{"items":[{"id":"s","download_url":"https://x"}]}]})");
  EXPECT_EQ(snake->allItems().at(0)->downloadURL, std::nullopt);
}

// One wrong type in these members makes the whole document unreadable, even deep inside a
// schedule. A null is not a wrong type for duration: it was accepted above and gave five seconds,
// while the text 10 throws here.
TEST(RemotePlaylist, DocumentsThatCannotBeRead) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"not JSON", "{\"playlists\":["},
      {"not an object", "[1,2]"},
      {"a title of a number", R"({"title":1})"},
      {"lists of no list", R"({"playlists":{"items":[]}})"},
      {"a list that is no object", R"({"playlists":[3]})"},
      {"an item of a kind outside the five", R"({"playlists":[{"items":[{"id":"a","type":"exe"}]}]})"},
      {"a name that is no text", R"({"playlists":[{"items":[{"name":5}]}]})"},
      {"a ready flag that is no flag", R"({"playlists":[{"items":[{"ready":"yes"}]}]})"},
      {"a duration that is no number", R"({"playlists":[{"items":[{"duration":"10"}]}]})"},
      {"weekdays that are no numbers", R"({"playlists":[{"schedule":{"weekday":["mon"]}}]})"},
      {"a start that is no number", R"({"playlists":[{"schedule":{"start":"soon"}}]})"},
      {"a daily start that is no text", R"({"playlists":[{"schedule":{"dailyStart":9}}]})"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    EXPECT_THROW(readPlaylist(text), RemotePlaylistError);
  }
}

TEST(RemotePlaylist, SchedulesReadTheirDatesAndWeekdays) {
  testing::LogLines log;
  struct Case {
    const char* name;
    std::string schedule;
    std::optional<double> start, end;
    std::optional<std::string> validFrom, validTo;
    std::vector<long long> weekdays;
    std::vector<std::string> names;
  };
  // 1741600800 is 10:00 UTC and so 11:00 in Berlin, and 10.03.2025 means midnight there,
  // 1741561200, one hour before midnight UTC. A multiplier that is no number leaves the start as
  // given. A date text whose format is missing, broken or does not match leaves the time unset and
  // throws nothing.
  const std::vector<Case> cases = {
      {"milliseconds with their multiplier",
       R"({"start":1741600800000,"multiplier":"0.001"})",
       1741600800.0,
       std::nullopt,
       "2025-03-10T11:00:00.000",
       std::nullopt,
       {},
       {}},
      {"a multiplier that is no number",
       R"({"start":1741600800,"multiplier":"x"})",
       1741600800.0,
       std::nullopt,
       "2025-03-10T11:00:00.000",
       std::nullopt,
       {},
       {}},
      {"a start in the custom format",
       R"({"startString":"10.03.2025","customDateStringFormatter":"dd.MM.yyyy"})",
       1741561200.0,
       std::nullopt,
       "2025-03-10T00:00:00.000",
       std::nullopt,
       {},
       {}},
      {"a start text without a format",
       R"({"startString":"10.03.2025"})",
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {},
       {}},
      {"a start text that does not match",
       R"({"startString":"2025-03-10","customDateStringFormatter":"dd.MM.yyyy"})",
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {},
       {}},
      {"a broken custom format",
       R"({"startString":"10.03.2025","customDateStringFormatter":"qqqq-'"})",
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {},
       {}},
      {"an end text sets the end",
       R"({"endString":"11.03.2025","customDateStringFormatter":"dd.MM.yyyy"})",
       std::nullopt,
       1741647600.0,
       std::nullopt,
       "2025-03-11T00:00:00.000",
       {},
       {}},
      {"weekdays 0 and 8",
       R"({"weekday":[0,8]})",
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {7, 1},
       {"saturday", "sunday"}},
      {"weekdays 1 and 2 shifted by one",
       R"({"weekday":[1,2],"weekdayNumberConversion":1})",
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {2, 3},
       {"monday", "tuesday"}},
      {"weekday 9",
       R"({"weekday":[9,3]})",
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {2, 3},
       {"monday", "tuesday"}},
      {"names over numbers",
       R"({"weekday":[2],"weekdayNames":["Friday","someday"]})",
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {6},
       {"Friday", "someday"}},
      {"an empty list", R"({"weekday":[]})", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, {}},
  };
  // Weekdays are wrapped into 1 to 7, so 0 gives 7, 8 gives 1 and 9 gives 2, and the names follow
  // from the numbers. Names in the document win over its numbers: Friday gives 6 and the 2 beside
  // it is ignored.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = RemoteSchedule::read(json::parse(c.schedule), kPlaylistZone);
    EXPECT_EQ(s.start, c.start);
    EXPECT_EQ(s.end, c.end);
    EXPECT_EQ(s.validFrom, c.validFrom);
    EXPECT_EQ(s.validTo, c.validTo);
    // value_or makes an absent list equal to an empty one, so these two checks do not tell them
    // apart.
    EXPECT_EQ(s.weekdays.value_or(std::vector<long long>{}), c.weekdays);
    EXPECT_EQ(s.weekdayNames.value_or(std::vector<std::string>{}), c.names);
  }
  // One collector covers all the cases. someday is kept among the names but gives no weekday
  // number, and it is reported once.
  EXPECT_EQ(log.count("Invalid Weekday in schedule: someday"), 1);
  EXPECT_EQ(log.count("Invalid Weekday in schedule: 9"), 0) << "9 wraps once, to 2";
}

// The conversions must take effect once, however often a playlist is written and read. The first
// reading multiplies start by 0.001 and shifts weekdays 3 and 4 to 2 and 3; a second round would
// give 1741600.8 and the weekdays 1 and 2.
TEST(RemotePlaylist, TheWrittenIndexReadsBackTheSame) {
  auto p =
      readPlaylist(R"({"hash":"h","title":"t","id":"p","post_download_requests":["x"],"playlists":[{"id":"l","schedule":
      {"start":1741600800000,"multiplier":"0.001","end":1741700000,"weekdayNames":["monday"],"dailyStart":"08:00"},
      "items":[{"id":"a","name":"A","downloadURL":"https://x/a","duration":4,"type":"video",
      "schedule":{"weekday":[3,4],"weekdayNumberConversion":-1}}]}],"fallbackPlaylists":[{"items":[]}]})");
  // This is the playlist's own item and not a copy, so ready and url, set after reading, reach the
  // text written below.
  auto item = p->allItems().at(0);
  item->ready = true;
  item->url = "/apps/demo/a.mp4";
  const std::string written = p->write().dump();
  auto back = readPlaylist(written);
  // Text can be compared because the JSON library keeps object keys sorted by default, so equal
  // content gives equal text.
  EXPECT_EQ(back->write().dump(), written);
  const auto& l = back->playlists->at(0);
  EXPECT_EQ(l->schedule->start, 1741600800.0);
  EXPECT_EQ(l->schedule->validFrom, "2025-03-10T11:00:00.000");
  // The source gives this list only the name monday; the number 2 was derived from it at reading.
  EXPECT_EQ(l->schedule->weekdays, std::vector<long long>{2});
  EXPECT_EQ(l->schedule->weekdayNames, std::vector<std::string>{"monday"});
  EXPECT_EQ(l->schedule->dailyStart, "08:00");
  const auto i = back->allItems().at(0);
  EXPECT_TRUE(i->ready);
  EXPECT_EQ(i->url, "/apps/demo/a.mp4");
  EXPECT_EQ(i->schedule->weekdays, (std::vector<long long>{2, 3}));
  EXPECT_EQ(i->schedule->weekdayNames, (std::vector<std::string>{"monday", "tuesday"}));
  EXPECT_EQ(back->postDownloadRequests, std::vector<std::string>{"x"});
  // The item's schedule holds weekdays and no times, and the written item has no validFrom member
  // beside it.
  EXPECT_EQ(json::parse(written)["playlists"][0]["items"][0].count("validFrom"), 0u);
}

}  // namespace
}  // namespace oblanto
