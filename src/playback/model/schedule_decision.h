#pragma once

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "base/model/clock.h"
#include "base/model/time_zone.h"
#include "playback/model/schedule_type.h"

namespace oblanto {

// Whether a schedule's element resolves and is valid now (asked only of schedules whose time
// rule holds). Without one every element counts as playable.
using SchedulePlayable = std::function<bool(std::size_t index)>;

// The window of a schedule that contains `now`, if any: [start, end).
struct ScheduleWindow {
  TimePoint start;
  TimePoint end;
};

// Whether the schedule's time rule (active, validity range, weekday, daily window) holds now.
// A window across midnight belongs to the weekday of the day it opened.
std::optional<ScheduleWindow> currentWindow(const ScheduleType& schedule, TimePoint now, const TimeZone& zone);

// Indexes of the schedules that may run now, best first: greater priority first, ties in list
// order. The first is the winner; the others are tried in turn when the winner fails to start.
std::vector<std::size_t> scheduleCandidates(std::span<const ScheduleType> schedules, TimePoint now,
                                            const TimeZone& zone, const SchedulePlayable& playable = {});

std::optional<std::size_t> decideSchedule(std::span<const ScheduleType> schedules, TimePoint now,
                                          const TimeZone& zone, const SchedulePlayable& playable = {});

// The earliest instant after `now`, at most 8 days ahead, at which the schedule's window opens on
// a day its weekday keys allow and within its validity range.
std::optional<TimePoint> nextStartDate(const ScheduleType& schedule, TimePoint now, const TimeZone& zone);
// The minimum over the active schedules.
std::optional<TimePoint> nextStartDate(std::span<const ScheduleType> schedules, TimePoint now, const TimeZone& zone);

// When the decision must be taken again: the earliest of the next start of any active schedule,
// the end of the winner's window and now + 60 s (which catches validity bounds and clock or
// time-zone changes).
TimePoint nextScheduleBoundary(std::span<const ScheduleType> schedules, std::optional<std::size_t> winner,
                               TimePoint now, const TimeZone& zone);

}  // namespace oblanto
