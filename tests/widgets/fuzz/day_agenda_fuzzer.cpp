// libFuzzer target: any bytes as an iCalendar text, read for one day in a zone with a
// daylight-saving change. It may give nothing, but must never crash, hang or throw, and the day's
// events come sorted by start.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "widgets/calendar/model/day_agenda.h"

using namespace oblanto;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const TimeZone zone = TimeZone::named("Europe/Berlin").value_or(TimeZone::utc());
  // 31 March 2024, 10:00 UTC: the day the clocks go forward.
  static const TimePoint now = TimePoint{} + std::chrono::seconds(1711879200);
  const DayAgenda day = dayAgenda(std::string_view(reinterpret_cast<const char*>(data), size), now, zone);
  for (std::size_t i = 1; i < day.events.size(); ++i)
    if (day.events[i].startDate < day.events[i - 1].startDate) __builtin_trap();
  for (const SIEvent& e : day.events) (void)calendarRowText(e);
  return 0;
}
