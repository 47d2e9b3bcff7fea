// What a "Range" header makes of an answer that offers byte ranges.

#include <gtest/gtest.h>

#include "api/model/byte_range.h"

namespace oblanto {
namespace {

using Kind = ByteRangeChoice::Kind;

TEST(ByteRange, ChoiceForABodyOf1000Bytes) {
  // A choice holds the kind, the offset and the length; the empty one means the whole body.
  struct Row {
    std::optional<std::string> header;
    ByteRangeChoice choice;
  } rows[] = {
      {std::nullopt, {}},
      {"bytes=0-99", {Kind::part, 0, 100}},
      {"bytes=100-", {Kind::part, 100, 900}},
      {"bytes=999-999", {Kind::part, 999, 1}},
      {"bytes=990-5000", {Kind::part, 990, 10}},  // the end past the body is its last byte
      {"bytes=-10", {Kind::part, 990, 10}},
      {"bytes=-5000", {Kind::part, 0, 1000}},
      {"BYTES= 0-0 ", {Kind::part, 0, 1}},
      {"bytes=1000-", {Kind::unsatisfiable, 0, 0}},
      {"bytes=99999999-", {Kind::unsatisfiable, 0, 0}},
      {"bytes=-0", {Kind::unsatisfiable, 0, 0}},
      // Not served as asked: the whole body.
      {"bytes=0-1,5-6", {}},
      {"bytes=5-2", {}},
      {"bytes=a-", {}},
      {"bytes=-", {}},
      {"bytes=1-2-3", {}},
      {"items=0-9", {}},
      {"bytes=184467440737095516160-", {}},
  };
  for (const Row& row : rows) {
    const auto header = row.header ? std::optional<std::string_view>(*row.header) : std::nullopt;
    // Range ends are inclusive, so "0-99" has length 100, and "-10" means the last ten bytes, from
    // 990. A start that fits 64 bits but lies past the body is unsatisfiable. The last row's start
    // is ten times 2^64: it would wrap to 0, so it has to be noticed and the header ignored.
    EXPECT_EQ(chooseByteRange(header, 1000), row.choice) << row.header.value_or("none");
  }
  // Nothing of an empty body can be had.
  EXPECT_EQ(chooseByteRange("bytes=0-", 0).kind, Kind::unsatisfiable);
  EXPECT_EQ(chooseByteRange("bytes=-1", 0).kind, Kind::unsatisfiable);
}

TEST(ByteRange, OnlyAnAnswerOfferingRangesIsCut) {
  ApiResponse offered = ApiResponse::text("0123456789");
  offered.headers.emplace_back("Accept-Ranges", "bytes");
  const ApiResponse part = withByteRange(offered, "bytes=2-4");
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, "234");
  // The new header is appended behind those already there, so it is found at the back.
  EXPECT_EQ(part.headers.back(), (std::pair<std::string, std::string>{"Content-Range", "bytes 2-4/10"}));

  const ApiResponse refused = withByteRange(offered, "bytes=10-");
  EXPECT_EQ(refused.status, 416);
  EXPECT_TRUE(refused.body.empty());
  // With no part to name, the header still tells the size, from which a client can form a valid
  // range.
  EXPECT_EQ(refused.headers.back(), (std::pair<std::string, std::string>{"Content-Range", "bytes */10"}));

  ApiResponse file = ApiResponse::withStatus(200);
  file.headers.emplace_back("Accept-Ranges", "bytes");
  file.file = FileSlice{"/media/clip.mp4", 0, 5000};
  // For a file only the slice moves: the last 100 of 5000 bytes start at 4900.
  EXPECT_EQ(withByteRange(file, "bytes=-100").file, (FileSlice{"/media/clip.mp4", 4900, 100}));

  // No offer, or no success: the answer as it was.
  EXPECT_EQ(withByteRange(ApiResponse::text("0123456789"), "bytes=2-4").body, "0123456789");
  ApiResponse missing = ApiResponse::withStatus(404);
  missing.headers.emplace_back("Accept-Ranges", "bytes");
  // The whole answer is compared, so an added header would show too.
  EXPECT_EQ(withByteRange(missing, "bytes=0-0"), missing);
}

}  // namespace
}  // namespace oblanto
