#pragma once

// Routing of a media file's channels to output channels of the audio device ("audiochannel").
// XML: repeated "channel" children (each with "input") and repeated "outputs" children (one whole
// number each), without wrappers; the i-th output belongs to the i-th channel.

#include <cstdint>
#include <optional>
#include <vector>

namespace oblanto {

class KeyedWriter;
class XmlValue;

struct AudioChannelType {
  std::int32_t input = -1;   // channel of the media file, from 0; -1 is none
  std::int32_t output = -1;  // channel of the device, from 0; assigned by the mapping, never read

  // Fails with emptyContentTag when the element is not a keyed record; a bad "input" stays -1.
  static AudioChannelType decode(const XmlValue& value);
  void encode(KeyedWriter& writer) const;
  friend bool operator==(const AudioChannelType&, const AudioChannelType&) = default;
};

struct AudioChannelsType {
  std::vector<AudioChannelType> channel;  // sorted by output, stable
  std::vector<std::int32_t> outputs;

  // Fails with emptyContentTag when the element is not a keyed record; unreadable lists are empty.
  static AudioChannelsType decode(const XmlValue& value);
  // 64 consecutive channels: input i to output n + i. None when n + 63 does not fit 32 bits.
  static std::optional<AudioChannelsType> firstOutput(std::int64_t n);
  void encode(KeyedWriter& writer) const;
  friend bool operator==(const AudioChannelsType&, const AudioChannelsType&) = default;
};

}  // namespace oblanto
