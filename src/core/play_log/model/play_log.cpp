#include "core/play_log/model/play_log.h"

#include <cstdint>
#include <random>

namespace oblanto {
namespace {

constexpr std::array<std::string_view, PlayLog::kColumnCount> kKeyNames = {
    "serial",  "playerName", "date",          "time",       "contentGroup",      "contentGroupId", "channel",
    "channelId", "program",  "programId",     "composition", "compositionId",    "estimatedDuration",
    "duration", "referenceId", "customerId",  "trigger",    "scheduler",         "logType"};

constexpr std::array<std::string_view, PlayLog::kColumnCount> kHeadings = {
    "Serial",   "Player Name", "Date",         "Time",         "Content Group", "Content Group ID", "Channel",
    "Channel ID", "Program",   "Program ID",   "Composition/File", "CompositionID", "Est.Duration", "Duration",
    "Reference ID", "Customer ID", "Trigger",  "Scheduler",    "LogType"};

std::optional<std::string_view> view(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  return std::string_view(*value);
}

std::optional<std::string> optionalField(const std::string& field) {
  if (field.empty()) return std::nullopt;
  return field;
}

}  // namespace

std::array<std::optional<std::string_view>, PlayLog::kColumnCount> PlayLog::columns() const {
  return {serial,         playerName,        date,       time,           view(contentGroup), view(contentGroupId),
          view(channel),  view(channelId),   view(program), view(programId), view(composition),
          view(compositionId), view(estimatedDuration), duration, view(referenceId), view(customerId), trigger,
          scheduler,      toString(logType)};
}

std::optional<PlayLog> PlayLog::decode(std::span<const std::string> f) {
  if (f.size() != kColumnCount) return std::nullopt;
  const auto type = playLogTypeFromString(f[18]);
  if (!type) return std::nullopt;
  PlayLog log;
  log.id = makeUuidString();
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

std::string_view codingKeyName(PlayLog::CodingKeys key) { return kKeyNames.at(static_cast<size_t>(key)); }

const std::array<std::string_view, PlayLog::kColumnCount>& playLogColumnHeadings() { return kHeadings; }

std::string makeUuidString() {
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::array<std::uint8_t, 16> bytes;
  for (size_t i = 0; i < bytes.size(); i += 8) {
    const std::uint64_t r = random();
    for (size_t j = 0; j < 8; ++j) bytes[i + j] = static_cast<std::uint8_t>(r >> (8 * j));
  }
  bytes[6] = (bytes[6] & 0x0F) | 0x40;  // version 4
  bytes[8] = (bytes[8] & 0x3F) | 0x80;  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(36);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0x0F];
  }
  return out;
}

}  // namespace oblanto
