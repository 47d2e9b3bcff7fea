// Reading programme guides (XMLTV), their times, the order of a channel's programmes and the
// programme on air.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "playlist/model/channel_guide.h"
#include "playlist/model/epg_data_type.h"

namespace oblanto {
namespace {

using namespace std::chrono;

std::string fixture(const char* name) {
  std::ifstream in(std::string(OBLANTO_FIXTURES_DIR) + "/epg/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TimePoint utc(int y, int mo, int d, int h, int mi, int s = 0) {
  const sys_days date = year(y) / month(static_cast<unsigned>(mo)) / std::chrono::day(static_cast<unsigned>(d));
  return TimePoint(date + hours(h) + minutes(mi) + seconds(s));
}

EPGDataProgrammeType programme(std::string title, std::optional<TimePoint> start, std::optional<TimePoint> stop) {
  EPGDataProgrammeType p;
  p.title = std::move(title);
  p.startDate = start;
  p.stopDate = stop;
  return p;
}

std::vector<std::string> titles(const std::vector<EPGDataProgrammeType>& list) {
  std::vector<std::string> out;
  for (const auto& p : list) out.push_back(p.title);
  return out;
}

TEST(EPGTime, Parsing) {
  struct Case {
    const char* text;
    std::optional<TimePoint> want;
  };
  const Case cases[] = {
      {"20260517200000 +0200", utc(2026, 5, 17, 18, 0)},
      {"20260517200000 +0000", utc(2026, 5, 17, 20, 0)},
      {"20260517200000 -0530", utc(2026, 5, 18, 1, 30)},
      {"20261231233059 -0100", utc(2027, 1, 1, 0, 30, 59)},
      {"20240229120000 +0000", utc(2024, 2, 29, 12, 0)},  // a leap day
      {"19700101000000 +0000", TimePoint{}},
      // Without the blank and the offset, or otherwise off the pattern: no time.
      {"20260517200000", std::nullopt},
      {"20260517200000 0200", std::nullopt},
      {"20260517200000  +0200", std::nullopt},
      {"202605172000 +0200", std::nullopt},
      {"20260517200000 +02:00", std::nullopt},
      {"2026051720000x +0200", std::nullopt},
      {"20230229120000 +0000", std::nullopt},  // no leap day that year
      {"20261317200000 +0000", std::nullopt},
      {"20260517240000 +0000", std::nullopt},
      {"20260517206000 +0000", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseEPGTime(c.text), c.want) << c.text;
}

// The parse ignores the machine's zone and locale.
TEST(EPGTime, SameInAnyZoneAndLocale) {
  const char* zones[] = {"UTC", "America/New_York", "Asia/Kolkata", "Europe/Berlin"};
  for (const char* zone : zones) {
    setenv("TZ", zone, 1);
    tzset();
    EXPECT_EQ(parseEPGTime("20260517200000 +0200"), utc(2026, 5, 17, 18, 0)) << zone;
  }
  unsetenv("TZ");
  tzset();
}

TEST(EPGDocument, ReadsTheXmltvShape) {
  const auto doc = decodeEPGDataType(fixture("guide.xml"));
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->channel.size(), 2u);
  const EPGDataChannelType& one = doc->channel[0];
  EXPECT_EQ(one.id, "one.example");
  ASSERT_TRUE(one.display_name);
  // Of several display names, the first.
  EXPECT_EQ(one.display_name->value, "Channel One");
  EXPECT_EQ(one.display_name->lang, "en");
  ASSERT_TRUE(one.icon);
  EXPECT_EQ(one.icon->src, "http://127.0.0.1/one.png");
  EXPECT_FALSE(doc->channel[1].icon);

  ASSERT_EQ(doc->programme.size(), 5u);
  const EPGDataProgrammeType& late = doc->programme[0];
  EXPECT_EQ(late.channel, "one.example");
  EXPECT_EQ(late.start, "20260517210000 +0200");
  EXPECT_EQ(late.startDate, utc(2026, 5, 17, 19, 0));
  EXPECT_EQ(late.stopDate, utc(2026, 5, 17, 20, 0));
  EXPECT_EQ(late.title, "Late News");  // the first title, its lang ignored
  EXPECT_EQ(late.desc, "The day in review.");
  EXPECT_FALSE(late.icon);
  EXPECT_EQ(doc->programme[1].title, "Evening Film");  // trimmed
  ASSERT_TRUE(doc->programme[1].icon);
  EXPECT_EQ(doc->programme[1].icon->src, "http://127.0.0.1/film.png");
  // Times without an offset keep their texts and have no instant.
  const EPGDataProgrammeType& noOffset = doc->programme[4];
  EXPECT_EQ(noOffset.start, "20260517220000");
  EXPECT_FALSE(noOffset.startDate);
  EXPECT_FALSE(noOffset.stopDate);
}

TEST(EPGDocument, FieldsAsAttributesOrChildrenAndDefaults) {
  const auto doc = decodeEPGDataType(
      "<guide><channel><id> c </id><display-name>Bare</display-name></channel>"
      "<programme channel='c'><start>20260517200000 +0000</start><title><![CDATA[ A & B ]]></title></programme>"
      "<programme/><other/></guide>");
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->channel.size(), 1u);
  EXPECT_EQ(doc->channel[0].id, "c");
  EXPECT_EQ(doc->channel[0].display_name->lang, "");
  EXPECT_EQ(doc->channel[0].display_name->value, "Bare");
  ASSERT_EQ(doc->programme.size(), 2u);
  EXPECT_EQ(doc->programme[0].startDate, utc(2026, 5, 17, 20, 0));
  EXPECT_EQ(doc->programme[0].title, "A & B");
  EXPECT_FALSE(doc->programme[0].stopDate);
  EXPECT_EQ(doc->programme[1].channel, "");
  EXPECT_EQ(doc->programme[1].title, "");
  // A document without channels or programmes is a guide with empty lists.
  const auto empty = decodeEPGDataType("<tv/>");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->channel.empty());
  EXPECT_TRUE(empty->programme.empty());
}

// What is no guide at all: the store keeps the guides it has (the loader's rule).
TEST(EPGDocument, NoGuide) {
  EXPECT_FALSE(decodeEPGDataType(fixture("notfound.html")));
  EXPECT_FALSE(decodeEPGDataType("<html><body><p>Not found</p></body></html>"));
  EXPECT_FALSE(decodeEPGDataType("<tv><channel id='a'>"));
  EXPECT_FALSE(decodeEPGDataType(""));
  EXPECT_FALSE(decodeEPGDataType("not xml at all"));
  EXPECT_FALSE(decodeEPGDataType(std::string("<tv>\0</tv>", 10)));
}

TEST(ChannelGuides, SortIsStableByStart) {
  const TimePoint t = utc(2026, 5, 17, 20, 0);
  struct Case {
    std::vector<EPGDataProgrammeType> in;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {{programme("b", t + hours(1), {}), programme("a", t, {})}, {"a", "b"}},
      {{programme("first", t, {}), programme("second", t, {}), programme("early", t - hours(1), {})},
       {"early", "first", "second"}},
      // Without a start a programme is never before another, and nothing is before it.
      {{programme("late", t + hours(2), {}), programme("none", {}, {}), programme("early", t, {})},
       {"late", "none", "early"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    auto list = c.in;
    sortByStart(list);
    EXPECT_EQ(titles(list), c.want);
  }
}

TEST(ChannelGuides, ByChannelFromOneDocument) {
  const auto doc = decodeEPGDataType(fixture("guide.xml"));
  ASSERT_TRUE(doc);
  const auto guides = channelGuides(*doc, {"one.example", "two.example", "one.example", "missing", "One.Example"});
  ASSERT_EQ(guides.size(), 4u);
  const ChannelGuide& one = guides.at("one.example");
  ASSERT_TRUE(one.channel);
  EXPECT_EQ(one.channel->display_name->value, "Channel One");
  // Ascending starts; the two films of 20:00 in document order; no start keeps its place last.
  EXPECT_EQ(titles(one.program), (std::vector<std::string>{"Evening Film", "Short Film", "Late News", "No Offset"}));
  EXPECT_EQ(titles(guides.at("two.example").program), (std::vector<std::string>{"Football"}));
  // Ids compare exactly; an unknown one has no channel and no programmes.
  for (const char* id : {"missing", "One.Example"}) {
    EXPECT_FALSE(guides.at(id).channel) << id;
    EXPECT_TRUE(guides.at(id).program.empty()) << id;
  }
  // Programmes of a channel the document does not list: a guide without a channel record.
  const auto orphan = decodeEPGDataType(fixture("orphan.xml"));
  ASSERT_TRUE(orphan);
  const auto three = channelGuides(*orphan, {"three.example"}).at("three.example");
  EXPECT_FALSE(three.channel);
  EXPECT_EQ(titles(three.program), (std::vector<std::string>{"Orphan"}));
}

// The order agrees with tv_sort's over the programmes that have times (ties aside, where tv_sort
// also looks at the stop and we keep document order).
TEST(ChannelGuides, StartOrderAgreesWithTvSort) {
  const std::string out = std::string(OBLANTO_BINARY_DIR) + "/epg_tv_sort.xml";
  if (std::system("command -v tv_sort >/dev/null") != 0) GTEST_SKIP() << "tv_sort (xmltv-util) is not installed";
  const std::string source = fixture("guide.xml");
  // Only programmes with an offset: tv_sort reads times without one in the local zone.
  std::string withOffsets;
  std::istringstream lines(source);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("No Offset") != std::string::npos) {
      withOffsets.resize(withOffsets.rfind("  <programme"));
      std::getline(lines, line);  // </programme>
      continue;
    }
    withOffsets += line + "\n";
  }
  const std::string in = std::string(OBLANTO_BINARY_DIR) + "/epg_tv_sort_in.xml";
  std::ofstream(in) << withOffsets;
  ASSERT_EQ(std::system(
                ("XMLTV_SUPPLEMENT=/usr/share/xmltv tv_sort --output '" + out + "' '" + in + "' 2>/dev/null").c_str()),
            0);
  std::ifstream sorted(out);
  std::stringstream s;
  s << sorted.rdbuf();
  const auto theirs = decodeEPGDataType(s.str());
  const auto ours = decodeEPGDataType(withOffsets);
  ASSERT_TRUE(theirs && ours);
  auto mine = ours->programme;
  sortByStart(mine);
  ASSERT_EQ(mine.size(), theirs->programme.size());
  for (std::size_t i = 0; i < mine.size(); ++i) EXPECT_EQ(mine[i].startDate, theirs->programme[i].startDate) << i;
}

TEST(ChannelGuides, ProgrammeOnAir) {
  const TimePoint t = utc(2026, 5, 17, 20, 0);
  const std::vector<EPGDataProgrammeType> list{
      programme("past", t - hours(3), t - hours(2)),          programme("no stop", t - hours(1), {}),
      programme("swapped", t + minutes(30), t - minutes(30)), programme("also now", t - minutes(10), t + minutes(10)),
      programme("later", t + hours(1), t + hours(2)),
  };
  struct Case {
    TimePoint now;
    std::size_t want;
  };
  const Case cases[] = {
      {t, 2},                // swapped dates count; the first of two on air wins
      {t - minutes(30), 2},  // both ends count
      {t + minutes(30), 2},
      {t + minutes(31), 0},  // none on air
      {t + hours(2), 4},
      {t - hours(2) - seconds(1), 0},
      {t - hours(2), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(currentProgrammeIndex(list, c.now), c.want) << duration_cast<minutes>(c.now - t).count();
  EXPECT_EQ(currentProgrammeIndex({}, t), 0u);
}

TEST(ChannelGuides, ProgramAt) {
  const std::vector<EPGDataProgrammeType> list{programme("a", {}, {}), programme("b", {}, {})};
  EXPECT_EQ(programAt(list, -1), nullptr);
  EXPECT_EQ(programAt(list, 2), nullptr);
  EXPECT_EQ(programAt(list, 0)->title, "a");
  EXPECT_EQ(programAt(list, 1)->title, "b");
  EXPECT_EQ(programAt({}, 0), nullptr);
}

}  // namespace
}  // namespace oblanto
