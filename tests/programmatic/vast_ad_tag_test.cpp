// The ad tag's request address and the choice of media by aspect.
#include <gtest/gtest.h>

#include "programmatic/model/vast_ad_tag.h"

namespace oblanto {
namespace {

// The stamp is joined with "?" or, after an existing query, with "&", and goes before the
// fragment. A "?" behind the "#" starts no query, and a ts already in the tag is kept.
TEST(VastAdTagTest, TheTimestampGoesIntoTheQuery) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"http://127.0.0.1/tag.xml", "http://127.0.0.1/tag.xml?ts=1700000000123"},
      {"http://127.0.0.1/tag?a=1", "http://127.0.0.1/tag?a=1&ts=1700000000123"},
      {"http://127.0.0.1/tag?ts=5", "http://127.0.0.1/tag?ts=5&ts=1700000000123"},
      {"http://127.0.0.1/tag#part", "http://127.0.0.1/tag?ts=1700000000123#part"},
      {"http://127.0.0.1/tag?a=1#p?q", "http://127.0.0.1/tag?a=1&ts=1700000000123#p?q"},
  };
  for (const auto& [tag, request] : cases) EXPECT_EQ(adTagRequestURL(tag, 1700000000123), request) << tag;

  // The way back: parameters named exactly ts go, with or without a value, and so do the fragment
  // and a "?" left with nothing behind it. tsx stays.
  const std::vector<std::pair<std::string, std::string>> unstamped = {
      {"http://127.0.0.1/tag?ts=1&a=1&ts=2", "http://127.0.0.1/tag?a=1"},
      {"http://127.0.0.1/tag?tsx=1&ts", "http://127.0.0.1/tag?tsx=1"},
      {"http://127.0.0.1/tag?ts=1#f", "http://127.0.0.1/tag"},
      {"http://127.0.0.1/tag#f?ts=1", "http://127.0.0.1/tag"},
  };
  for (const auto& [tag, plain] : unstamped) EXPECT_EQ(adTagWithoutTimestamp(tag), plain) << tag;
}

TEST(VastAdTagTest, MediaNearestTheAspectWins) {
  using Media = Vast::VastMedia;
  const auto media = [](std::optional<int> w, std::optional<int> h, std::string type = "video/mp4") {
    return Media{type, w, h, std::nullopt, std::nullopt, std::nullopt, "http://127.0.0.1/m.mp4"};
  };
  // Has the ideal shape, so only the missing address can keep it from being chosen.
  Media noAddress = media(16, 9);
  noAddress.address.reset();
  struct Case {
    std::string name;
    std::vector<Media> files;
    double target;
    // Index into files, or empty when no file qualifies.
    std::optional<std::size_t> chosen;
  };
  // In the tie, 640/360 and 1280/720 are the same ratio, so index 0 stays. Missing, zero and
  // negative sizes are passed over, which leaves 4:3 at index 4 although it is not 16:9.
  const std::vector<Case> cases = {
      {"landscape", {media(1080, 1920), media(1920, 1080)}, 16.0 / 9, 1},
      {"portrait", {media(1920, 1080), media(1080, 1920)}, 9.0 / 16, 1},
      {"tie keeps the first", {media(640, 360), media(1280, 720)}, 16.0 / 9, 0},
      {"bad sizes take no part", {media(0, 9), media(16, -9), media(16, 0), media(std::nullopt, 9), media(4, 3)}, 16.0 / 9, 4},
      {"a huge size is only a ratio", {media(2147483647, 1), media(4, 3)}, 16.0 / 9, 1},
      {"without address", {noAddress}, 16.0 / 9, std::nullopt},
      {"empty", {}, 16.0 / 9, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(bestMediaIndex(c.files, c.target), c.chosen) << c.name;
}

}  // namespace
}  // namespace oblanto
