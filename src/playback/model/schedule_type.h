#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/model/time_zone.h"

namespace oblanto {

// One entry of "schedules.xml". Times of day are kept as milliseconds since midnight and dates as
// wall-clock fields, so each decision combines them with the day it tests, in its time zone.
struct ScheduleType {
  std::string id;
  std::string name;
  bool active = true;
  long long priority = 0;  // the larger value wins
  std::string element;     // id of the node to play, looked up in the schedule's own playlist
  std::array<bool, 7> weekdays{};  // 0 = sunday ... 6 = saturday; all false means every day
  int from = 0;                    // ms since midnight
  int to = kEndOfDay;              // ms since midnight; earlier than `from`: across midnight
  std::optional<LocalDateTime> validFrom;
  std::optional<LocalDateTime> validTo;

  static constexpr int kEndOfDay = 24 * 3600 * 1000 - 1;  // 23:59:59.999

  bool runsOnWeekday(int weekday) const;
  bool operator==(const ScheduleType&) const = default;
};

// The root of "schedules.xml".
struct SchedulerType {
  double version = 0;
  std::vector<ScheduleType> schedule;
};

// The weekday keys, indexed like LocalDateTime::weekday.
inline constexpr std::array<std::string_view, 7> kWeekdayKeys{"sunday",   "monday", "tuesday", "wednesday",
                                                              "thursday", "friday", "saturday"};

// Decodes the document text; nullopt with `error` on failure (one bad entry fails the file).
std::optional<SchedulerType> decodeSchedulerType(std::string_view xml, std::string* error = nullptr);

// "HH:mm:ss.SSS" to milliseconds since midnight; "yyyy-MM-dd'T'HH:mm:ss.SSS" to wall-clock fields.
std::optional<int> parseTimeOfDay(std::string_view text);
std::optional<LocalDateTime> parseTimestamp(std::string_view text);

// Reading the file of one playlist folder.
struct SchedulesFile {
  enum class Status { absent, failed, ok };
  Status status = Status::absent;
  SchedulerType schedules;
  std::string error;
};
SchedulesFile readSchedulesFile(const std::filesystem::path& folder);

}  // namespace oblanto
