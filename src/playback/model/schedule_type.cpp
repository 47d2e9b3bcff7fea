/*
 * Turns schedules.xml into SchedulerType values. readSchedulesFile loads the text and passes it to
 * decodeSchedulerType, which parses the XML and decodes the root and then its entries. Bad values
 * found on the way are thrown and become an error text there, so one bad entry yields no schedules
 * at all. Times are stored without a time zone; whoever uses them supplies it.
 */
#include "playback/model/schedule_type.h"

#include <cerrno>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "base/file_text.h"
#include "base/model/date_formatter.h"
#include "playlist/model/reading/keyed_node.h"
#include "playlist/model/reading/xml_document.h"

namespace oblanto {
namespace {

// Wall-clock texts that the keyed reader cannot check itself; caught as decoding errors.
[[noreturn]] void failValue(const std::string& key, const std::string& text, const char* what) {
  throw std::runtime_error("value of \"" + key + "\" is not " + what + ": " + text);
}

ScheduleType decodeSchedule(const XmlValue& value) {
  const KeyedNode node = value.keyed();
  ScheduleType s;
  s.id = node.optional<std::string>("id").value_or("");
  s.name = node.optional<std::string>("name").value_or("");
  s.active = node.optional<bool>("active").value_or(true);
  s.priority = node.optional<std::int64_t>("priority").value_or(0);
  // The one key an entry must have; the others fall back to defaults.
  s.element = node.require<std::string>("element");
  for (std::size_t day = 0; day < kWeekdayKeys.size(); ++day) {
    s.weekdays[day] = node.optional<bool>(kWeekdayKeys[day]).value_or(false);
  }
  // An absent key leaves the field at its initializer, so an entry with neither time covers the
  // whole day.
  for (auto [key, field] : {std::pair{"from", &s.from}, std::pair{"to", &s.to}}) {
    if (auto text = node.optional<std::string>(key)) {
      auto ms = parseTimeOfDay(*text);
      if (!ms) failValue(key, *text, "a time of day");
      *field = *ms;
    }
  }
  for (auto [key, field] : {std::pair{"validFrom", &s.validFrom}, std::pair{"validTo", &s.validTo}}) {
    if (auto text = node.optional<std::string>(key)) {
      auto date = parseTimestamp(*text);
      if (!date) failValue(key, *text, "a timestamp");
      *field = *date;
    }
  }
  return s;
}

SchedulerType decodeRoot(const XmlValue& value) {
  const KeyedNode node = value.keyed();
  SchedulerType out;
  out.version = node.require<double>("version");
  for (const XmlValue& entry : node.repeatedElements("schedule")) out.schedule.push_back(decodeSchedule(entry));
  return out;
}

}  // namespace

bool ScheduleType::runsOnWeekday(int weekday) const {
  // With no day set every weekday is allowed; otherwise `at` throws for an index outside 0 to 6.
  bool any = false;
  for (bool day : weekdays) any = any || day;
  return !any || weekdays.at(static_cast<std::size_t>(weekday));
}

std::optional<int> parseTimeOfDay(std::string_view text) {
  // Parsing against the epoch day in UTC makes the instant's distance from the epoch the time of
  // day: "01:30:00.000" gives 5'400'000.
  static const DateFormatter formatter("HH:mm:ss.SSS", TimePoint{}, TimeZone::utc());
  auto parsed = formatter.parse(text, TimePoint{});
  if (!parsed) return std::nullopt;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(parsed->time_since_epoch()).count();
  if (ms < 0 || ms > ScheduleType::kEndOfDay) return std::nullopt;
  return static_cast<int>(ms);
}

std::optional<LocalDateTime> parseTimestamp(std::string_view text) {
  // UTC is used both for parsing and for splitting into fields, so they come back as written and
  // no daylight-saving change can shift them.
  static const DateFormatter formatter("yyyy-MM-dd'T'HH:mm:ss.SSS", std::nullopt, TimeZone::utc());
  auto parsed = formatter.parse(text);
  if (!parsed) return std::nullopt;
  LocalDateTime local = TimeZone::utc().toLocal(*parsed);
  local.weekday = 0;  // not part of the value; filled in again by conversions
  return local;
}

std::optional<SchedulerType> decodeSchedulerType(std::string_view xml, std::string* error) {
  auto decoded = decodeCatching([&] { return decodeRoot(XmlDocument::parse(xml).root()); });
  if (!decoded) {
    if (error != nullptr) *error = decoded.description();
    return std::nullopt;
  }
  return std::move(decoded).value();
}

SchedulesFile readSchedulesFile(const std::filesystem::path& folder) {
  SchedulesFile result;
  const auto text = readFileText(folder / "schedules.xml", std::numeric_limits<std::uintmax_t>::max());
  if (!text) {
    // errno must still be the one left by the read, so no other call may come between. A read that
    // fails for another reason keeps the status absent.
    if (notRegularFile(errno)) {
      result.status = SchedulesFile::Status::failed;
      result.error = "schedules.xml is not a regular file";
    }
    return result;
  }
  auto decoded = decodeSchedulerType(*text, &result.error);
  if (!decoded) {
    result.status = SchedulesFile::Status::failed;
    return result;
  }
  result.status = SchedulesFile::Status::ok;
  result.schedules = std::move(*decoded);
  return result;
}

}  // namespace oblanto
