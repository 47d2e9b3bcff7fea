#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace oblanto {

// One proof-of-play record: a play of a main-layer slide, or of a component that carries a
// customer reference. Every written field is plain text, already formatted; `id` and
// `componentId` are never written.
struct PlayLog {
  enum class LogType { Slide, Component };

  // One key per written field; the integer is the field's CSV column.
  enum class CodingKeys : int {
    serial = 0,
    playerName,
    date,
    time,
    contentGroup,
    contentGroupId,
    channel,
    channelId,
    program,
    programId,
    composition,
    compositionId,
    estimatedDuration,
    duration,
    referenceId,
    customerId,
    trigger,
    scheduler,
    logType,
  };
  static constexpr size_t kColumnCount = 19;

  std::string id;  // a random UUID
  std::optional<std::string> componentId;
  std::string serial;
  std::string playerName;
  std::string date;  // "yyyy-MM-dd" of the start
  std::string time;  // "HH:mm:ss" of the start
  std::optional<std::string> contentGroup;
  std::optional<std::string> contentGroupId;
  std::optional<std::string> channel;
  std::optional<std::string> channelId;
  std::optional<std::string> program;
  std::optional<std::string> programId;
  std::optional<std::string> composition;
  std::optional<std::string> compositionId;
  std::optional<std::string> estimatedDuration;  // "%.2f"
  std::string duration;                          // "%.2f"
  std::optional<std::string> referenceId;
  std::optional<std::string> customerId;
  std::string trigger;
  std::string scheduler;
  LogType logType = LogType::Slide;

  // The 19 written fields in column order; an absent value is nullopt. Views into this record.
  std::array<std::optional<std::string_view>, kColumnCount> columns() const;

  // The decoder over the same keys: 19 fields in column order (an empty field reads as absent
  // for the optional columns). The record gets a new `id` and no `componentId`; nullopt when the
  // field count or the log type is wrong.
  static std::optional<PlayLog> decode(std::span<const std::string> fields);
};

// "Slide", "Component"
std::string_view toString(PlayLog::LogType type);
std::optional<PlayLog::LogType> playLogTypeFromString(std::string_view text);

// The field name of a key: "serial" ... "logType".
std::string_view codingKeyName(PlayLog::CodingKeys key);

// The header row: "Serial" ... "LogType", in column order.
const std::array<std::string_view, PlayLog::kColumnCount>& playLogColumnHeadings();

}  // namespace oblanto
