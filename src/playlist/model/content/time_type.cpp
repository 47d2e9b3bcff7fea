#include "playlist/model/content/time_type.h"

#include "playlist/model/reading/keyed_writer.h"
#include "playlist/model/reading/record_fields.h"

namespace oblanto {
namespace {

constexpr auto kTimeKeys = recordKeys("durationtype", "childplayback", "duration", "start", "delay", "loop", "leading",
                                      "calculated", "random");

}  // namespace

TimeType TimeType::make(std::string durationtype, std::string childplayback, float duration, bool start, float delay,
                        PlaybackType mode, bool random) {
  TimeType t;
  t.durationtype = std::move(durationtype);
  t.childplayback = std::move(childplayback);
  t.duration = duration;
  t.start = start;
  t.delay = delay;
  t.mode = mode;
  t.random = random;
  t.loop = mode == PlaybackType::loop;
  return t;
}

TimeType TimeType::decode(const XmlValue& value) {
  const RecordFields<kTimeKeys> node(value);
  TimeType t;
  t.durationtype = node.require<std::string>("durationtype");
  t.childplayback = node.require<std::string>("childplayback");
  t.duration = node.require<float>("duration");
  t.start = node.require<bool>("start");
  t.delay = node.require<float>("delay");
  t.loop = node.require<bool>("loop");
  // A "mode" key in the file is never read: the mode follows start and loop.
  t.mode = !t.start ? PlaybackType::nostart : (t.loop ? PlaybackType::loop : PlaybackType::next);
  t.leading = node.optional<bool>("leading").value_or(false);
  if (auto calculated = node.attempt<std::string>("calculated")) t.calculated = std::move(*calculated);
  t.random = node.attempt<bool>("random").value_or(false);
  return t;
}

void TimeType::encode(KeyedWriter& writer) const {
  writer.write("durationtype", durationtype);
  writer.write("childplayback", childplayback);
  writer.write("duration", duration);
  writer.write("start", start);
  writer.write("delay", delay);
  writer.write("loop", loop);
  writer.write("leading", leading);
  writer.write("calculated", calculated);
  writer.write("mode", mode);
  writer.write("random", random);
}

}  // namespace oblanto
