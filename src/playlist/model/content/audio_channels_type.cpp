/*
 * Reads, builds and writes the routing of media channels to device channels. Decoding reads two
 * parallel lists, pairs them by position and sorts the result by output, while firstOutput builds
 * a consecutive block without any XML.
 */
#include "playlist/model/content/audio_channels_type.h"

#include <algorithm>
#include <limits>

#include "base/logging/log.h"
#include "playlist/model/reading/keyed_node.h"
#include "playlist/model/reading/keyed_writer.h"

namespace oblanto {
namespace {

KeyedNode openOrEmptyContentTag(const XmlValue& value) {
  if (!value.isKeyed()) {
    LOG_VERBOSE("unable to get container, probably empty content Tag");
    fail(ParserError::emptyContentTag());
  }
  return value.keyed();
}

}  // namespace

AudioChannelType AudioChannelType::decode(const XmlValue& value) {
  const KeyedNode node = openOrEmptyContentTag(value);
  AudioChannelType entry;
  entry.input = node.attempt<std::int32_t>("input").value_or(-1);
  return entry;
}

void AudioChannelType::encode(KeyedWriter& writer) const {
  writer.write("input", input);
  writer.write("output", output);
}

AudioChannelsType AudioChannelsType::decode(const XmlValue& value) {
  const KeyedNode node = openOrEmptyContentTag(value);
  AudioChannelsType mapping;
  // An unreadable list costs only that list, not the whole element, so the other one is still
  // read.
  try {
    mapping.channel = node.repeated<AudioChannelType>("channel");
  } catch (const PlaylistException&) {
    mapping.channel.clear();
  }
  try {
    mapping.outputs = node.repeated<std::int32_t>("outputs");
  } catch (const PlaylistException&) {
    mapping.outputs.clear();
  }
  // Inputs 0, 1 with outputs 3, 2 become 0 to 3 and 1 to 2, sorted as 1, 0. Channels beyond the
  // end of the outputs keep -1 and sort ahead of those with an output from 0 up; surplus outputs
  // pair with nothing.
  for (std::size_t i = 0; i < mapping.channel.size() && i < mapping.outputs.size(); ++i)
    mapping.channel[i].output = mapping.outputs[i];
  std::stable_sort(mapping.channel.begin(), mapping.channel.end(),
                   [](const AudioChannelType& a, const AudioChannelType& b) { return a.output < b.output; });
  return mapping;
}

std::optional<AudioChannelsType> AudioChannelsType::firstOutput(std::int64_t n) {
  // The last output is n + 63, so 2147483584 is the largest n accepted. The check also makes the
  // narrowing cast below lossless.
  if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max() - 63)
    return std::nullopt;
  AudioChannelsType mapping;
  mapping.channel.reserve(64);
  for (std::int32_t i = 0; i < 64; ++i) mapping.channel.push_back({i, static_cast<std::int32_t>(n) + i});
  return mapping;
}

void AudioChannelsType::encode(KeyedWriter& writer) const {
  writer.writeRepeated("channel", channel);
  writer.writeRepeated("outputs", outputs);
}

}  // namespace oblanto
