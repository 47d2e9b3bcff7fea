/*
 * Builds, reads and writes the timing record of a node or content element. Both ways of making one
 * keep mode and loop in step, but from opposite ends: make derives loop from the given mode, while
 * decode derives mode from start and loop. Code that later changes one of these fields has to
 * change the others itself.
 */
#include "playlist/model/content/time_type.h"

#include "playlist/model/reading/keyed_writer.h"
#include "playlist/model/reading/record_fields.h"

namespace oblanto {
namespace {

constexpr auto kTimeKeys = recordKeys("durationtype", "childplayback", "duration", "start", "delay", "loop", "leading",
                                      "calculated", "random");
constexpr auto kTimeIndexed = kTimeKeys.set();
// "leading", "calculated" and "random" are left out here, so a record without them still decodes
// and keeps the defaults false, "0.0" and false.
constexpr auto kTimeRequired = kTimeKeys.set("durationtype", "childplayback", "duration", "start", "delay", "loop");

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
  // Only loop follows from mode; start is taken as given, so a caller passing nostart must pass
  // start as false itself.
  t.loop = mode == PlaybackType::loop;
  return t;
}

TimeType TimeType::decode(const XmlValue& value) {
  TimeType t;
  const auto read = [&](std::size_t key, const XmlValue& v) {
    switch (key) {
      case kTimeKeys.at("durationtype"): t.durationtype = readAs<SharedText<>>(v); break;
      case kTimeKeys.at("childplayback"): t.childplayback = readAs<SharedText<>>(v); break;
      case kTimeKeys.at("duration"): t.duration = readAs<float>(v); break;
      case kTimeKeys.at("start"): t.start = readAs<bool>(v); break;
      case kTimeKeys.at("delay"): t.delay = readAs<float>(v); break;
      case kTimeKeys.at("loop"): t.loop = readAs<bool>(v); break;
      case kTimeKeys.at("leading"): t.leading = readAs<bool>(v); break;
      case kTimeKeys.at("calculated"):
        // A value that cannot be read leaves the default "0.0" in place instead of failing the
        // record.
        if (auto calculated = tolerantRead<SharedText<"0.0">>(v)) t.calculated = std::move(*calculated);
        break;
      case kTimeKeys.at("random"): t.random = tolerantRead<bool>(v).value_or(false); break;
    }
  };
  const RecordWalk<kTimeKeys, kTimeIndexed, kTimeRequired> node(value, read);
  node.settle();
  // A "mode" key in the file is never read: the mode follows start and loop.
  t.mode = !t.start ? PlaybackType::nostart : (t.loop ? PlaybackType::loop : PlaybackType::next);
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
  // The mode is written although decode derives its own. A record made with once and start true
  // has loop false, so it reads back as next.
  writer.write("mode", mode);
  writer.write("random", random);
}

}  // namespace oblanto
