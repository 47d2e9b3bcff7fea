/*
 * Checks the parts of the play log that work on values in memory: the columns and their order, the
 * CSV encoding, the search for the last whole row, the file name and the clean-up order.
 * makePlayLog joins PlayFacts with a context of serial, player name, current time and zone. Its
 * columns() gives the optional texts of a row, and PlayLog::decode turns such texts back into a
 * record. Most times are given in Berlin local time, so day and time columns are checked against a
 * zone that differs from UTC.
 */
#include <gtest/gtest.h>

#include "core/play_log/model/csv_writer.h"
#include "core/play_log/model/play_facts.h"
#include "core/play_log/model/play_log.h"
#include "core/play_log/model/play_log_file_name.h"
#include "core/play_log/model/play_log_folder_entry.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;

const TimeZone& berlin() {
  static const TimeZone zone = *TimeZone::named("Europe/Berlin");
  return zone;
}

TimePoint berlinTime(LocalDateTime local) { return berlin().fromLocal(local); }

TEST(PlayLogRecord, CodingKeysAreTheColumnsWithTheFieldNames) {
  const std::pair<PlayLog::CodingKeys, std::string_view> keys[] = {
      {PlayLog::CodingKeys::serial, "serial"},
      {PlayLog::CodingKeys::playerName, "playerName"},
      {PlayLog::CodingKeys::date, "date"},
      {PlayLog::CodingKeys::time, "time"},
      {PlayLog::CodingKeys::contentGroup, "contentGroup"},
      {PlayLog::CodingKeys::contentGroupId, "contentGroupId"},
      {PlayLog::CodingKeys::channel, "channel"},
      {PlayLog::CodingKeys::channelId, "channelId"},
      {PlayLog::CodingKeys::program, "program"},
      {PlayLog::CodingKeys::programId, "programId"},
      {PlayLog::CodingKeys::composition, "composition"},
      {PlayLog::CodingKeys::compositionId, "compositionId"},
      {PlayLog::CodingKeys::estimatedDuration, "estimatedDuration"},
      {PlayLog::CodingKeys::duration, "duration"},
      {PlayLog::CodingKeys::referenceId, "referenceId"},
      {PlayLog::CodingKeys::customerId, "customerId"},
      {PlayLog::CodingKeys::trigger, "trigger"},
      {PlayLog::CodingKeys::scheduler, "scheduler"},
      {PlayLog::CodingKeys::logType, "logType"},
  };
  for (size_t i = 0; i < std::size(keys); ++i) {
    // The numeric value of a key is its column index, so a key inserted or moved in the middle
    // fails here.
    EXPECT_EQ(static_cast<size_t>(keys[i].first), i);
    EXPECT_EQ(codingKeyName(keys[i].first), keys[i].second);
  }
}

TEST(PlayLogRecord, HeaderRowIsExact) {
  CsvEncodingConfig config;
  for (auto h : playLogColumnHeadings()) config.headers.emplace_back(h);
  EXPECT_EQ(CsvWriter(config).headerRow(),
            "Serial;Player Name;Date;Time;Content Group;Content Group ID;Channel;Channel ID;Program;Program ID;"
            "Composition/File;CompositionID;Est.Duration;Duration;Reference ID;Customer ID;Trigger;Scheduler;"
            "LogType\r\n");
  // Without headings there is no row at all, not a lone CR LF.
  EXPECT_TRUE(CsvWriter(CsvEncodingConfig{}).headerRow().empty());
}

TEST(PlayLogRecord, LogTypeTexts) {
  EXPECT_EQ(toString(PlayLog::LogType::Slide), "Slide");
  EXPECT_EQ(toString(PlayLog::LogType::Component), "Component");
  EXPECT_EQ(playLogTypeFromString("Component"), PlayLog::LogType::Component);
  // The match is case-sensitive, and an unknown text gives no value instead of a default.
  EXPECT_EQ(playLogTypeFromString("slide"), std::nullopt);
}

std::string encodeField(std::string_view field) {
  std::string out;
  CsvWriter(CsvEncodingConfig{}).appendField(out, field);
  return out;
}

TEST(CsvWriter, QuotesOnlyWhatWouldBreakTheRow) {
  // Only the semicolon, the quote, CR and LF call for quotes; a comma or tab stays bare. Each byte
  // that is not part of valid UTF-8 becomes its own U+FFFD (EF BF BD): the two bytes of a cut-off
  // character give two, the three bytes of an encoded surrogate give three.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"a;b", "\"a;b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"line\r\nbreak", "\"line\r\nbreak\""},
      {"lone\nLF", "\"lone\nLF\""},  // mended: a bare LF would split the row for a reader
      {"lone\rCR", "\"lone\rCR\""},
      {"comma, tab\tand: colon", "comma, tab\tand: colon"},
      {"Grüße – 東京 🎉", "Grüße – 東京 🎉"},
      {"bad\xFFutf8", "bad\xEF\xBF\xBDutf8"},
      {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& [field, expected] : cases) {
    SCOPED_TRACE(std::string(field));
    EXPECT_EQ(encodeField(field), expected);
  }
}

TEST(CsvWriter, RowHasEveryFieldAndEndsWithCrLf) {
  // Five fields need four separators even when the last one is absent; absent and empty look the
  // same.
  const std::optional<std::string_view> fields[] = {"a", std::nullopt, "", "x;y", std::nullopt};
  std::string row;
  CsvWriter(CsvEncodingConfig{}).appendRow(row, fields);
  EXPECT_EQ(row, "a;;;\"x;y\";\r\n");
}

TEST(CsvWriter, CompleteRowsLengthStopsBeforeACutOffRow) {
  // The number is how many leading bytes to keep, 0 when no row is whole. A row ends only at a CR
  // LF outside quotes: in "a;b\r\n" plus "\"c\r\nd\"\r\n" the inner break is skipped and all 13
  // bytes count. A lone CR or LF ends nothing.
  const std::pair<std::string_view, size_t> cases[] = {
      {"", 0},
      {"a;b", 0},
      {"a;b\r\n", 5},
      {"a;b\r\nc;d", 5},
      {"a;b\r\nc;d\r", 5},
      {"a;b\r\n\"c\r\nd", 5},       // the CR LF lies inside an open quote
      {"a;b\r\n\"c\r\nd\"\r\n", 13},
      {"a;\"x\"\"y\"\r\nb", 10},     // doubled quotes
      {"a\nb\r\n", 5},
      {std::string_view("h\r\n\0\0\0", 6), 3},  // zeros a power cut left behind
  };
  for (const auto& [data, expected] : cases) {
    SCOPED_TRACE(std::string(data));
    EXPECT_EQ(completeRowsLength(data), expected);
  }
}

// The time given here counts as the end of the play, since makePlayLog measures the duration up to
// it.
PlayLogContext context(TimePoint now) { return PlayLogContext{"SER123", "Lobby Player", now, berlin()}; }

TEST(PlayLogFacts, SlideRecordHasEveryColumn) {
  PlayFacts facts;
  facts.start = berlinTime({2026, 12, 16, 9, 5, 7, 0});
  facts.contentGroup = PlayLogNode{"Group;One", "g1"};
  facts.channel = PlayLogNode{"Channel", "c1"};
  // A node may have an id without a name; only the name column is then absent.
  facts.program = PlayLogNode{std::nullopt, "p1"};
  facts.composition = PlayLogNode{"Slide", "s1"};
  facts.estimatedDuration = 20.0;
  facts.referenceId = "REF-9";
  facts.trigger = "touch";
  facts.scheduler = "active - no Schedule to play";
  const PlayLog log = makePlayLog(facts, context(facts.start + 12345600us));

  // The length of a UUID written with hyphens.
  EXPECT_EQ(log.id.size(), 36u);
  EXPECT_EQ(log.componentId, std::nullopt);
  const auto c = log.columns();
  const std::optional<std::string_view> expected[] = {
      "SER123", "Lobby Player", "2026-12-16", "09:05:07", "Group;One", "g1", "Channel", "c1", std::nullopt, "p1",
      "Slide",  "s1",           "20.00",      "12.35",    "REF-9",     std::nullopt, "touch",
      "active - no Schedule to play", "Slide"};
  ASSERT_EQ(c.size(), std::size(expected));
  for (size_t i = 0; i < c.size(); ++i) EXPECT_EQ(c[i], expected[i]) << "column " << i;
}

TEST(PlayLogFacts, WithoutNodeTheTreeColumnsAreAbsent) {
  PlayFacts facts;
  facts.start = berlinTime({2026, 12, 16, 23, 59, 59, 900});
  facts.referenceId = "";  // an empty reference counts as none
  facts.logType = PlayLog::LogType::Component;
  facts.customerId = "Banner";
  facts.componentId = "comp-1";
  // The play crosses midnight: 200 ms after 23:59:59.9 it is already the 17th.
  const PlayLog log = makePlayLog(facts, context(facts.start + 200ms));
  const auto c = log.columns();
  // From Content Group to Est.Duration, which are the columns that come from the tree.
  for (size_t i = 4; i <= 12; ++i) EXPECT_EQ(c[i], std::nullopt) << "column " << i;
  EXPECT_EQ(c[2], "2026-12-16");  // the day it started, though it ended the next day
  EXPECT_EQ(c[13], "0.20");
  EXPECT_EQ(c[14], std::nullopt);
  EXPECT_EQ(c[15], "Banner");
  EXPECT_EQ(c[18], "Component");
  // The component id stays in the record but has no column of its own.
  EXPECT_EQ(log.componentId, "comp-1");
}

TEST(PlayLogFacts, SecondsHaveTwoDecimalsWithAPoint) {
  // 0.005001 stands in for the half-way case because 0.005 has no exact binary value, which would
  // leave its rounding to chance. 86400.999 shows the carry into whole seconds.
  const std::pair<double, std::string_view> cases[] = {
      {12.3456, "12.35"}, {0, "0.00"}, {20, "20.00"}, {0.004, "0.00"}, {0.005001, "0.01"}, {86400.999, "86401.00"},
      {-1.5, "-1.50"}};
  // Locale-aware formatting would write "12,35" here. Where the locale is not installed, setlocale
  // returns null and changes nothing, so the cases run in the current one.
  const char* old = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // a comma locale where installed
  for (const auto& [value, expected] : cases) EXPECT_EQ(formatSeconds(value), expected) << value;
  // The locale belongs to the whole process and would carry over into later tests.
  if (old != nullptr) std::setlocale(LC_NUMERIC, "C");
}

TEST(PlayLogFacts, DecodeReadsTheColumnsBack) {
  PlayFacts facts;
  facts.start = berlinTime({2026, 1, 2, 3, 4, 5, 0});
  facts.composition = PlayLogNode{"S", "s"};
  facts.trigger = "";
  facts.scheduler = "inactive";
  facts.componentId = "gone";
  const PlayLog log = makePlayLog(facts, context(facts.start));
  std::vector<std::string> fields;
  for (const auto& c : log.columns()) fields.emplace_back(c.value_or(""));
  const auto decoded = PlayLog::decode(fields);
  ASSERT_TRUE(decoded);
  // Only the 19 columns are read back, so what has no column is lost: the id is a new one and
  // componentId is absent.
  EXPECT_NE(decoded->id, log.id);
  EXPECT_EQ(decoded->componentId, std::nullopt);
  // Equality here also means that an empty text in an optional column comes back as absent.
  EXPECT_EQ(decoded->columns(), log.columns());
  // One field too few is refused, and so, below, is a full row whose last field is no known log
  // type.
  fields.pop_back();
  EXPECT_FALSE(PlayLog::decode(fields));
  fields.push_back("Other");
  EXPECT_FALSE(PlayLog::decode(fields));
}

TEST(PlayLogFileName, SerialDashLocalDay) {
  // 23:30 UTC is already the next day in Berlin.
  const TimePoint t = TimeZone::utc().fromLocal({2026, 12, 31, 23, 30, 0, 0});
  // Berlin is one hour ahead in winter, so 23:30 UTC is 00:30 on 1 January.
  EXPECT_EQ(playLogFileName("C02XYZ", t, berlin()), "C02XYZ-2027-01-01_playLog.csv");
  EXPECT_EQ(playLogFileName("C02XYZ", t, TimeZone::utc()), "C02XYZ-2026-12-31_playLog.csv");
  // An empty serial is accepted and leaves a name that starts with the dash.
  EXPECT_EQ(playLogFileName("", t, TimeZone::utc()), "-2026-12-31_playLog.csv");
  // Path separators of either kind, a leading dot and control characters give no name at all.
  for (const char* unsafe : {"../x", "a/b", "..", ".hidden", "a\\b", "tab\tserial", "nl\n"}) {
    EXPECT_EQ(playLogFileName(unsafe, t, berlin()), std::nullopt) << unsafe;
  }
}

TEST(PlayLogFolderEntry, OldestFirstUndatedFirstTiesKeepOrder) {
  const TimePoint t0 = TimePoint{} + 1000h;
  // The undated b comes first, then e at t0; a and d share t0 + 1h and keep their input order, and
  // c is last, hence "beadc".
  std::vector<PlayLogFolderEntry> entries = {
      {"c", t0 + 2h}, {"a", t0 + 1h}, {"b", std::nullopt}, {"d", t0 + 1h}, {"e", t0}};
  sortOldestFirst(entries);
  std::string order;
  for (const auto& e : entries) order += e.path.string();
  EXPECT_EQ(order, "beadc");
}

}  // namespace
}  // namespace oblanto
