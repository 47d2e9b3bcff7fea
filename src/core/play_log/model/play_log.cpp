/*
 * Maps a play record to its row of text columns and back. The order of the key enum, both name
 * tables, columns() and the indexes in decode() must agree, because position alone links a value
 * to its heading. A new column therefore means changing all of them together with kColumnCount.
 */
#include "core/play_log/model/play_log.h"

#include "base/uuid.h"

namespace oblanto {
namespace {

constexpr std::array<std::string_view, PlayLog::kColumnCount> kKeyNames = {
    "serial",  "playerName", "date",          "time",       "contentGroup",      "contentGroupId", "channel",
    "channelId", "program",  "programId",     "composition", "compositionId",    "estimatedDuration",
    "duration", "referenceId", "customerId",  "trigger",    "scheduler",         "logType"};

// A missing entry would still compile and leave an empty heading at the end, so count the entries
// when editing.
constexpr std::array<std::string_view, PlayLog::kColumnCount> kHeadings = {
    "Serial",   "Player Name", "Date",         "Time",         "Content Group", "Content Group ID", "Channel",
    "Channel ID", "Program",   "Program ID",   "Composition/File", "CompositionID", "Est.Duration", "Duration",
    "Reference ID", "Customer ID", "Trigger",  "Scheduler",    "LogType"};

std::optional<std::string_view> view(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  return std::string_view(*value);
}

// The row format cannot tell an absent value from an empty one, so a field that was present but
// empty comes back as nullopt.
std::optional<std::string> optionalField(const std::string& field) {
  if (field.empty()) return std::nullopt;
  return field;
}

}  // namespace

// The views point into this record's strings, so they are valid only while it lives unchanged; the
// log type's view points to a literal.
std::array<std::optional<std::string_view>, PlayLog::kColumnCount> PlayLog::columns() const {
  return {serial,         playerName,        date,       time,           view(contentGroup), view(contentGroupId),
          view(channel),  view(channelId),   view(program), view(programId), view(composition),
          view(compositionId), view(estimatedDuration), duration, view(referenceId), view(customerId), trigger,
          scheduler,      toString(logType)};
}

std::optional<PlayLog> PlayLog::decode(std::span<const std::string> f) {
  if (f.size() != kColumnCount) return std::nullopt;
  // Checking the type also turns away a header row, whose last field is "LogType" and matches
  // neither name. The other fields are taken as they are, without checking dates or numbers.
  const auto type = playLogTypeFromString(f[18]);
  if (!type) return std::nullopt;
  PlayLog log;
  log.id = makeUuidV4();
  log.serial = f[0];
  log.playerName = f[1];
  log.date = f[2];
  log.time = f[3];
  log.contentGroup = optionalField(f[4]);
  log.contentGroupId = optionalField(f[5]);
  log.channel = optionalField(f[6]);
  log.channelId = optionalField(f[7]);
  log.program = optionalField(f[8]);
  log.programId = optionalField(f[9]);
  log.composition = optionalField(f[10]);
  log.compositionId = optionalField(f[11]);
  log.estimatedDuration = optionalField(f[12]);
  log.duration = f[13];
  log.referenceId = optionalField(f[14]);
  log.customerId = optionalField(f[15]);
  log.trigger = f[16];
  log.scheduler = f[17];
  log.logType = *type;
  return log;
}

std::string_view toString(PlayLog::LogType type) {
  return type == PlayLog::LogType::Slide ? "Slide" : "Component";
}

std::optional<PlayLog::LogType> playLogTypeFromString(std::string_view text) {
  if (text == "Slide") return PlayLog::LogType::Slide;
  if (text == "Component") return PlayLog::LogType::Component;
  return std::nullopt;
}

// at() throws std::out_of_range for an integer cast to a key outside the table.
std::string_view codingKeyName(PlayLog::CodingKeys key) { return kKeyNames.at(static_cast<size_t>(key)); }

const std::array<std::string_view, PlayLog::kColumnCount>& playLogColumnHeadings() { return kHeadings; }

}  // namespace oblanto
