#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace oblanto {

// One routing entry: the file's channel `input` plays on the device's channel `output` (both from
// 0); an `input` below 0 silences that output.
struct ChannelRoute {
  std::int32_t input = -1;
  std::int32_t output = -1;
};

// A channel map has one slot per output channel of the device; each slot holds the file channel
// it plays, or -1 for silence.
using ChannelMap = std::vector<std::int32_t>;

// Every slot starts silent; the routes are applied in order, a later route for the same output
// replacing an earlier one. A route whose output is not a device channel, or whose input is at or
// above the file's channel count, is skipped.
ChannelMap buildChannelMap(const std::vector<ChannelRoute>& routes, int deviceChannels, int fileChannels);

// "[-1, -1, 0, 1]"
std::string describeChannelMap(const ChannelMap& map);

// Writes `frames` frames of `map.size()` interleaved output channels from `frames` frames of
// `inputChannels` interleaved input channels, each output scaled by `gain`.
void mixMappedChannels(const float* input, int inputChannels, std::size_t frames, const ChannelMap& map, float gain,
                       float* output);

}  // namespace oblanto
