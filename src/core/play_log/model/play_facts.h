#pragma once

#include <optional>
#include <string>

#include "base/model/clock.h"
#include "base/model/time_zone.h"
#include "core/play_log/model/play_log.h"

namespace oblanto {

// One node of the played slide's ancestry, as its play-log columns show it.
struct PlayLogNode {
  std::optional<std::string> name;  // `params.name` already passed through filterScheduleText
  std::optional<std::string> id;
};

// What the playback side knows about one finished play, in plain values. The collector adds the
// serial, the player name, the start's date and time and the duration (PlayLogCollector::makePlayLog).
struct PlayFacts {
  PlayLog::LogType logType = PlayLog::LogType::Slide;
  TimePoint start;
  // The slide's ancestors and the slide itself (for a component: the content's slide). An absent
  // one leaves its two columns empty; without a node all four stay absent.
  std::optional<PlayLogNode> contentGroup;  // fourth ancestor, the root
  std::optional<PlayLogNode> channel;       // third ancestor
  std::optional<PlayLogNode> program;       // second ancestor
  std::optional<PlayLogNode> composition;   // the node itself
  std::optional<double> estimatedDuration;  // seconds: the planned duration
  std::optional<std::string> referenceId;   // the customer reference; absent when empty
  std::optional<std::string> customerId;    // component records: the component's name
  std::optional<std::string> componentId;   // component records: the component model's id
  std::string trigger;                      // Trigger::description() of the play's state
  std::string scheduler;                    // "active", "active - no Schedule to play", "inactive"
};

// What the player adds to every record.
struct PlayLogContext {
  std::string serial;
  std::string playerName;
  TimePoint now;  // the moment the record is built: the end of the play
  TimeZone zone;  // dates and times are local to this zone
};

PlayLog makePlayLog(const PlayFacts& facts, const PlayLogContext& context);

// Seconds with a point and exactly two decimals, the nearest value taken ("%.2f" in the C locale,
// whatever the process's locale is).
std::string formatSeconds(double seconds);

}  // namespace oblanto
