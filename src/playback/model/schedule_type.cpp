#include "playback/model/schedule_type.h"

#include <fstream>
#include <sstream>

#include <pugixml.hpp>

#include "core/model/date_formatter.h"
#include "playback/model/xml_keys.h"

namespace oblanto {
namespace {

using xmlkeys::value;

std::optional<ScheduleType> decodeSchedule(const pugi::xml_node& node, std::string& error) {
  ScheduleType s;
  s.id = value(node, "id").value_or("");
  s.name = value(node, "name").value_or("");
  auto flag = [&](const char* key, bool& out) {
    if (auto text = value(node, key)) {
      auto parsed = xmlkeys::parseFlag(*text);
      if (!parsed) {
        error = std::string("value of \"") + key + "\" is not a flag: " + *text;
        return false;
      }
      out = *parsed;
    }
    return true;
  };
  if (!flag("active", s.active)) return std::nullopt;
  if (auto text = value(node, "priority")) {
    auto number = xmlkeys::parseInteger(*text);
    if (!number) {
      error = "value of \"priority\" is not an integer: " + *text;
      return std::nullopt;
    }
    s.priority = *number;
  }
  auto element = value(node, "element");
  if (!element) {
    error = "no value found for \"element\"";
    return std::nullopt;
  }
  s.element = *element;
  for (std::size_t day = 0; day < kWeekdayKeys.size(); ++day) {
    bool set = false;
    if (!flag(std::string(kWeekdayKeys[day]).c_str(), set)) return std::nullopt;
    s.weekdays[day] = set;
  }
  for (auto [key, field] : {std::pair{"from", &s.from}, std::pair{"to", &s.to}}) {
    if (auto text = value(node, key)) {
      auto ms = parseTimeOfDay(*text);
      if (!ms) {
        error = std::string("value of \"") + key + "\" is not a time of day: " + *text;
        return std::nullopt;
      }
      *field = *ms;
    }
  }
  for (auto [key, field] : {std::pair{"validFrom", &s.validFrom}, std::pair{"validTo", &s.validTo}}) {
    if (auto text = value(node, key)) {
      auto date = parseTimestamp(*text);
      if (!date) {
        error = std::string("value of \"") + key + "\" is not a timestamp: " + *text;
        return std::nullopt;
      }
      *field = *date;
    }
  }
  return s;
}

}  // namespace

bool ScheduleType::runsOnWeekday(int weekday) const {
  bool any = false;
  for (bool day : weekdays) any = any || day;
  return !any || weekdays.at(static_cast<std::size_t>(weekday));
}

std::optional<int> parseTimeOfDay(std::string_view text) {
  static const DateFormatter formatter("HH:mm:ss.SSS", TimePoint{}, TimeZone::utc());
  auto parsed = formatter.parse(text, TimePoint{});
  if (!parsed) return std::nullopt;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(parsed->time_since_epoch()).count();
  if (ms < 0 || ms > ScheduleType::kEndOfDay) return std::nullopt;
  return static_cast<int>(ms);
}

std::optional<LocalDateTime> parseTimestamp(std::string_view text) {
  static const DateFormatter formatter("yyyy-MM-dd'T'HH:mm:ss.SSS", std::nullopt, TimeZone::utc());
  auto parsed = formatter.parse(text);
  if (!parsed) return std::nullopt;
  LocalDateTime local = TimeZone::utc().toLocal(*parsed);
  local.weekday = 0;  // not part of the value; filled in again by conversions
  return local;
}

std::optional<SchedulerType> decodeSchedulerType(std::string_view xml, std::string* error) {
  std::string message;
  auto fail = [&]() -> std::optional<SchedulerType> {
    if (error != nullptr) *error = message;
    return std::nullopt;
  };
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(xml.data(), xml.size());
  if (!parsed) {
    message = std::string("XML parse error: ") + parsed.description() + " at offset " + std::to_string(parsed.offset);
    return fail();
  }
  const pugi::xml_node root = document.document_element();
  SchedulerType out;
  auto version = value(root, "version");
  if (!version) {
    message = "no value found for \"version\"";
    return fail();
  }
  auto number = xmlkeys::parseDouble(*version);
  if (!number) {
    message = "value of \"version\" is not a number: " + *version;
    return fail();
  }
  out.version = *number;
  for (const pugi::xml_node node : root.children("schedule")) {
    auto entry = decodeSchedule(node, message);
    if (!entry) {
      message = "schedule " + std::to_string(out.schedule.size() + 1) + ": " + message;
      return fail();
    }
    out.schedule.push_back(std::move(*entry));
  }
  return out;
}

SchedulesFile readSchedulesFile(const std::filesystem::path& folder) {
  SchedulesFile result;
  std::ifstream file(folder / "schedules.xml", std::ios::binary);
  if (!file) return result;
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return result;
  auto decoded = decodeSchedulerType(text.str(), &result.error);
  if (!decoded) {
    result.status = SchedulesFile::Status::failed;
    return result;
  }
  result.status = SchedulesFile::Status::ok;
  result.schedules = std::move(*decoded);
  return result;
}

}  // namespace oblanto
