#include "base/model/time_zone.h"

#include <date/tz.h>

#include <mutex>

#include "base/time_zone/system_time_zone.h"

namespace oblanto {
namespace {

const date::time_zone* locate(const std::string& name) {
  try {
    return date::locate_zone(name);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// TZ as the C library reads it: an optional leading colon, then a zone name or a path into the
// zoneinfo database.
std::string zoneNameFromTzVariable(const std::string& tz) {
  std::string name = tz[0] == ':' ? tz.substr(1) : tz;
  const std::string zoneinfo = "/usr/share/zoneinfo/";
  if (name.rfind(zoneinfo, 0) == 0) name = name.substr(zoneinfo.size());
  return name;
}

// The zone name in a path into the zoneinfo database, wherever the database sits.
std::optional<std::string> zoneNameFromZoneinfoPath(const std::string& path) {
  if (auto pos = path.find("zoneinfo/"); pos != std::string::npos) return path.substr(pos + 9);
  return std::nullopt;
}

std::string systemZoneName() {
  if (auto tz = system_time_zone::tzVariable()) return zoneNameFromTzVariable(*tz);
  if (auto target = system_time_zone::localtimeTarget()) {
    if (auto name = zoneNameFromZoneinfoPath(*target)) return *name;
  }
  if (auto name = system_time_zone::timezoneFileName()) return *name;
  return "UTC";
}

}  // namespace

TimeZone TimeZone::current() {
  // Cache the last lookup: resolving the name is cheap, locating the zone less so.
  // Never destroyed: every log line reads them, also while the program ends.
  static auto* mutex = new std::mutex;
  static auto* lastName = new std::string;
  static const date::time_zone* lastZone = nullptr;
  std::string name = systemZoneName();
  std::lock_guard lock(*mutex);
  if (lastZone == nullptr || name != *lastName) {
    const date::time_zone* zone = locate(name);
    if (zone == nullptr) {
      zone = locate("UTC");
      name = "UTC";
    }
    *lastName = name;
    lastZone = zone;
  }
  return TimeZone(lastZone, *lastName);
}

TimeZone TimeZone::utc() {
  static const date::time_zone* zone = locate("UTC");
  return TimeZone(zone, "UTC");
}

std::optional<TimeZone> TimeZone::named(const std::string& name) {
  if (const date::time_zone* zone = locate(name)) return TimeZone(zone, name);
  return std::nullopt;
}

LocalDateTime TimeZone::toLocal(TimePoint t) const {
  using namespace std::chrono;
  const auto ms = time_point_cast<milliseconds>(t);
  const auto local = zone_->to_local(ms);
  const auto dayPoint = date::floor<date::days>(local);
  const date::year_month_day ymd{dayPoint};
  const date::hh_mm_ss<milliseconds> time{local - dayPoint};
  LocalDateTime out;
  out.year = static_cast<int>(ymd.year());
  out.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  out.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  out.hour = static_cast<int>(time.hours().count());
  out.minute = static_cast<int>(time.minutes().count());
  out.second = static_cast<int>(time.seconds().count());
  out.millisecond = static_cast<int>(time.subseconds().count());
  out.weekday = static_cast<int>(date::weekday{dayPoint}.c_encoding());
  return out;
}

TimePoint TimeZone::fromLocal(const LocalDateTime& l) const {
  using namespace std::chrono;
  const date::local_days day{date::year{l.year} / l.month / l.day};
  const auto local = day + hours{l.hour} + minutes{l.minute} + seconds{l.second} + milliseconds{l.millisecond};
  const auto info = zone_->get_info(local);
  sys_time<milliseconds> sys;
  switch (info.result) {
    case date::local_info::unique:
    case date::local_info::ambiguous:
      sys = sys_time<milliseconds>{(local - info.first.offset).time_since_epoch()};
      break;
    case date::local_info::nonexistent:
      // The clock jumped over this time: keep the offset in force before the jump.
      sys = sys_time<milliseconds>{(local - info.first.offset).time_since_epoch()};
      break;
  }
  return time_point_cast<TimePoint::duration>(sys);
}

std::chrono::seconds TimeZone::offsetAt(TimePoint t) const {
  return zone_->get_info(std::chrono::time_point_cast<std::chrono::seconds>(t)).offset;
}

}  // namespace oblanto
