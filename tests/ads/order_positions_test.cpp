/*
 * Checks how an order document in XML becomes positions, player groups and fixed schedules, first
 * from strings through decodeOrderPositions and at the end from disk through readOrderFile. Tables
 * of small documents run through a loop, and a case pairs its document with the result it must
 * give. Three outcomes are kept apart: a default fills a gap, a single entry is dropped with a log
 * line, or the whole decode fails. The MediaLookup tests add descriptions of media on disk, for
 * which the context has to name a content folder.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>

#include "ads/model/media_lookup.h"
#include "ads/model/order_positions.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// Takes seconds since 1970 in UTC, so the expected times do not depend on the zone of the machine.
TimePoint at(long long secondsSince1970) { return TimePoint(seconds(secondsSince1970)); }

// The player's zone in every decode here. It is UTC+1 on the dates used, so a slot wrongly read as
// UTC would come out one hour off.
const TimeZone berlin = *TimeZone::named("Europe/Berlin");

// Puts items inside the orderpositions wrapper and rest behind it, still under the root. Since an
// algorithm is named, the wrapper is needed: items directly beside an algorithm make the decode
// fail.
std::string positions(const std::string& items, const std::string& rest = "") {
  return "<orders><algorithm>broadcastLoops</algorithm><orderpositions>" + items + "</orderpositions>" + rest +
         "</orders>";
}

// 2025-03-10 22:13:20 UTC and the midnight before it.
constexpr long long kEvening = 1741644800;
constexpr long long kMidnight = 1741564800;

TEST(OrderPositions, DecodesEachFieldByTheReadingRules) {
  struct Case {
    const char* name;
    std::string xml;
    std::function<void(const OrderPositions&)> check;
    std::string log = {};  // a line the decoding writes
  };
  const std::vector<Case> cases = {
      {"lists are the children of their wrapper",
       positions("<item><id>a</id><displaygroupIds><id>12</id><id>47</id></displaygroupIds></item>"),
       [](const OrderPositions& f) {
         EXPECT_EQ(f.item.at(0)->displaygroupIds, (std::vector<std::string>{"12", "47"}));
         EXPECT_TRUE(f.item.at(0)->playergroupIds.empty());
         EXPECT_EQ(f.algorithm, "broadcastLoops");
       }},
      {"items right under the root without an algorithm", "<orders><item><id>a</id></item><item id='b'/></orders>",
       [](const OrderPositions& f) {
         // Without an algorithm the items may stand directly under the root. The id is read from a
         // child element in the first and from an attribute in the second, and the missing
         // algorithm becomes autoDistributed.
         ASSERT_EQ(f.item.size(), 2u);
         EXPECT_EQ(f.item[1]->id, "b");
         EXPECT_EQ(f.algorithm, "autoDistributed");
         EXPECT_TRUE(f.playerGroups.empty());
         EXPECT_TRUE(f.fixedSchedules.empty());
       }},
      {"attributes and the defaults", positions("<item id='a' orderId='o' mediaDuration='12.5' sunday='false'/>"),
       [](const OrderPositions& f) {
         // Only id, orderId, mediaDuration and sunday are written, so the rest are defaults. An
         // absent adtagUrl stays unset rather than turning into an empty text.
         const OrderPosition& p = *f.item.at(0);
         EXPECT_EQ(p.mediaDuration, 12.5);
         EXPECT_FALSE(p.sunday);
         EXPECT_TRUE(p.monday && p.tuesday && p.wednesday && p.thursday && p.friday && p.saturday);
         EXPECT_EQ(p.impressions, 1);
         EXPECT_EQ(p.priority, 0);
         EXPECT_FALSE(p.preferMediaOverVast);
         EXPECT_FALSE(p.adtagUrl);
         EXPECT_FALSE(p.alternateFiller);
       },
       "order o with id a has no valid DateTo"},
      {"flags in their written forms",
       positions("<item><id>a</id><monday>no</monday><tuesday>0</tuesday><wednesday>N</wednesday>"
                 "<thursday>YES</thursday><preferMediaOverVast>1</preferMediaOverVast></item>"),
       [](const OrderPositions& f) {
         // The three days default to true, so only their off forms show that the text was read.
         // For the on form the proof is preferMediaOverVast, which defaults to false; thursday
         // would be true anyway.
         const OrderPosition& p = *f.item.at(0);
         EXPECT_FALSE(p.monday || p.tuesday || p.wednesday);
         EXPECT_TRUE(p.thursday && p.preferMediaOverVast);
       }},
      {"a play of 0 s, below 0 or none lasts 1 s",
       positions(
           "<item><id>a</id><mediaDuration>0</mediaDuration></item><item><id>b</id><mediaDuration>-5</mediaDuration>"
           "</item><item><id>c</id></item>"),
       [](const OrderPositions& f) {
         for (const auto& p : f.item) EXPECT_EQ(p->mediaDuration, 1.0) << p->id;
       }},
      {"a play that cannot be planned drops its position",
       positions("<item><id>a</id><mediaDuration>inf</mediaDuration></item><item><id>b</id>"
                 "<mediaDuration>2147484</mediaDuration></item><item><id>c</id><mediaDuration>2147483</mediaDuration></"
                 "item>"),
       [](const OrderPositions& f) {
         // The limit lies between two neighbouring seconds: 2147483 s are 2147483000 ms, which
         // fits a signed 32-bit integer, while 2147484 s are 2147484000 ms, above its maximum of
         // 2147483647. The document still decodes with the one position left.
         ASSERT_EQ(f.item.size(), 1u);
         EXPECT_EQ(f.item[0]->id, "c");
       },
       "order position a has a mediaDuration that cannot be planned: dropped"},
      {"the booking starts at the midnight of its UTC day and ends when it says",
       positions("<item><id>a</id><dateFrom>" + std::to_string(kEvening) + "</dateFrom><dateTo>" +
                 std::to_string(kEvening) + "</dateTo></item>"),
       [](const OrderPositions& f) {
         // Both dates are given as 22:13:20, yet only the start moves: 1741644800 less the 80000 s
         // already gone that day is 1741564800.
         EXPECT_EQ(f.item.at(0)->dateFrom, at(kMidnight));
         EXPECT_EQ(f.item.at(0)->dateTo, at(kEvening));
       }},
      {"without a dateTo the booking has ended", positions("<item><id>a</id><orderId>o-7</orderId></item>"),
       [](const OrderPositions& f) { EXPECT_EQ(f.item.at(0)->dateTo, TimePoint::min()); },
       "order o-7 with id a has no valid DateTo"},
      {"the slots on the booking's dates in the player's zone",
       positions("<item><id>a</id><dateFrom>" + std::to_string(kEvening) + "</dateFrom><dateTo>" +
                 std::to_string(kEvening + 86400) +
                 "</dateTo><timeslotFrom>08:00</timeslotFrom>"
                 "<timeslotTo>20:30</timeslotTo></item>"),
       [](const OrderPositions& f) {
         // 2025-03-10 08:00 and 2025-03-11 20:30 in Berlin (UTC+1).
         EXPECT_EQ(f.item.at(0)->firstPlay, at(kMidnight + 7 * 3600));
         // The end, 22:13:20 UTC, is 23:13:20 in Berlin and still the 11th, so 20:30 there is
         // 19:30 UTC. The start, moved to midnight UTC, is 01:00 in Berlin on the 10th, and 08:00
         // there is 07:00 UTC.
         EXPECT_EQ(f.item.at(0)->lastPlay, at(kMidnight + 86400 + 19 * 3600 + 1800));
       }},
      {"a slot without hours and minutes has no play",
       positions("<item><id>a</id><mediaName>Shoes</mediaName><dateTo>1</dateTo><timeslotFrom>06</timeslotFrom>"
                 "</item>"),
       [](const OrderPositions& f) {
         // 06 has no minutes and timeslotTo is missing, so neither end gets a time. The position
         // itself stays, and the log names it by mediaName, not by id.
         EXPECT_FALSE(f.item.at(0)->firstPlay);
         EXPECT_FALSE(f.item.at(0)->lastPlay);
       },
       "ADSCHEDULER could not calculate date for Shoes"},
      {"a slot the calendar cannot form has no play",
       positions("<item><id>a</id><mediaName>Hats</mediaName><dateTo>1</dateTo><timeslotFrom>25:99</timeslotFrom>"
                 "<timeslotTo>24:00</timeslotTo></item>"),
       [](const OrderPositions& f) {
         // 25:99 is refused while 24:00 is taken as the end of the day, so one end of a slot can
         // be unset while the other holds a time.
         EXPECT_FALSE(f.item.at(0)->firstPlay);
         EXPECT_EQ(f.item.at(0)->lastPlay, at(23 * 3600));  // 24:00 of 1970-01-01 in Berlin (UTC+1)
       },
       "ADSCHEDULER could not calculate date for Hats"},
      {"a category that is no text is none", positions("<item><id>a</id><categoryId><x>1</x></categoryId></item>"),
       [](const OrderPositions& f) { EXPECT_EQ(f.item.at(0)->categoryId, ""); }},
      {"a position without id is kept with an empty id",
       positions("<item><orderId>o-9</orderId></item><item><id>b</id></item>"),
       [](const OrderPositions& f) {
         ASSERT_EQ(f.item.size(), 2u);
         EXPECT_EQ(f.item[0]->id, "");
         EXPECT_EQ(f.item[0]->orderId, "o-9");
         EXPECT_EQ(f.item[1]->id, "b");
       }},
      {"media named outside their folder drop the position, a program id is no path",
       positions("<item><id>a</id><mediaType>media</mediaType><mediaId>../../etc/passwd</mediaId></item>"
                 "<item><id>b</id><mediaType>program</mediaType><mediaId>../x</mediaId></item>"),
       [](const OrderPositions& f) {
         // Both ids hold a path upwards, and mediaType decides between them. The context names no
         // content folder here, so the decision rests on the text of the id and not on what lies
         // on a disk.
         ASSERT_EQ(f.item.size(), 1u);
         EXPECT_EQ(f.item[0]->id, "b");
       },
       "order position a names media that is not a file name: dropped"},
      {"a booking that ends before it starts is dropped",
       positions("<item><id>a</id><dateFrom>" + std::to_string(kMidnight) + "</dateFrom><dateTo>" +
                 std::to_string(kMidnight - 1) + "</dateTo></item>"),
       [](const OrderPositions& f) { EXPECT_TRUE(f.item.empty()); }, "order position a ends before it starts: dropped"},
      {"entities are never expanded",
       "<?xml version='1.0'?><!DOCTYPE orders [<!ENTITY lol 'lol'><!ENTITY lol2 '&lol;&lol;'>"
       "<!ENTITY e SYSTEM 'file:///etc/hostname'>]>" +
           positions("<item><id>a</id><mediaName>&lol2;</mediaName><campaignName>&e;</campaignName></item>"),
       [](const OrderPositions& f) {
         // lol2 would expand through lol to lollol, and e would bring in the content of a file.
         // The literal references show that neither the internal nor the external entity was
         // resolved.
         EXPECT_EQ(f.item.at(0)->mediaName, "&lol2;");
         EXPECT_EQ(f.item.at(0)->campaignName, "&e;");
       }},
      {"player groups and fixed schedules",
       positions("", "<playerGroups><playerGroup><id>g</id><name>G</name><dayFrom>06:00</dayFrom><dayTo>22:00</dayTo>"
                     "<loopDuration>15</loopDuration></playerGroup><playerGroup><id>z</id><name>Z</name>"
                     "<dayFrom>06:00</dayFrom><dayTo>22:00</dayTo><loopDuration>0</loopDuration></playerGroup>"
                     "</playerGroups><fixedSchedules><fixedSchedule><day>" +
                         std::to_string(kMidnight * 1000) +
                         "</day><playergroup>g</playergroup><spots><spot><mediaId>IMAGEFILL</mediaId>"
                         "<mediaType>media</mediaType></spot><spot orderpositionId='a' mediaId='m' mediaType='media' "
                         "mediaDuration='10'/></spots></fixedSchedule><fixedSchedule><day>" +
                         std::to_string(kMidnight) +
                         "</day><playergroup>g</playergroup><spots/></fixedSchedule></fixedSchedules>"),
       [](const OrderPositions& f) {
         // Group z has a loopDuration of 0 and is gone; g and the schedules are not affected by
         // that.
         ASSERT_EQ(f.playerGroups.size(), 1u);
         EXPECT_EQ(f.playerGroups[0].loopDuration, 15);
         // A day is given in milliseconds. The first schedule has kMidnight times 1000; the second
         // has the bare 1741564800, which read as milliseconds falls on 21 January 1970 and is
         // dropped.
         ASSERT_EQ(f.fixedSchedules.size(), 1u);
         EXPECT_EQ(f.fixedSchedules[0].day, at(kMidnight));
         ASSERT_EQ(f.fixedSchedules[0].spots.size(), 2u);
         // A spot without a duration leaves it unset, unlike a position, where a missing duration
         // becomes 1 s.
         EXPECT_FALSE(f.fixedSchedules[0].spots[0].mediaDuration);
         EXPECT_EQ(f.fixedSchedules[0].spots[1].orderpositionId, "a");
         EXPECT_EQ(f.fixedSchedules[0].spots[1].mediaDuration, 10.0);
       },
       "playergroup z has a loopDuration that cannot be planned: dropped"},
      {"a fixed schedule dated in seconds is dropped",
       positions("", "<fixedSchedules><fixedSchedule><day>" + std::to_string(kMidnight) +
                         "</day><playergroup>g</playergroup><spots/></fixedSchedule></fixedSchedules>"),
       [](const OrderPositions& f) { EXPECT_TRUE(f.fixedSchedules.empty()); },
       "fixed schedule of playergroup g is dated before 2000"},
  };
  // An ASSERT inside a check leaves only that lambda, so the next cases still run, while the
  // ASSERT on the decode itself ends the whole test.
  for (const auto& c : cases) {
    // Made anew for each case and before the decoding, so a line from an earlier case cannot
    // satisfy this one.
    testing::LogLines log;
    auto decoded = decodeOrderPositions(c.xml, OrderFileContext{std::nullopt, berlin});
    ASSERT_TRUE(decoded) << c.name << ": " << decoded.description();
    c.check(decoded.value());
    // One match is enough, as a document may write further lines. A case without an expected line
    // leaves the log unchecked.
    if (!c.log.empty()) {
      EXPECT_GE(log.count(c.log), 1) << c.name << "\n" << log.text();
    }
  }
}

// Unlike the drops above, one of these errors costs every position in the document. A fixed
// schedule needs its spots element even when there is nothing to list: the empty one above
// decodes, the missing one here does not.
TEST(OrderPositions, AFileFailsWholeOnABrokenLayoutOrValue) {
  for (const auto& [name, xml] : std::vector<std::pair<const char*, std::string>>{
           {"items under the root beside an algorithm",
            "<orders><algorithm>broadcastLoops</algorithm><item id='a'/></orders>"},
           {"a number that is none", positions("<item><id>a</id><mediaDuration>abc</mediaDuration></item>")},
           {"a flag that is none", positions("<item><id>a</id><monday>maybe</monday></item>")},
           {"a player group without name",
            positions("", "<playerGroups><playerGroup><id>g</id><dayFrom>06:00</dayFrom><dayTo>22:00</dayTo>"
                          "<loopDuration>15</loopDuration></playerGroup></playerGroups>")},
           {"a fixed schedule without spots",
            positions("", "<fixedSchedules><fixedSchedule><day>1741564800000</day><playergroup>g</playergroup>"
                          "</fixedSchedule></fixedSchedules>")},
           {"not XML", "orders: [1, 2]"},
       }) {
    EXPECT_FALSE(decodeOrderPositions(xml, OrderFileContext{std::nullopt, berlin})) << name;
  }
}

// Duration and start come from the two arguments. With 0 impressions and no weekday the
// placeholder differs from a decoded position, which defaults to 1 impression and all seven days.
TEST(OrderPositions, ThePlaceholderIsAnImageFillOfNoDay) {
  const auto p = makePlaceholderPosition(7.5, at(kMidnight));
  EXPECT_EQ(p->mediaType, "media");
  EXPECT_EQ(p->realmediaType, "still_image");
  EXPECT_EQ(p->id, "IMAGEFILL");
  EXPECT_EQ(p->mediaId, "IMAGEFILL");
  EXPECT_EQ(p->orderId, "IMAGEFILL");
  EXPECT_EQ(p->categoryId, "9999");
  EXPECT_EQ(p->mediaName, "Still Image");
  EXPECT_EQ(p->campaignName, "Füll-Content");
  EXPECT_EQ(p->mediaDuration, 7.5);
  EXPECT_EQ(p->impressions, 0);
  EXPECT_FALSE(p->playsOnAnyWeekday());
  EXPECT_EQ(p->dateFrom, at(kMidnight));
  OrderPosition other = *p;
  other.mediaName = "other";
  EXPECT_EQ(other, *p);  // the same booking: the same id
}

// Three groups: the second describes the ad tag's media, the first a file outside its folder.
class MediaLookup : public ::testing::Test {
 protected:
  // Runs before each test on a new directory, because the framework builds a fresh fixture object
  // per test. The folders come first, since an ofstream does not create missing directories and
  // would fail silently.
  void SetUp() override {
    for (const char* group : {"a-first", "b-second", "c-third"}) fs::create_directories(root.path() / group / "media");
    write("b-second/media/clip.meta", "<mediafile uuid='clip' filename='clip.mp4' mediatype='video'/>");
    // An empty file is enough: the kind comes from the mediatype in the description.
    write("b-second/media/clip.mp4", "");
    write("a-first/media/escape.meta",
          "<mediafile uuid='escape' filename='../../../../etc/hostname' mediatype='image'/>");
  }
  // The stream is a temporary, so it is flushed and closed at the end of the statement, and the
  // text is on disk before the next decode.
  void write(const std::string& name, const std::string& text) { std::ofstream(root.path() / name) << text; }
  Decoded<OrderPositions> decode(const std::string& items) {
    return decodeOrderPositions(positions(items), OrderFileContext{root.path(), berlin});
  }
  testing::TempDir root;
};

TEST_F(MediaLookup, TheFirstGroupThatDescribesTheMediaGivesItsKindAndFile) {
  auto decoded =
      decode("<item id='tag' mediaType='adtag' mediaId='clip'/><item id='gone' mediaType='media' mediaId='none'/>"
             "<item id='prog' mediaType='program' mediaId='clip'/><item id='out' mediaType='media' mediaId='escape'/>");
  ASSERT_TRUE(decoded) << decoded.description();
  const auto& items = decoded.value().item;
  // tag and prog share the id clip, but only the ad tag is looked up; the program stays without
  // kind and file. gone has no description in any group, which is no error and leaves both values
  // unfilled.
  EXPECT_EQ(items[0]->realmediaType, "video");
  EXPECT_EQ(items[0]->url, (root.path() / "b-second/media/clip.mp4").string());
  EXPECT_EQ(items[1]->realmediaType, "");
  EXPECT_FALSE(items[1]->url);
  EXPECT_EQ(items[2]->realmediaType, "");
  EXPECT_FALSE(items[2]->url);
  // The description is found and its kind is taken even though its file is refused, so a kind does
  // not promise a url.
  EXPECT_EQ(items[3]->realmediaType, "image");
  EXPECT_FALSE(items[3]->url);  // the file would lie outside the content folder
}

// A position that names no media is kept: an ad tag plays without local media, a media position
// is never available.
TEST_F(MediaLookup, APositionWithoutMediaIdIsKeptWithoutMedia) {
  struct Case {
    const char* name;
    std::string item;
    bool available;
  };
  for (const auto& c : std::vector<Case>{
           {"an ad tag without mediaId", "<item id='p' mediaType='adtag' adtagUrl='https://ads.example/tag'/>", true},
           {"an ad tag with an empty mediaId", "<item id='p' mediaType='adtag'><mediaId></mediaId></item>", true},
           {"an ad tag with a blank mediaId", "<item id='p' mediaType='adtag' mediaId='  '/>", true},
           {"media without mediaId", "<item id='p' mediaType='media'/>", false},
           {"media with an empty mediaId", "<item id='p' mediaType='media' mediaId=''/>", false},
       }) {
    SCOPED_TRACE(c.name);
    // No id names no description, not even one named ".meta".
    write("b-second/media/.meta", "<mediafile uuid='' filename='clip.mp4' mediatype='video'/>");
    testing::LogLines log;
    auto decoded = decode(c.item);
    ASSERT_TRUE(decoded) << decoded.description();
    ASSERT_EQ(decoded.value().item.size(), 1u) << log.text();
    OrderPosition& p = *decoded.value().item[0];
    EXPECT_EQ(p.id, "p");
    // A missing, an empty and a blank mediaId all end as the same empty text.
    EXPECT_EQ(p.mediaId, "");
    EXPECT_EQ(p.realmediaType, "");
    EXPECT_FALSE(p.url);
    EXPECT_EQ(log.count("dropped"), 0);
    // url is checked again after this call, so an ad tag must count as available without a file
    // being filled in for it.
    EXPECT_EQ(mediaAvailable(p, root.path()), c.available);
    EXPECT_FALSE(p.url);
  }
}

// A missing description only leaves a position without kind and file, but one that cannot be
// parsed fails the whole decode. It lies in the last group, so the lookup meets it after two
// groups without it.
TEST_F(MediaLookup, ADescriptionThatIsNoXmlFailsTheFile) {
  write("c-third/media/bad.meta", "not xml");
  EXPECT_FALSE(decode("<item id='x' mediaType='media' mediaId='bad'/>"));
}

TEST(OrderFile, OversizedDeepAndBrokenFiles) {
  testing::TempDir dir;
  const fs::path big = dir / "big.xml";
  {
    // The inner block closes the stream before the file is read; otherwise buffered bytes could
    // still be missing on disk.
    std::ofstream out(big);
    out << "<orders>";
    // An item takes 1046 bytes, so about twenty thousand of them fill 20 MiB, five times the limit
    // named in the expected message.
    const std::string item = "<item><id>x</id><mediaName>" + std::string(1000, 'n') + "</mediaName></item>";
    while (out.tellp() < 20 * 1024 * 1024) out << item;
    out << "</orders>";
  }
  auto decoded = readOrderFile(big, OrderFileContext{std::nullopt, berlin});
  ASSERT_FALSE(decoded);
  EXPECT_NE(decoded.description().find("larger than 4 MiB"), std::string::npos);

  const fs::path deep = dir / "deep.xml";
  {
    std::ofstream out(deep);
    // The item stands before 100001 nested elements of an unknown name. Decoding has to pass over
    // that depth without exhausting the stack and still return the item.
    out << "<orders><item><id>a</id></item><x>";
    for (int i = 0; i < 100000; ++i) out << "<x>";
    for (int i = 0; i < 100000; ++i) out << "</x>";
    out << "</x></orders>";
  }
  // steady_clock does not jump when the system time is set. The bound of 20 s is loose: it catches
  // a cost that runs away with depth and does not measure speed.
  const auto start = std::chrono::steady_clock::now();
  decoded = readOrderFile(deep, OrderFileContext{std::nullopt, berlin});
  ASSERT_TRUE(decoded) << decoded.description();
  EXPECT_EQ(decoded.value().item.size(), 1u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

  // A file that is missing and one that is no XML both come back as a failed result, not as an
  // exception.
  EXPECT_FALSE(readOrderFile(dir / "missing.xml", OrderFileContext{std::nullopt, berlin}));
  // The two literals are joined at compile time, so OBLANTO_FIXTURES_DIR has to be a string
  // literal, and the slash comes from the second one.
  EXPECT_FALSE(readOrderFile(OBLANTO_FIXTURES_DIR "/ads/not_xml.xml", OrderFileContext{std::nullopt, berlin}));
}

}  // namespace
}  // namespace oblanto
