/*
 * Checks the rules of the RFID input without a device: the bytes of command frames, the cutting of
 * incoming chunks into tags, the cleaning of a tag, the holding back of repeats and the building
 * of a web address. tagsOf chains RFIDChunkReader::feed with cleanRFIDTag, while RFIDRecentTags is
 * tested apart, on times the test hands in. Both classes keep state from call to call, so a test
 * that walks a table makes a fresh object for each row.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/encoding.h"
#include "input/model/rfid_chunk_reader.h"
#include "input/model/rfid_command_frames.h"
#include "input/model/rfid_recent_tags.h"

namespace oblanto {
namespace {

TEST(RFIDCommandFrames, FixedFramesAndRangeChecksums) {
  EXPECT_EQ(toHex(rfidResetFrame()), "bb00d00000d07e");
  // The byte before the closing 7e is the low byte of the sum of the bytes after bb: 00 + cf + 00
  // + 03 + 19 + 01 + 00 gives ec, and a last data byte of 01 gives ed.
  EXPECT_EQ(toHex(rfidBuzzerFrame(false)), "bb00cf0003190100ec7e");
  EXPECT_EQ(toHex(rfidBuzzerFrame(true)), "bb00cf0003190101ed7e");
  struct Case {
    // The expected bytes follow 1200 + 14 * range, high byte first: 50 gives 1900, which is 07 6c,
    // and b6 + 02 + 07 + 6c is 12b, so the checksum is 2b. This frame ends with its checksum,
    // without a closing 7e.
    std::int64_t range;
    // The limit lies between two rows: 14 * 658000000000000000 is about 9.212e18 and fits a signed
    // 64-bit number, which ends near 9.223e18, while 14 * 659000000000000000 is about 9.226e18 and
    // does not.
    std::optional<std::string> frame;
  };
  // Ranges outside 0 to 100 are sent as they are, by the low 16 bits of their scale value; one
  // whose scale value needs more than 64 bits has no frame.
  const std::vector<Case> cases = {
      {100, "bb00b600020a28ea"},
      {0, "bb00b6000204b06c"},
      {50, "bb00b60002076c2b"},
      {200, "bb00b600020fa067"},                 // 4000
      {-5, "bb00b60002046a26"},                  // 1130
      {-1000, "bb00b60002ce0086"},               // -12800
      {1000000000, "bb00b6000210b078"},          // "RFIDReaderRange" 1e9
      {658000000000000000, "bb00b600020400bc"},  // the scale value still fits 64 bits
      {659000000000000000, std::nullopt},
      {INT64_MAX, std::nullopt},
      {INT64_MIN, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> frame = rfidRangeFrame(c.range);
    EXPECT_EQ(frame ? std::optional<std::string>(toHex(*frame)) : std::nullopt, c.frame) << c.range;
  }
}

// Feeds the chunks in order and lists the tags they complete, cleaned.
std::vector<std::string> tagsOf(RFIDChunkReader& reader, const std::vector<std::string>& chunks) {
  // The reader comes in by reference and keeps its buffer, so a caller can look at what is left in
  // it or feed it more.
  std::vector<std::string> tags;
  for (const auto& chunk : chunks)
    if (auto tag = reader.feed(chunk)) tags.push_back(cleanRFIDTag(*tag));
  return tags;
}

TEST(RFIDChunkReader, ChunksOfBothReaderForms) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> tags;
    std::string left;  // what stays in the buffer
  };
  // A literal is split after \x02 or \x03 where a hex digit follows, since a hex escape takes in
  // as many hex digits as it finds. CR LF ends a code when both come in one chunk; apart they
  // leave E280 waiting for 1160.
  const std::vector<Case> cases = {
      {"whole STX ETX tag",
       {"\x02"
        "E2801160\x03"},
       {"E2801160"},
       ""},
      {"CR LF code in pieces", {"E280", "1160", "\r\n"}, {"E2801160"}, ""},
      {"lone STX discards a half code", {"E280", "\x02", "1160\r\n"}, {"1160"}, ""},
      {"CR and LF apart are ignored", {"E280", "\r", "\n", "1160\r\n"}, {"E2801160"}, ""},
      {"whole tag does not leak into the buffer",
       {"\x02"
        "AA\x03",
        "BB\r\n"},
       {"AA", "BB"},
       ""},
      {"STX ETX tag cut by the line",
       {"\x02"
        "E28",
        "01160\x03"},
       {"E2801160"},
       ""},
      {"binary answer is dropped", {std::string("\xBB\x01\xFF\x7E", 4)}, {}, ""},
      {"empty, CR alone, LF alone", {"", "\r", "\n"}, {}, ""},
      {"lone STX alone", {"\x02"}, {}, ""},
      {"ETX before STX is no whole tag",
       {"\x03"
        "AB",
        "\x02"},
       {},
       ""},
  };
  for (const auto& c : cases) {
    RFIDChunkReader reader;
    EXPECT_EQ(tagsOf(reader, c.chunks), c.tags) << c.name;
    EXPECT_EQ(reader.readingTag(), c.left) << c.name;
  }
}

TEST(RFIDChunkReader, NoiseWithoutAnEndNeverGrowsPastTheCap) {
  RFIDChunkReader reader;
  // 10,000 bytes go in, none of which ends a tag, and the cap must hold after every chunk, not
  // just at the end.
  for (int i = 0; i < 1000; ++i) {
    EXPECT_FALSE(reader.feed("0123456789"));
    EXPECT_LE(reader.readingTag().size(), RFIDChunkReader::kMaxTagBytes);
  }
  // The lone STX empties what the noise left behind; without it those digits would stand in front
  // of E2.
  EXPECT_EQ(tagsOf(reader, {"\x02", "E2\r\n"}), std::vector<std::string>{"E2"});
}

TEST(RFIDTagCleaning, RemovesLineEndsEscapesAndFrameBytes) {
  // The backslash and u go as a pair, and so do STX, ETX, CR and LF, but the space inside the tag
  // stays.
  EXPECT_EQ(cleanRFIDTag("\x02"
                         "E2 80\\u11\r\n\x03"),
            "E2 8011");
  EXPECT_EQ(cleanRFIDTag("ab\\\ruc"), "abc");  // the CR goes first, then the \u it hid
  EXPECT_EQ(cleanRFIDTag("e2801160"), "e2801160");
}

TEST(RFIDRecentTags, SuppressesWithinTheTimeoutOnly) {
  RFIDRecentTags tags;
  const TimePoint t0{std::chrono::seconds(1000)};
  EXPECT_FALSE(tags.suppressedFor("A", t0, std::chrono::seconds(10)));
  tags.record("A", t0);
  auto ago = tags.suppressedFor("A", t0 + std::chrono::seconds(3), std::chrono::seconds(10));
  ASSERT_TRUE(ago);
  EXPECT_DOUBLE_EQ(*ago, 3.0);
  // The limit itself still counts as held: exactly 10 s is suppressed, and one millisecond more is
  // not.
  EXPECT_TRUE(tags.suppressedFor("A", t0 + std::chrono::seconds(10), std::chrono::seconds(10)));
  EXPECT_FALSE(tags.suppressedFor("A", t0 + std::chrono::milliseconds(10001), std::chrono::seconds(10)));
  EXPECT_FALSE(tags.suppressedFor("B", t0, std::chrono::seconds(10)));
  tags.clear();
  EXPECT_FALSE(tags.suppressedFor("A", t0, std::chrono::seconds(10)));
}

// A timeout of any size holds a tag as long as it says, or for good, and a negative one holds none;
// the sum of a scan's time and a timeout past about 9.2e9 s overflowed the clock's count.
TEST(RFIDRecentTags, HugeTimeoutsHoldATagAndNegativeOnesNone) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // 86'400 s is exactly the day that passes below, so it is held by the same inclusive limit.
  // 9'300'000'000 s is past what a signed 64-bit count of nanoseconds can hold, about 9.22e9 s.
  const struct {
    std::int64_t seconds;
    bool heldAfterADay;
  } cases[] = {
      {10, false},  {86'400, true},          {9'300'000'000, true}, {1'000'000'000'000, true},
      {kMax, true}, {-9'300'000'000, false}, {kMin, false},         {-1, false},
  };
  const TimePoint t0 = std::chrono::system_clock::now();
  for (const auto& c : cases) {
    RFIDRecentTags tags;
    tags.record("A", t0);
    const auto timeout = rfidRepeatTimeout(c.seconds);
    EXPECT_EQ(tags.suppressedFor("A", t0 + std::chrono::hours(24), timeout).has_value(), c.heldAfterADay) << c.seconds;
    // After one second the sign alone decides, because the smallest positive timeout in the table
    // is 10 s and the table has no row for 0.
    EXPECT_EQ(tags.suppressedFor("A", t0 + std::chrono::seconds(1), timeout).has_value(), c.seconds > 0) << c.seconds;
  }
  // An ordinary value must come through unchanged, so that guarding the huge ones does not bend
  // the usual ones.
  EXPECT_EQ(rfidRepeatTimeout(10), std::chrono::seconds(10));
}

TEST(RFIDWebForm, LocalFormAndTemplates) {
  EXPECT_TRUE(isLocalRFIDForm(""));
  EXPECT_TRUE(isLocalRFIDForm("http://localhost:8005/play?rfid="));
  EXPECT_TRUE(isLocalRFIDForm("HTTP://127.0.0.1:8005/PLAY?RFID="));
  EXPECT_FALSE(isLocalRFIDForm("http://localhost:8005/play?rfid=x"));
  EXPECT_FALSE(isLocalRFIDForm("http://example.org/{{rfid}}"));
  // Each placeholder is filled, not just the first. The tag is percent-encoded on the way in, so
  // its & cannot start a new query parameter, and a template without a placeholder comes back as
  // it is.
  EXPECT_EQ(rfidUrlFromTemplate("http://h/t?a={{rfid}}&b={{rfid}}", "E280"), "http://h/t?a=E280&b=E280");
  EXPECT_EQ(rfidUrlFromTemplate("http://h/?t={{rfid}}", "a b&c"), "http://h/?t=a%20b%26c");
  EXPECT_EQ(rfidUrlFromTemplate("http://h/", "E280"), "http://h/");
}

}  // namespace
}  // namespace oblanto
