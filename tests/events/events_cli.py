#!/usr/bin/python3
"""zavu events and zavu ics from the command line: the listing, the exported calendar read by a
second, independent reader (python3-icalendar), and an import merged twice.

Usage: events_cli.py ZAVU_BINARY TEST_DATA_DIR"""
import os
import shutil
import subprocess
import sys
import tempfile

from icalendar import Calendar

zavu, data = sys.argv[1], sys.argv[2]
family = os.path.join(data, "events-family.ics")
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


def run(*args, env=None):
    return subprocess.run([zavu, *args], capture_output=True, text=True, timeout=60, env=env)


with tempfile.TemporaryDirectory() as home:
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CONFIG_HOME=os.path.join(home, "config"), QT_QPA_PLATFORM="offscreen")

    # The listing: 2026's 中秋 is 25 September; 外婆忌日 (闰四月廿二 of 2020) falls on 四月廿二 in
    # 2027, which has no 闰四月: 2027-05-27.
    listing = run("events", "--file", family, "--from", "2026-09-01", "--days", "30", env=env)
    check(listing.returncode == 0, "events exits 0: " + listing.stderr)
    check(listing.stdout == "2026-09-25\t妈妈生日\t生日\t农历八月十五\t六十岁\n", "events lists: " + repr(listing.stdout))
    check("不支持的重复规则" in listing.stderr and "RSCALE=HEBREW" in listing.stderr,
          "an unsupported rule is reported: " + listing.stderr)
    later = run("events", "--file", family, "--from", "2027-01-01", "--days", "365", env=env)
    memorial = [line.split("\t") for line in later.stdout.splitlines() if "外婆忌日" in line]
    check(len(memorial) == 1 and memorial[0][1:] == ["外婆忌日", "忌日", "农历闰四月廿二", "七周年"],
          "leap month memorial: " + repr(later.stdout))
    if memorial:
        day = run("lunar", memorial[0][0], env=env).stdout.split("\t")
        check(day[1:] == ["四", "廿二", "0\n"], "in 2027 it falls on 四月廿二: %s" % day)
    bad = run("events", "--days", "zero", env=env)
    check(bad.returncode == 2 and "--days" in bad.stderr, "a bad --days is a usage error: " + bad.stderr)
    none = run("events", "--file", os.path.join(home, "missing.ics"), env=env)
    check(none.returncode == 0 and none.stdout == "", "a missing file lists nothing")

    # The export, read by python3-icalendar.
    out = os.path.join(home, "export.ics")
    export = run("ics", "--file", family, "--years", "2026-2028", "--almanac", "--output", out, env=env)
    check(export.returncode == 0, "ics exits 0: " + export.stderr)
    with open(out, "rb") as f:
        calendar = Calendar.from_ical(f.read())
    events = [c for c in calendar.walk("VEVENT")]
    uids = [str(e["UID"]) for e in events]
    check(len(uids) == len(set(uids)), "UIDs are unique")
    birthdays = sorted(e.decoded("DTSTART").isoformat() for e in events if str(e["UID"]).startswith("mum@family-"))
    check(birthdays == ["2026-09-25", "2027-09-15", "2028-10-03"], "birthdays: %s" % birthdays)
    terms = [e for e in events if str(e["UID"]).startswith("zavu-term-")]
    check(len(terms) == 72, "72 terms in three years, got %d" % len(terms))
    # Each term at the instant zavu terms gives, in Beijing time.
    listed = set(line.split("\t")[0] + " " + line.split("\t")[1]
                 for line in run("terms", "2026", "2028", env=env).stdout.splitlines())
    exported = set(str(e["SUMMARY"]) + " " + e.decoded("DTSTART").astimezone(
        __import__("datetime").timezone(__import__("datetime").timedelta(hours=8))).strftime("%Y-%m-%dT%H:%M+08:00")
        for e in terms)
    check(listed == exported, "terms differ: %s" % sorted(listed ^ exported)[:4])
    check(any(str(e["SUMMARY"]).startswith("休") for e in events), "休 days are there")
    check(all("RRULE" not in e for e in events), "no rules in the export")
    for e in events:
        check("DTSTAMP" in e and "DTSTART" in e, "every event has DTSTAMP and DTSTART: " + str(e.get("UID")))
    second = run("ics", "--file", family, "--years", "2026-2028", "--almanac", env=env)
    again = [str(e["UID"]) for e in Calendar.from_ical(second.stdout).walk("VEVENT")]
    check(again == uids, "the same UIDs on a second export")
    years = run("ics", "--years", "1899-2000", env=env)
    check(years.returncode == 2 and "--years" in years.stderr, "years outside the table are refused")

    # Import twice into the user's file: the second adds nothing; the lunar rule stays a rule.
    first = run("ics", "--import", family, env=env)
    check(first.returncode == 0 and "3 added" in first.stdout, "first import: " + first.stdout + first.stderr)
    twice = run("ics", "--import", family, env=env)
    check(twice.returncode == 0 and "0 added, 0 updated, 3 unchanged" in twice.stdout, "second import: " + twice.stdout)
    user = os.path.join(home, "data", "zavu", "events.ics")
    with open(user, "rb") as f:
        stored = f.read().decode().replace("\r\n ", "").splitlines()
    rules = sorted(line for line in stored if line.startswith("RRULE:"))
    # libical writes the parts in its own order.
    check(sorted(sorted(r[6:].split(";")) for r in rules) == sorted([
        sorted("RSCALE=CHINESE;FREQ=YEARLY;BYMONTH=4L;BYMONTHDAY=22;SKIP=BACKWARD".split(";")),
        sorted("RSCALE=CHINESE;FREQ=YEARLY;BYMONTH=8;BYMONTHDAY=15;SKIP=BACKWARD".split(";")),
        sorted("RSCALE=HEBREW;FREQ=YEARLY;BYMONTH=5L;BYMONTHDAY=8;SKIP=FORWARD".split(";"))]), "rules kept: %s" % rules)

    # A user's file with a line zavu cannot read is reported by line and never written.
    broken = os.path.join(home, "broken.ics")
    with open(family, "rb") as f:
        text = f.read().replace(b"SUMMARY:\xe5\xa4\x96", b"GARBAGE\r\nSUMMARY:\xe5\xa4\x96", 1)
    with open(broken, "wb") as f:
        f.write(text)
    refused = run("ics", "--import", os.path.join(data, "events-family.ics"), "--file", broken, env=env)
    with open(broken, "rb") as f:
        check(f.read() == text, "the broken file is left as it was")
    check("line 23" in refused.stderr, "the line is named: " + refused.stderr)

if failures:
    print("%d failed" % len(failures), file=sys.stderr)
    sys.exit(1)
print("events_cli: all passed")
