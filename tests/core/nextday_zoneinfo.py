#!/usr/bin/env python3
"""The first instant of the next local day, from Python's zoneinfo: an account of the tz database
independent of the C library's.

Reads lines "ZONE SECONDS" (an instant, seconds since the epoch) on standard input; for each writes
the first second whose local date is later than the date at that instant, or "unknown" when
zoneinfo knows no such zone.
"""
import sys
from datetime import datetime, timezone
from zoneinfo import ZoneInfo, ZoneInfoNotFoundError


def local_date(seconds, zone):
    return datetime.fromtimestamp(seconds, timezone.utc).astimezone(zone).date()


def next_day_start(zone, now):
    today = local_date(now, zone)
    # Minute by minute (offsets change on whole minutes), then second by second in the last one.
    minute = now - now % 60
    for _ in range(3 * 24 * 60):
        minute += 60
        if local_date(minute, zone) > today:
            for second in range(max(minute - 59, now + 1), minute + 1):
                if local_date(second, zone) > today:
                    return second
    raise SystemExit("no next day within three days in %s" % zone)


for line in sys.stdin:
    if not line.strip():
        continue
    name, seconds = line.split()
    try:
        zone = ZoneInfo(name)
    except (ZoneInfoNotFoundError, ValueError):
        print("unknown")
        continue
    print(next_day_start(zone, int(seconds)))
