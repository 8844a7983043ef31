#!/usr/bin/env python3
"""Checks the sexagenary names and zodiac animals of `zavu almanac` against lunar(1), an independent
Chinese calendar program Debian packages, over its whole range (1900-01-31 to 2049-12-31):

- the lunar year's name and animal on every 春节 and the day before;
- the month's name, by the 节, on the day before every 节 (at noon) and on the 节 day itself (at
  23:00), for every 节 from 03:00 to 21:00 Beijing time. lunar(1) keeps the 节 in a table of its own
  that puts a few of those just after midnight on the day before (1917 大雪 at 00:00, 1985 芒种 at
  01:59), so the 节 near midnight are left to the solar-term check against PyEphem;
- the day's name on every 37th day (37 is prime to 60, so every name comes up) and on those days.

Usage: sexagenary_lunar.py ZAVU
"""
import concurrent.futures
import datetime
import subprocess
import sys

ANIMALS = ["Mouse", "Ox", "Tiger", "Rabbit", "Dragon", "Snake", "Horse", "Goat", "Monkey", "Rooster", "Dog", "Pig"]
STEMS = "甲乙丙丁戊己庚辛壬癸"
BRANCHES = "子丑寅卯辰巳午未申酉戌亥"
NAMES = [STEMS[i % 10] + BRANCHES[i % 12] for i in range(60)]
FIRST, LAST = datetime.date(1900, 1, 31), datetime.date(2049, 12, 31)
JIE = {"小寒", "立春", "惊蛰", "清明", "立夏", "芒种", "小暑", "立秋", "白露", "寒露", "立冬", "大雪"}


def run(args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def lunar(day, hour):
    """lunar(1)'s lunar-year name, animal, and the Four Column month and day names."""
    text = run(["lunar", str(day.year), str(day.month), str(day.day), str(hour)])
    animal = text.split("ShengXiao:")[1].split()[0]
    cycles = [line.split("\t")[1] for line in text.splitlines() if "(JiaZi Cycle)" in line]
    year = int(cycles[0].split(".")[0]) - 1
    _, month, day_name, _ = (int(n) - 1 for n in cycles[1].split("."))
    return NAMES[year], animal, NAMES[month], NAMES[day_name]


def main():
    zavu = sys.argv[1]
    ours = {}
    for line in run([zavu, "almanac", FIRST.isoformat(), LAST.isoformat()]).splitlines():
        f = line.split("\t")
        ours[datetime.date.fromisoformat(f[0])] = {"lunar": (f[1], f[2], f[3]), "year": f[8], "month": f[9],
                                                    "day": f[10], "animal": f[11]}
    assert len(ours) == (LAST - FIRST).days + 1, "zavu almanac left days out"

    checks = {}  # (day, hour) -> what to compare
    for line in run([zavu, "terms", "1900", "2049"]).splitlines():
        name, instant, date = line.split("\t")
        day = datetime.date.fromisoformat(date)
        if name not in JIE or not FIRST < day <= LAST:
            continue
        if not "03" <= instant[11:13] < "21":
            continue
        checks.setdefault((day - datetime.timedelta(days=1), 12), set()).add("month")
        checks.setdefault((day, 23), set()).add("month")
    for day, entry in ours.items():
        if entry["lunar"] == ("正", "初一", "0"):
            for d in (day, day - datetime.timedelta(days=1)):
                if d >= FIRST:
                    checks.setdefault((d, 12), set()).add("year")
        if (day - FIRST).days % 37 == 0:
            checks.setdefault((day, 12), set()).add("day")

    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        answers = dict(zip(checks, pool.map(lambda key: lunar(*key), checks)))
    for (day, hour), kinds in sorted(checks.items()):
        year, animal, month, day_name = answers[(day, hour)]
        entry = ours[day]
        theirs = {"year": (year, animal), "month": month, "day": day_name}
        mine = {"year": (entry["year"], ANIMALS[BRANCHES.index(entry["year"][1])] if entry["year"] else ""),
                "month": entry["month"], "day": entry["day"]}
        if hour == 12 and ANIMALS.index(animal) != "鼠牛虎兔龙蛇马羊猴鸡狗猪".index(entry["animal"]):
            failures.append(f"{day}: animal {entry['animal']}, lunar(1) says {animal}")
        # At 23:00 the day already has the next day's name (子时 begins the day), so days are compared
        # at noon only.
        for kind in sorted(kinds | ({"day"} if hour == 12 else set())):
            if mine[kind] != theirs[kind]:
                failures.append(f"{day} {hour}:00 {kind}: zavu {mine[kind]}, lunar(1) {theirs[kind]}")
    print(f"compared {len(checks)} days with lunar(1): {len(failures)} differences")
    for failure in failures[:50]:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
