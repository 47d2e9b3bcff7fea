#!/usr/bin/python3
"""Prints the events of an iCalendar file that overlap one local day, as python-icalendar and
zoneinfo read them (recurrences expanded with dateutil), as JSON: summary, local start and end
("HH:MM"), sorted by start with the file order kept for equal starts."""
import datetime as dt
import json
import sys
from zoneinfo import ZoneInfo

from dateutil.rrule import rrulestr
from icalendar import Calendar

path, day_text, zone_name = sys.argv[1:4]
zone = ZoneInfo(zone_name)
day = dt.date.fromisoformat(day_text)
day_start = dt.datetime.combine(day, dt.time(), zone)
day_end = dt.datetime.combine(day + dt.timedelta(days=1), dt.time(), zone)


def instant(value, tzid):
    if isinstance(value, dt.datetime):
        if value.tzinfo is not None:
            # python-icalendar 4 gives pytz zones; take the zone by name for zoneinfo's rules.
            name = tzid or str(value.tzinfo)
            if name == "UTC":
                return value.astimezone(dt.timezone.utc)
            return value.replace(tzinfo=ZoneInfo(name))
        return value.replace(tzinfo=zone)
    return dt.datetime.combine(value, dt.time(), zone)


with open(path, "rb") as f:
    cal = Calendar.from_ical(f.read())
found = []
for order, ev in enumerate(cal.walk("VEVENT")):
    if "SUMMARY" not in ev or "DTSTART" not in ev:
        continue
    tzid = ev["DTSTART"].params.get("TZID")
    start = instant(ev["DTSTART"].dt, tzid)
    end = instant(ev["DTEND"].dt, ev["DTEND"].params.get("TZID")) if "DTEND" in ev else start
    length = end - start
    starts = [start]
    if "RRULE" in ev:
        # Wall-clock recurrence in the event's own zone.
        naive = start.replace(tzinfo=None)
        rule = rrulestr(ev["RRULE"].to_ical().decode(), dtstart=naive, ignoretz=True)
        until = (day_end.astimezone(start.tzinfo)).replace(tzinfo=None)
        excluded = set()
        for ex in ev.get("EXDATE", []) if isinstance(ev.get("EXDATE"), list) else [ev.get("EXDATE")] if ev.get("EXDATE") else []:
            for d in ex.dts:
                excluded.add(instant(d.dt, ex.params.get("TZID")))
        starts = [s.replace(tzinfo=start.tzinfo) for s in rule.between(naive - dt.timedelta(days=400), until, inc=True)]
        starts = [s for s in starts if s not in excluded]
    for s in starts:
        e = s + length
        if s < day_end and e > day_start:
            found.append((s, order, str(ev["SUMMARY"]), s.astimezone(zone).strftime("%H:%M"),
                          e.astimezone(zone).strftime("%H:%M")))
found.sort(key=lambda f: (f[0].timestamp(), f[1]))
print(json.dumps([{"summary": f[2], "start": f[3], "end": f[4]} for f in found]))
