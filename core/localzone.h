#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include <optional>

// The local time zone as the C library reads it: TZ when set (a zone name, a file, or a rule such
// as CST-8), else /etc/localtime. QDateTime's local time, and with it the date the face shows, goes
// through the C library. QTimeZone::systemTimeZone() reads TZ its own way (it knows no file path
// and no unknown name), so nothing here asks it.

struct LocalZoneSource
{
    // The file the zone is read from: TZ's file, or /etc/localtime when TZ is unset; empty for a
    // rule, which names no file.
    QString file;
    // TZ names neither a zone file nor a rule: the C library counts time as UTC.
    bool unknown = false;
};

// What TZ (nullopt when unset) names, zone names being looked up under zoneDir.
LocalZoneSource FindLocalZone(const std::optional<QByteArray> &tz, const QString &zoneDir);
// The same for this process's TZ and TZDIR.
LocalZoneSource CurrentLocalZone();

// When TZ names no zone, sets it to UTC, which the C library uses in its place, so that Qt's own
// idea of the zone, the C library's and the child processes' agree. Returns the warning for the
// user, or an empty text. Call it before threads start.
QString SettleUnknownZone();

// Makes the C library read the zone's file again. Without TZ each tzset() looks at /etc/localtime;
// with TZ set the C library reads TZ's file again only when TZ's text changes, so for a moment TZ
// names the same file another way.
void ReloadLocalZone();

// Something that changes when the zone's file is replaced or rewritten (through its links), for
// telling a change of zone from any other change in its directory. Empty when there is no file.
QByteArray ZoneFileIdentity(const QString &file);

// The local date at an instant (seconds since the epoch), as QDate::currentDate() would give it.
QDate LocalDateAt(qint64 secs);

// The first instant (ms since the epoch) of the local day after the one that holds nowMs, however
// the zone defines it: the next midnight; 01:00 where summer time starts at midnight; the midnight
// after next where a day is skipped (Pacific/Apia on 2011-12-30).
qint64 NextLocalDayStart(qint64 nowMs);
