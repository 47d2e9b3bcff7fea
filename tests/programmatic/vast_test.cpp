// VAST responses read into records: fixture documents and generated floods, times, offsets and
// addresses.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "programmatic/model/vast.h"
#include "programmatic/model/vast_address.h"
#include "programmatic/model/vast_time.h"

namespace oblanto {
namespace {

// The source directory is compiled in as a string literal, so the tests find their documents from
// any working directory.
const std::string kFixtures = OBLANTO_SOURCE_DIR "/tests/fixtures/vast/";

// Binary mode hands the decoder the bytes just as they are on disk. A file that cannot be opened
// gives an empty string.
std::string fixture(const std::string& name) {
  std::ifstream in(kFixtures + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

using Event = Vast::TrackingEvent;
using Media = Vast::VastMedia;

// Sets the title alone, so a comparison also shows that the decoder left the other fields of the
// part unset.
Vast::InLine titled(std::string title) {
  Vast::InLine line;
  line.AdTitle = std::move(title);
  return line;
}

Vast inlineExpected() {
  Vast::Creative::VastLinear linear;
  linear.Duration = 20;
  // The two numbers are the time in seconds and the percent, in that order: 25.0 came from a
  // percent offset, 7.0 from a time. At most one of them is set.
  linear.events = std::vector<Event>{
      {"start", std::nullopt, std::nullopt, "http://127.0.0.1/px/start"},
      {"firstQuartile", std::nullopt, std::nullopt, "http://127.0.0.1/px/q1"},
      {"progress", std::nullopt, 25.0, "http://127.0.0.1/px/p25"},
      {"progress", 7.0, std::nullopt, "http://127.0.0.1/px/p7"},
  };
  // The second entry shows that a media file with unreadable values keeps its place in the list,
  // with only its type set.
  linear.files = std::vector<Media>{
      {"video/mp4", 640, 360, 800, "m1", "progressive", "http://127.0.0.1/media/card.mp4"},
      // Sizes that are no plain integers, and a URL with a blank, are absent.
      {"video/mp4", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  Vast::InLine line;
  line.AdSystem = "Loopback";
  line.AdTitle = "Test card";
  line.Description = "A 20 s test card";
  // Decoding leaves both macros as they are; they are filled only when an error notice is made.
  line.Error = "http://127.0.0.1/px/error?code=[ERRORCODE]&again=[ERRORCODE]";
  line.Impression = std::vector<Vast::VastImpression>{{"imp-1", "http://127.0.0.1/px/imp1"},
                                                      {std::nullopt, "http://127.0.0.1/px/imp2"}};
  // The second creative has no Linear and sequence 0, yet it is still listed.
  line.Creatives = Vast::InLine::VastCreatives{std::vector<Vast::Creative>{{2, linear}, {0, std::nullopt}}};
  Vast vast;
  vast.adId = "ad-1";
  vast.line = line;
  return vast;
}

Vast wrapperExpected() {
  // Duration is left unset: an absent one stays absent, while one that does not read becomes 0.
  Vast::Creative::VastLinear linear;
  linear.events = std::vector<Event>{{"complete", std::nullopt, std::nullopt, "http://127.0.0.1/px/wcomplete"}};
  Vast::InLine wrapper;
  wrapper.AdSystem = "Loopback";
  wrapper.VASTAdTagURI = "http://127.0.0.1/vast/inline.xml";
  wrapper.Error = "http://127.0.0.1/px/werror?c=[ERRORCODE]";
  wrapper.Impression = std::vector<Vast::VastImpression>{{std::nullopt, "http://127.0.0.1/px/wimp"}};
  wrapper.Creatives = Vast::InLine::VastCreatives{std::vector<Vast::Creative>{{0, linear}}};
  Vast vast;
  vast.adId = "w";
  vast.wrapper = wrapper;
  return vast;
}

// Lets a row of the case table build its record in place; what `fill` does not touch keeps its
// default.
Vast expected(std::function<void(Vast&)> fill) {
  Vast vast;
  fill(vast);
  return vast;
}

TEST(VastTest, FixturesDecodeToTheirRecords) {
  struct Case {
    std::string file;
    std::optional<Vast> vast;  // none: the document fails
  };
  const std::vector<Case> cases = {
      {"inline.xml", inlineExpected()},
      {"wrapper.xml", wrapperExpected()},
      {"two_ads.xml", expected([](Vast& v) { v.adId = "first", v.line = titled("one"); })},
      {"no_ad.xml", expected([](Vast& v) { v.error = "http://127.0.0.1/px/empty?e=[ERRORCODE]"; })},
      // The value id may be a child element too; an Ad with neither part is no ad.
      {"ad_without_parts.xml", expected([](Vast& v) { v.adId = "child-id"; })},
      {"wrapper_without_tag.xml", expected([](Vast& v) { v.adId = "x", v.wrapper = Vast::InLine{}; })},
      {"both_parts.xml", expected([](Vast& v) { v.adId = "b", v.line = titled("in"), v.wrapper = titled("wrap"); })},
      // Names are exact: a lower-case document has nothing the player reads.
      {"lower_case.xml", Vast{}},
      // Entities of a DTD stay unexpanded, the local file unread.
      {"entity_bomb.xml", expected([](Vast& v) { v.adId = "&d;", v.line = titled("&file;"); })},
      {"not_xml.txt", std::nullopt},
      {"page.html", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string failure;
    const auto vast = Vast::decode(fixture(c.file), &failure);
    // Stops the test on a mismatch, because the comparisons below dereference c.vast whenever
    // `vast` is set.
    ASSERT_EQ(vast.has_value(), c.vast.has_value()) << failure;
    if (vast) {
      // The parts are compared one by one so that a failure names the part that differs.
      EXPECT_EQ(vast->adId, c.vast->adId);
      EXPECT_EQ(vast->line, c.vast->line);
      EXPECT_EQ(vast->wrapper, c.vast->wrapper);
      EXPECT_EQ(vast->error, c.vast->error);
    } else {
      // A refused document must also give a reason.
      EXPECT_FALSE(failure.empty());
    }
  }
}

std::string repeatedText(const std::string& piece, std::size_t times) {
  std::string text;
  // The size is known beforehand, so the text is allocated once, for example 300,000 bytes for the
  // opening tags of the nested document.
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(VastTest, FloodsAreBounded) {
  // Larger than a response may be.
  const std::string big = "<VAST><Ad><InLine><Description>" + std::string(2 << 20, 'x') + "</Description></InLine></Ad></VAST>";
  std::string failure;
  // 2 << 20 is 2,097,152 characters of description alone, which is over the limit. The check for
  // "larger" below makes sure that the size was the reason and not some other failure.
  EXPECT_FALSE(Vast::decode(big, &failure));
  EXPECT_NE(failure.find("larger"), std::string::npos);

  // 100,000 nested elements: read by the known paths only.
  const std::string deep = "<VAST><Ad id=\"d\">" + repeatedText("<x>", 100000) + repeatedText("</x>", 100000) + "</Ad></VAST>";
  // The document has about 700,000 bytes, so it passes the size limit and only its depth is
  // tested. A reader that recursed once per level could run out of stack here.
  const auto nested = Vast::decode(deep);
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->adId, "d");
  EXPECT_FALSE(nested->line);

  // 10,000 media files keep the first thousand.
  const std::string media = "<VAST><Ad><InLine><Creatives><Creative><Linear><MediaFiles>" +
                            repeatedText("<MediaFile type=\"video/mp4\">http://127.0.0.1/m.mp4</MediaFile>", 10000) +
                            "</MediaFiles></Linear></Creative></Creatives></InLine></Ad></VAST>";
  // Ten thousand entries of 62 bytes are about 620,000 bytes, again below the size limit, so what
  // is cut is the list and not the document.
  const auto many = Vast::decode(media);
  ASSERT_TRUE(many);
  EXPECT_EQ(many->line->Creatives->CreativeList->at(0).Linear->files->size(), Vast::kMaxListEntries);
}

TEST(VastTest, ValuesTakeTheChildBeforeTheAttribute) {
  // The id is given twice, as attribute and as child, to show which one wins. The creatives then
  // cover an unreadable, a negative and a child-element sequence, in this order.
  const auto vast = Vast::decode(R"(<VAST><Ad id="attr"><id>child</id><InLine><Creatives>
      <Creative sequence="x"/><Creative sequence="-3"/><Creative><sequence>4</sequence></Creative>
      <Creative><Linear><Duration>nonsense</Duration><TrackingEvents/></Linear></Creative>
      </Creatives></InLine></Ad></VAST>)");
  ASSERT_TRUE(vast);
  EXPECT_EQ(vast->adId, "child");
  const auto& creatives = *vast->line->Creatives->CreativeList;
  ASSERT_EQ(creatives.size(), 4u);
  // "x" is no number and reads as 0, the same value as an absent sequence; negative numbers are
  // kept.
  EXPECT_EQ(creatives[0].sequence, 0);
  EXPECT_EQ(creatives[1].sequence, -3);
  EXPECT_EQ(creatives[2].sequence, 4);
  // A Duration that does not read is 0, not absent; an empty event list is a list.
  EXPECT_EQ(creatives[3].Linear->Duration, 0.0);
  EXPECT_EQ(creatives[3].Linear->events, std::vector<Event>{});
}

TEST(VastTest, TimesAndOffsets) {
  // Three fields are hours, minutes and seconds, with no upper bound of 59: 99:99:99 is 356,400 +
  // 5,940 + 99 = 362,439. A lone number is seconds. An hour field that does not read counts as 0,
  // so aa:00:10 is 10, but a text with two fields, a leading blank, a negative hour or a value
  // beyond the range of a double gives 0.
  const std::vector<std::pair<std::string, double>> times = {
      {"00:00:15", 15},     {"01:02:03", 3723},  {"00:00:15.250", 15.25}, {"30", 30},
      {"00:30", 0},         {"aa:00:10", 10},    {"00::15", 0},           {"abc", 0},
      {"99:99:99", 362439}, {"-00:00:05", 5},    {"-01:00:00", 0},        {" 30", 0},
      {"nan", 0},           {"inf", 0},          {"1e400", 0},            {"", 0},
  };
  for (const auto& [text, seconds] : times) EXPECT_DOUBLE_EQ(parseVastTime(text), seconds) << text;

  struct Offset {
    std::string text;
    std::optional<double> time, percent;
  };
  // The percent sign decides which value is set. Without a number before it both stay empty, while
  // a time that does not read is 0. Percentages outside 0 to 100 pass through here;
  // trackingNotices() is what rejects them.
  const std::vector<Offset> offsets = {
      {"25%", std::nullopt, 25},  {"12.5%", std::nullopt, 12.5}, {"%", std::nullopt, std::nullopt},
      {"ab%", std::nullopt, std::nullopt}, {"150%", std::nullopt, 150}, {"-1%", std::nullopt, -1},
      {"00:00:05", 5, std::nullopt}, {"00:00:99", 99, std::nullopt},  {"abc", 0, std::nullopt},
  };
  for (const auto& o : offsets) {
    const VastOffset parsed = parseVastOffset(o.text);
    EXPECT_EQ(parsed.time, o.time) << o.text;
    EXPECT_EQ(parsed.percent, o.percent) << o.text;
  }
}

TEST(VastTest, Addresses) {
  struct Case {
    std::string text;
    bool url;
  };
  // Only the form of the address is tested, not its scheme, so file: and javascript: pass here and
  // are left to the address rule. Blanks, quotes, bad percent escapes, a second # and bytes
  // outside ASCII make it no URL, whereas the brackets of a macro are accepted in the query.
  const std::vector<Case> cases = {
      {"http://127.0.0.1/px?a=1&b=[ERRORCODE]#f", true},
      {"HTTPS://example.test:8443/a%20b", true},
      {"http://a b", false},
      {"http://x/%zz", false},
      {"http://x/#a#b", false},
      {"http://x/\"q\"", false},
      {"http://x/caf\xc3\xa9", false},
      {"", false},
      {"file:///etc/passwd", true},
      {"javascript:alert(1)", true},
      {"//host/path", true},
  };
  for (const auto& c : cases) EXPECT_EQ(vastURL(c.text).has_value(), c.url) << c.text;
}

TEST(VastTest, MediaIsWrittenWithItsNames) {
  // The two absent values must leave no key behind, not even a null one, because the objects are
  // compared as a whole. The order of the keys does not count.
  const Media media{"video/mp4", 640, std::nullopt, 800, std::nullopt, "progressive", "http://127.0.0.1/m.mp4"};
  EXPECT_EQ(nlohmann::json(media), nlohmann::json::parse(R"({"type":"video/mp4","width":640,"bitrate":800,
      "delivery":"progressive","address":"http://127.0.0.1/m.mp4"})"));
}

}  // namespace
}  // namespace oblanto
