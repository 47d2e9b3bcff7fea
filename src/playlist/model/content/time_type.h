#pragma once

// When a node or content element plays: the "time" record of every parameter record.

#include <cstdint>
#include <string>

#include "playlist/model/reading/keyword.h"
#include "playlist/model/reading/shared_text.h"

namespace oblanto {

class KeyedWriter;
class XmlValue;

// The end behaviour of a node; derived from start and loop when decoding (`once` only in code).
enum class PlaybackType : std::uint8_t { next, once, loop, nostart };

template <>
struct KeywordTable<PlaybackType> {
  static constexpr std::array<std::string_view, 4> keywords{"next", "once", "loop", "nostart"};
};

// Laid out by size: every content element holds one.
struct TimeType {
  // The texts are shared: a group's elements hold the same few.
  SharedText<> durationtype;  // "absolute" (own duration counts), "infinite" (no end), or other
  SharedText<> childplayback;
  SharedText<"0.0"> calculated;  // the slide's total duration as text: seconds or "infinite"
  float duration = 0;            // seconds
  float delay = 0;               // seconds
  bool start = false;
  bool loop = false;
  bool leading = false;
  bool random = false;
  PlaybackType mode = PlaybackType::nostart;

  // Built in code: loop is true exactly when mode is loop; leading false; calculated "0.0".
  static TimeType make(std::string durationtype, std::string childplayback, float duration, bool start, float delay,
                       PlaybackType mode, bool random);

  static TimeType decode(const XmlValue& value);
  void encode(KeyedWriter& writer) const;

  friend bool operator==(const TimeType&, const TimeType&) = default;
};

}  // namespace oblanto
