/*
 * Builds the finished text record of a play from the playback side's facts and the player's
 * context. Date, time and durations are turned into strings here, so later steps only copy text.
 * The clock value and zone come in through the context, which leaves the new random id as the one
 * part that differs between equal calls.
 */
#include "core/play_log/model/play_facts.h"

#include <charconv>
#include <cmath>

#include "base/model/date_formatter.h"
#include "base/uuid.h"

namespace oblanto {

std::string formatSeconds(double seconds) {
  if (std::isnan(seconds)) return "nan";
  if (std::isinf(seconds)) return seconds > 0 ? "inf" : "-inf";
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 2);
  // A value with too many digits for the buffer gives an empty string.
  if (ec != std::errc{}) return {};
  return std::string(buffer, end);
}

PlayLog makePlayLog(const PlayFacts& facts, const PlayLogContext& context) {
  PlayLog log;
  log.id = makeUuidV4();
  log.componentId = facts.componentId;
  log.serial = context.serial;
  log.playerName = context.playerName;
  log.date = DateFormatter("yyyy-MM-dd", std::nullopt, context.zone).format(facts.start);
  log.time = DateFormatter("HH:mm:ss", std::nullopt, context.zone).format(facts.start);
  const auto fill = [](const std::optional<PlayLogNode>& node, std::optional<std::string>& name,
                       std::optional<std::string>& id) {
    if (!node) return;
    name = node->name;
    id = node->id;
  };
  fill(facts.contentGroup, log.contentGroup, log.contentGroupId);
  fill(facts.channel, log.channel, log.channelId);
  fill(facts.program, log.program, log.programId);
  fill(facts.composition, log.composition, log.compositionId);
  if (facts.estimatedDuration) log.estimatedDuration = formatSeconds(*facts.estimatedDuration);
  // Date and time describe the start, the duration runs to `now`: a play from 23:59:50 to 00:00:10
  // keeps the earlier day and gets "20.00".
  log.duration = formatSeconds(std::chrono::duration<double>(context.now - facts.start).count());
  if (facts.referenceId && !facts.referenceId->empty()) log.referenceId = facts.referenceId;
  log.customerId = facts.customerId;
  log.trigger = facts.trigger;
  log.scheduler = facts.scheduler;
  log.logType = facts.logType;
  return log;
}

}  // namespace oblanto
