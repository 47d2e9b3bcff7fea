/*
 * Checks how raw serial bytes become codes, how a parity setting is read and how hex text becomes
 * a HID report. SerialCodeBuffer has two ways out: feed returns a code when a line end arrives,
 * and takePending hands over text that never got one. Whatever is unfinished stays in the buffer
 * between calls, so each table row starts with a new one.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "input/model/hid_report.h"
#include "input/model/serial_code_buffer.h"

namespace oblanto {
namespace {

TEST(SerialCodeBuffer, CodesAcrossChunks) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> codes;
    std::string left;
  };
  // One chunk yields at most one code, that of its last usable line. UTF-8 is judged on the whole
  // line, not on a chunk: C3 alone is half a character, but with A4 from the next chunk it is
  // valid.
  const std::vector<Case> cases = {
      {"one line", {"A12\r\n"}, {"A12"}, ""},
      {"last of two lines counts", {"A12\r\nB7\r\n"}, {"B7"}, ""},
      {"cut anywhere", {"A", "1", "2\r", "\n"}, {"A12"}, ""},
      {"CR and LF apart", {"A12\r", "\n"}, {"A12"}, ""},
      {"a lone LF ends a code", {"A12\n"}, {"A12"}, ""},
      {"a lone CR ends a code", {"A12\r"}, {"A12"}, ""},
      {"LF CR is two line ends", {"A12\n\r"}, {"A12"}, ""},
      {"mixed ends, the last line counts", {"A12\rB7\nC3\r\n"}, {"C3"}, ""},
      {"only line ends", {"\r\n\r\n", "\r", "\n"}, {}, ""},
      {"spaces stay", {" A 1 \r\n"}, {" A 1 "}, ""},
      {"rest waits for its end", {"A12\r\nB"}, {"A12"}, "B"},
      {"non-UTF-8 line dropped", {"\xFF\xFE\r\n"}, {}, ""},
      {"non-UTF-8 line before a good one", {"\xFF\r\nC3\r\n"}, {"C3"}, ""},
      {"UTF-8 cut inside a character",
       {"\xC3", "\xA4"
                "\r\n"},
       {"\xC3\xA4"},
       ""},
  };
  for (const auto& c : cases) {
    SerialCodeBuffer buffer;
    std::vector<std::string> codes;
    for (const auto& chunk : c.chunks)
      if (auto code = buffer.feed(chunk)) codes.push_back(*code);
    EXPECT_EQ(codes, c.codes) << c.name;
    EXPECT_EQ(buffer.pending(), c.left) << c.name;
  }
}

// Text without a line end is a code of its own once the line is quiet after it.
TEST(SerialCodeBuffer, TextLeftWhenTheLineGoesQuiet) {
  // One byte over the limit is enough to lose the whole line, along with what follows up to its
  // end: B7 after it is dropped, and C3 after the CR is a code again.
  const std::string overlong(SerialCodeBuffer::kMaxCodeBytes + 1, 'x');
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::optional<std::string> code;
  };
  const std::vector<Case> cases = {
      {"a bare code", {"A12"}, "A12"},
      {"a bare code in pieces", {"A", "12"}, "A12"},
      {"after a line", {"A12\r\nB7"}, "B7"},
      {"only a line", {"A12\r\n"}, std::nullopt},
      {"nothing", {}, std::nullopt},
      {"not UTF-8", {"\xFF\xFE"}, std::nullopt},
      {"cut inside a character", {"\xC3"}, std::nullopt},
      {"overlong", {overlong}, std::nullopt},
      {"the rest of an overlong line", {overlong, "B7"}, std::nullopt},
      {"after the end of an overlong line", {overlong, "B7\r", "C3"}, "C3"},
  };
  for (const auto& c : cases) {
    SerialCodeBuffer buffer;
    // Codes that feed completes here are ignored, as this test is about what remains after them.
    for (const auto& chunk : c.chunks) buffer.feed(chunk);
    EXPECT_EQ(buffer.takePending(), c.code) << c.name;
    EXPECT_EQ(buffer.pending(), "") << c.name;
    // takePending must leave nothing behind, also when it returned no code. A kept A12 would turn
    // this line into A12OK, and a buffer still skipping an overlong line would swallow it.
    EXPECT_EQ(buffer.feed("OK\r\n"), "OK") << c.name << ": the next line is heard";
  }
}

TEST(SerialCodeBuffer, TenThousandBytesWithoutALineEnd) {
  SerialCodeBuffer buffer;
  const std::string noise(10000, 'x');
  EXPECT_FALSE(buffer.feed(noise));
  EXPECT_LE(buffer.pending().size(), SerialCodeBuffer::kMaxCodeBytes);
  for (int i = 0; i < 100; ++i) {
    EXPECT_FALSE(buffer.feed(std::string(100, 'y')));
    EXPECT_LE(buffer.pending().size(), SerialCodeBuffer::kMaxCodeBytes);
  }
  // No line end has come yet, so without clear the OK would count as the tail of the noise.
  buffer.clear();
  EXPECT_EQ(buffer.feed("OK\r\n"), "OK");
}

TEST(SerialParity, ExactLetters) {
  // Just the capital letters O and E select a parity; other text, lower case and whole words
  // included, means none.
  EXPECT_EQ(serialParityFromSetting("O"), SerialParity::odd);
  EXPECT_EQ(serialParityFromSetting("E"), SerialParity::even);
  EXPECT_EQ(serialParityFromSetting("e"), SerialParity::none);
  EXPECT_EQ(serialParityFromSetting("N"), SerialParity::none);
  EXPECT_EQ(serialParityFromSetting("Even"), SerialParity::none);
  EXPECT_EQ(serialParityFromSetting(""), SerialParity::none);
}

TEST(HidReport, HexToReport) {
  using Bytes = std::vector<std::uint8_t>;
  struct Case {
    std::string hex;
    std::optional<Bytes> bytes;
  };
  // Digits are taken in pairs from the left and an odd last one is a byte by itself: ABC is AB and
  // 0C, or 171 and 12. Spaces between pairs are allowed, a tab is not. 128 digits fill 64 bytes,
  // the most that is accepted; one more digit would need a 65th.
  const std::vector<Case> cases = {
      {"01 02 ff", Bytes{1, 2, 255}},
      {"0102FF", Bytes{1, 2, 255}},
      {"ABC", Bytes{171, 12}},
      {"+7", Bytes{7}},
      {"", Bytes{}},
      {"0G1", std::nullopt},
      {"01\t02", std::nullopt},
      {"zz", std::nullopt},
      {std::string(128, 'a'), Bytes(64, 0xAA)},
      {std::string(129, 'a'), std::nullopt},
      {std::string(1000, '1'), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(hidReportFromHex(c.hex), c.bytes) << c.hex;
}

}  // namespace
}  // namespace oblanto
