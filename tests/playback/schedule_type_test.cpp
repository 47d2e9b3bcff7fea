/*
 * Checks how the schedules file is decoded, from single time texts through whole XML documents to
 * the file in a folder. Decoding is all or nothing: one bad entry fails the document and gives an
 * error text. Reading a folder adds a third outcome, since a file that is absent is kept apart
 * from one that cannot be decoded.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "playback/model/schedule_type.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

TEST(SchedulerType, DecodesAttributesAndChildElements) {
  // The first entry mixes attributes and child elements, the second uses child elements alone. It
  // also covers an upper-case flag, spaces around a time and an unknown element that is skipped.
  const char* xml = R"(<schedules version="1.0">
    <schedule id="s1" name="Morning" priority="5" element="prog-1" monday="true" friday="YES">
      <from>08:00:00.000</from><to> 12:00:00.000 </to>
    </schedule>
    <ignored>x</ignored>
    <schedule>
      <id>s2</id><element>slide-9</element><active>no</active>
      <validFrom>2026-12-24T00:00:00.000</validFrom><validTo>2026-12-26T23:59:59.999</validTo>
    </schedule>
  </schedules>)";
  std::string error;
  auto decoded = decodeSchedulerType(xml, &error);
  ASSERT_TRUE(decoded) << error;
  EXPECT_DOUBLE_EQ(decoded->version, 1.0);
  ASSERT_EQ(decoded->schedule.size(), 2U);
  const ScheduleType& a = decoded->schedule[0];
  EXPECT_EQ(a.id, "s1");
  EXPECT_EQ(a.name, "Morning");
  EXPECT_EQ(a.priority, 5);
  EXPECT_EQ(a.element, "prog-1");
  EXPECT_TRUE(a.active);
  // Days count from Sunday as 0, so Monday is 1 and Friday is 5.
  EXPECT_TRUE(a.weekdays[1]);
  EXPECT_TRUE(a.weekdays[5]);
  EXPECT_FALSE(a.weekdays[0]);
  // Times of day are milliseconds since midnight, here 28,800,000.
  EXPECT_EQ(a.from, 8 * 3600 * 1000);
  EXPECT_EQ(a.to, 12 * 3600 * 1000);
  EXPECT_FALSE(a.validFrom);

  const ScheduleType& b = decoded->schedule[1];
  EXPECT_FALSE(b.active);
  // Left out in the file: priority becomes 0 and the window spans the whole day.
  EXPECT_EQ(b.priority, 0);
  EXPECT_EQ(b.from, 0);
  EXPECT_EQ(b.to, ScheduleType::kEndOfDay);
  ASSERT_TRUE(b.validFrom && b.validTo);
  EXPECT_EQ(b.validFrom->day, 24);
  EXPECT_EQ(b.validTo->hour, 23);
  EXPECT_EQ(b.validTo->millisecond, 999);
  EXPECT_TRUE(b.runsOnWeekday(3));  // no keys: every day
}

TEST(SchedulerType, VersionRequiredAndScheduleOptional) {
  // The root's name does not matter, and a document with a version and no entries is valid.
  EXPECT_TRUE(decodeSchedulerType(R"(<x><version>2</version></x>)"));
  const char* failing[] = {
      "<x/>",
      R"(<x version="one"/>)",
      R"(<x version="1"><schedule id="a"/></x>)",                              // no element
      R"(<x version="1"><schedule element="a" priority="high"/></x>)",          // not an integer
      R"(<x version="1"><schedule element="a" monday="2"/></x>)",               // not a flag
      R"(<x version="1"><schedule element="a" from="8:00"/></x>)",              // not HH:mm:ss.SSS
      R"(<x version="1"><schedule element="a" validTo="2026-12-24"/></x>)",     // not a timestamp
      R"(<x version="1"><schedule element="a"/><schedule element="b" to="x"/></x>)",  // one bad entry
      "<x version=\"1\"><schedule",                                             // cut file
      "",
  };
  for (const char* xml : failing) {
    std::string error;
    EXPECT_FALSE(decodeSchedulerType(xml, &error)) << xml;
    // A failure must also say why, even for an empty text.
    EXPECT_FALSE(error.empty()) << xml;
  }
}

TEST(SchedulerType, ReadsTheFileOfAFolder) {
  testing::TempDir dir;
  EXPECT_EQ(readSchedulesFile(dir.path()).status, SchedulesFile::Status::absent);
  EXPECT_EQ(readSchedulesFile(dir.path() / "missing").status, SchedulesFile::Status::absent);
  {
    std::ofstream(dir.path() / "schedules.xml") << "<s version='1'><schedule element='e'/></s>";
  }
  auto ok = readSchedulesFile(dir.path());
  EXPECT_EQ(ok.status, SchedulesFile::Status::ok);
  EXPECT_EQ(ok.schedules.schedule.size(), 1U);
  {
    // Opening the file again empties it first, so the cut document replaces the good one.
    std::ofstream(dir.path() / "schedules.xml") << "<s version='1'><schedule element='e'";
  }
  auto broken = readSchedulesFile(dir.path());
  EXPECT_EQ(broken.status, SchedulesFile::Status::failed);
  EXPECT_FALSE(broken.error.empty());
}

TEST(SchedulerType, TimeOfDayRange) {
  // Midnight is the value 0, which differs from the empty result of a text that cannot be parsed.
  EXPECT_EQ(parseTimeOfDay("00:00:00.000"), 0);
  EXPECT_EQ(parseTimeOfDay("23:59:59.999"), ScheduleType::kEndOfDay);
  EXPECT_FALSE(parseTimeOfDay("24:00:00.000"));
  EXPECT_FALSE(parseTimeOfDay("12:00"));
}

}  // namespace
}  // namespace oblanto
