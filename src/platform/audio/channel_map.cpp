/*
 * Turns routing entries into one slot per device channel, and copies interleaved samples by those
 * slots.
 */
#include "platform/audio/channel_map.h"

#include <algorithm>

namespace oblanto {

// Routes 0 to 2 and 1 to 3 on four device channels give [-1, -1, 0, 1]. A device count of zero or
// less gives an empty map.
ChannelMap buildChannelMap(const std::vector<ChannelRoute>& routes, int deviceChannels, int fileChannels) {
  ChannelMap map(static_cast<std::size_t>(std::max(0, deviceChannels)), -1);
  for (const auto& route : routes) {
    if (route.output < 0 || route.output >= deviceChannels || route.input >= fileChannels) continue;
    // Any negative input is silence.
    map[static_cast<std::size_t>(route.output)] = std::max<std::int32_t>(route.input, -1);
  }
  return map;
}

std::string describeChannelMap(const ChannelMap& map) {
  std::string text = "[";
  for (std::size_t i = 0; i < map.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(map[i]);
  }
  return text + "]";
}

// Each slot must be below inputChannels, and `output` must hold frames * map.size() samples. With
// [-1, -1, 0, 1] and stereo input, frame 5 of output 3 is output[23], read from input[11].
void mixMappedChannels(const float* input, int inputChannels, std::size_t frames, const ChannelMap& map, float gain,
                       float* output) {
  const std::size_t outputs = map.size();
  const auto inputs = static_cast<std::size_t>(inputChannels);
  // One output channel at a time, so that the inner loop has no branch.
  for (std::size_t o = 0; o < outputs; ++o) {
    float* out = output + o;
    if (map[o] < 0) {
      for (std::size_t f = 0; f < frames; ++f) out[f * outputs] = 0.0f;
      continue;
    }
    const float* in = input + map[o];
    for (std::size_t f = 0; f < frames; ++f) out[f * outputs] = in[f * inputs] * gain;
  }
}

}  // namespace oblanto
