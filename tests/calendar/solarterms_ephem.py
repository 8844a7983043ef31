#!/usr/bin/env python3
"""Checks every solar term of 1900-2100 from solarterm-gen against PyEphem, an independent ephemeris.

Usage: solarterms_ephem.py SOLARTERM-GEN

PyEphem (VSOP87, truncated) finds when the Sun's apparent longitude of date reaches each term's value,
starting from our instant. The two ephemerides are compared in TT, each instant carried there by its own
ΔT: PyEphem forecasts ΔT from its table's end (about 2018) on its own (73.8 s for 2026 where TT - UTC is
69.2 s, 225 s for 2100), and a forecast is no fault of the ephemeris. Up to 2018 the ΔT are compared
too, and the UTC instants as PyEphem gives them.
"""
import math
import subprocess
import sys

import ephem

FIRST, LAST = 1900, 2100
TOLERANCE = 30.0  # seconds; PyEphem's truncated VSOP87 is good to about 0.5", 12 s of the Sun's motion
DELTA_T_TOLERANCE = 1.0  # seconds: PyEphem's is TT - UT1 (within 0.9 s of TT - UTC), ours before 1972 a fit
PYEPHEM_DELTA_T_OBSERVED_UNTIL = 2018
NEAR_MIDNIGHT = 60.0
BEIJING = 8 * 3600
NAMES = ("小寒 大寒 立春 雨水 惊蛰 春分 清明 谷雨 立夏 小满 芒种 夏至 "
         "小暑 大暑 立秋 处暑 白露 秋分 寒露 霜降 立冬 小雪 大雪 冬至").split()
UNIX_EPOCH = float(ephem.Date("1970/1/1"))  # ephem.Date counts UT days from 1899-12-31 12:00

sun = ephem.Sun()


def unix_of(date):
    return (float(date) - UNIX_EPOCH) * 86400.0


def date_of(unix):
    return ephem.Date(UNIX_EPOCH + unix / 86400.0)


def longitude(date):
    """The Sun's apparent geocentric longitude, true equinox and ecliptic of date, in radians.

    g_ra and g_dec are apparent (nutation and aberration) for the true equator of date whatever the
    epoch; the Ecliptic conversion uses the mean obliquity, which moves the latitude by up to 9" but the
    longitude of a body on the ecliptic only to second order (1e-4")."""
    sun.compute(date, epoch=date)
    return ephem.Ecliptic(ephem.Equatorial(sun.g_ra, sun.g_dec, epoch=date), epoch=date).lon


def past(date, target):
    return (longitude(date) - target + math.pi) % (2 * math.pi) - math.pi


def pyephem_instant(target, seed):
    """The UT date at which PyEphem's Sun reaches target radians, by secant steps from seed."""
    d0, d1 = float(seed), float(seed) + 1e-3
    f0 = past(d0, target)
    for _ in range(20):
        f1 = past(d1, target)
        if f1 == f0:
            break
        d0, d1, f0 = d1, d1 - f1 * (d1 - d0) / (f1 - f0), f1
        if abs(d1 - d0) < 1e-8:
            break
    return ephem.Date(d1)


def beijing_day(unix):
    return math.floor((unix + BEIJING) / 86400.0)


def beijing_text(unix):
    return ephem.Date(date_of(unix + BEIJING)).datetime().strftime("%Y-%m-%d %H:%M:%S")


def read(gen, option):
    output = subprocess.run([gen, option, str(FIRST), str(LAST)], check=True, capture_output=True,
                            text=True).stdout
    values = {}
    for line in output.splitlines():
        year, index, value = line.split()
        values[int(year), int(index)] = float(value)
    expected = (LAST - FIRST + 1) * 24
    if len(values) != expected:
        sys.exit(f"{gen} {option}: expected {expected} terms, got {len(values)}")
    return values


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    ours = read(sys.argv[1], "--list")
    our_delta_t = read(sys.argv[1], "--delta-t")

    failures = []
    worst = (0.0, None)
    worst_utc = (0.0, None)
    worst_delta_t = (0.0, None)
    near_midnight = []
    other_day = []
    pyephem = {}
    for (year, index), unix in sorted(ours.items()):
        name = f"{year} {NAMES[index]} ({index})"
        target = math.radians((285 + 15 * index) % 360)
        our_tt = unix + our_delta_t[year, index]
        guess = date_of(our_tt - ephem.delta_t(date_of(unix)))
        date = pyephem_instant(target, guess)
        pyephem[year, index] = date
        their_tt = unix_of(date) + ephem.delta_t(date)
        difference = our_tt - their_tt
        if abs(difference) > abs(worst[0]):
            worst = (difference, name)
        if abs(difference) > TOLERANCE:
            failures.append(f"{name}: ours {beijing_text(unix)}, PyEphem {difference:+.1f} s away in TT")

        # Where PyEphem's ΔT is observed, its own UTC answer; later, its ephemeris on our clock.
        if year <= PYEPHEM_DELTA_T_OBSERVED_UNTIL:
            theirs = unix_of(date)
            delta_t_difference = our_delta_t[year, index] - ephem.delta_t(date)
            if abs(delta_t_difference) > abs(worst_delta_t[0]):
                worst_delta_t = (delta_t_difference, name)
            if abs(delta_t_difference) > DELTA_T_TOLERANCE:
                failures.append(f"{name}: ΔT {our_delta_t[year, index]:.2f} s, PyEphem's "
                                f"{ephem.delta_t(date):.2f} s")
            if abs(unix - theirs) > abs(worst_utc[0]):
                worst_utc = (unix - theirs, name)
            if abs(unix - theirs) > TOLERANCE:
                failures.append(f"{name}: ours {beijing_text(unix)}, PyEphem's own UTC "
                                f"{unix - theirs:+.1f} s away")
        else:
            theirs = their_tt - our_delta_t[year, index]
        if beijing_day(unix) != beijing_day(theirs):
            other_day.append(f"{name}: ours {beijing_text(unix)}, PyEphem {beijing_text(theirs)}")
        to_midnight = (unix + BEIJING + 43200.0) % 86400.0 - 43200.0
        if abs(to_midnight) < NEAR_MIDNIGHT:
            near_midnight.append(f"{name} {beijing_text(unix)} ({to_midnight:+.1f} s)")

    # PyEphem's own equinox and solstice search (apparent right ascension 0h, 6h, 12h, 18h) against the
    # longitude search above, on the same clock. At the equinoxes the Sun's latitude (about 1") puts
    # right ascension 0h or 12h up to 0.5" from the longitude, 12 s of motion.
    searches = ((5, ephem.next_vernal_equinox), (11, ephem.next_summer_solstice),
                (17, ephem.next_autumnal_equinox), (23, ephem.next_winter_solstice))
    worst_holiday = (0.0, None)
    for year in range(FIRST, LAST + 1):
        for index, search in searches:
            seconds = (float(search(ephem.Date(f"{year}/1/1"))) - float(pyephem[year, index])) * 86400.0
            if abs(seconds) > abs(worst_holiday[0]):
                worst_holiday = (seconds, f"{year} {NAMES[index]}")
            if abs(seconds) > 15.0:
                failures.append(f"{year} {NAMES[index]}: PyEphem's own search {seconds:+.1f} s from its "
                                "longitude")

    print(f"{len(ours)} terms {FIRST}-{LAST}; largest difference in TT from PyEphem {worst[0]:+.2f} s "
          f"({worst[1]})")
    print(f"up to {PYEPHEM_DELTA_T_OBSERVED_UNTIL}: largest difference in UTC {worst_utc[0]:+.2f} s "
          f"({worst_utc[1]}), in ΔT {worst_delta_t[0]:+.2f} s ({worst_delta_t[1]})")
    print(f"PyEphem's equinox and solstice search against its longitude: up to {worst_holiday[0]:+.2f} s "
          f"({worst_holiday[1]})")
    print(f"{len(near_midnight)} terms within {NEAR_MIDNIGHT:.0f} s of a Beijing midnight:")
    for line in near_midnight:
        print("  " + line)
    # Two instants this close fall on different days only across a midnight; these days depend on
    # which ephemeris one trusts.
    print(f"{len(other_day)} terms on another Beijing day by PyEphem:")
    for line in other_day:
        print("  " + line)
    if failures:
        print(f"FAILED: {len(failures)} disagreements:", file=sys.stderr)
        for line in failures:
            print("  " + line, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
