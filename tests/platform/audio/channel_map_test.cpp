/*
 * Checks how a list of input and output pairs becomes a channel map, how the map is written for
 * the log and how it steers the mixing of interleaved samples. A position in the map is a device
 * channel; its value is the file channel played there, or -1 for silence.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/audio/channel_map.h"

namespace oblanto {
namespace {

struct MapCase {
  const char* name;
  std::vector<ChannelRoute> routes;
  int deviceChannels;
  int fileChannels;
  ChannelMap expected;
};

TEST(ChannelMap, EverySlotIsSilentUnlessARouteFillsItAndBadRoutesAreSkipped) {
  const std::vector<MapCase> cases = {
      {"stereo file on outputs 2 and 3 of four", {{0, 2}, {1, 3}}, 4, 2, {-1, -1, 0, 1}},
      {"no routes", {}, 4, 2, {-1, -1, -1, -1}},
      {"input -1 silences its output", {{0, 1}, {-1, 1}}, 2, 2, {-1, -1}},
      {"any negative input is silence", {{-7, 0}}, 2, 2, {-1, -1}},
      {"the later route for an output wins", {{0, 1}, {1, 1}}, 2, 2, {-1, 1}},
      {"output equal to the device's channel count", {{0, 4}, {1, 0}}, 4, 2, {1, -1, -1, -1}},
      {"negative output", {{0, -1}}, 2, 2, {-1, -1}},
      {"input at the file's channel count", {{2, 0}, {1, 1}}, 2, 2, {-1, 1}},
      {"one input on several outputs", {{0, 0}, {0, 1}, {0, 2}}, 3, 1, {0, 0, 0}},
      {"the 64 channels of a channel number on a four-channel device",
       [] {
         // The routes run from {0, 2} and {1, 3} to {63, 65}. From {2, 4} on, both the input and
         // the output are out of range, so two routes remain.
         std::vector<ChannelRoute> r;
         for (int i = 0; i < 64; ++i) r.push_back({i, 2 + i});
         return r;
       }(),
       4, 2, {-1, -1, 0, 1}},
      {"no device channels", {{0, 0}}, 0, 2, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(buildChannelMap(c.routes, c.deviceChannels, c.fileChannels), c.expected) << c.name;
  }
}

TEST(ChannelMap, IsLoggedAsAList) {
  EXPECT_EQ(describeChannelMap({-1, -1, 0, 1}), "[-1, -1, 0, 1]");
  EXPECT_EQ(describeChannelMap({}), "[]");
}

TEST(ChannelMap, MixingCopiesEachMappedChannelAtTheGainAndSilencesTheRest) {
  // Two frames of a stereo file: left 0.5 / -0.5, right 0.25 / -0.25.
  const std::vector<float> in = {0.5f, 0.25f, -0.5f, -0.25f};
  // Filled with 9.0 so that a slot the mixer leaves unwritten shows up.
  std::vector<float> out(8, 9.0f);
  mixMappedChannels(in.data(), 2, 2, {-1, 1, -1, 0}, 0.5f, out.data());
  // Output 1 takes the right channel, 0.25 * 0.5 = 0.125, and output 3 the left, 0.5 * 0.5 = 0.25.
  EXPECT_EQ(out, (std::vector<float>{0.0f, 0.125f, 0.0f, 0.25f, 0.0f, -0.125f, 0.0f, -0.25f}));
}

}  // namespace
}  // namespace oblanto
