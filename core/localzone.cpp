#include "localzone.h"

#include "printable.h"

#include <QFile>
#include <QFileInfo>

#include <ctime>
#include <sys/stat.h>

namespace {

constexpr qint64 kDaySecs = 24LL * 3600;

QString ZoneDir()
{
    const QString dir = qEnvironmentVariable("TZDIR");
    return dir.isEmpty() ? QStringLiteral("/usr/share/zoneinfo") : dir;
}

std::optional<QByteArray> TzVariable()
{
    if (!qEnvironmentVariableIsSet("TZ"))
        return std::nullopt;
    return qgetenv("TZ");
}

// A file the C library takes for a zone: a regular file (never a FIFO, which would block) in the
// tz database's binary format.
bool IsZoneFile(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(4) == "TZif";
}

// The start of a rule such as CST-8 or <+0545>-5:45, as the C library reads it: a name of three or
// more letters (or in angle brackets, also digits and signs) and an offset. The rest of the rule
// (summer time) decides nothing here: without the name and the offset the C library uses UTC.
bool IsZoneRule(QByteArrayView text)
{
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    qsizetype at = 0;
    while (at < text.size() && letter(text[at]))
        ++at;
    if (at < 3) {
        if (!text.startsWith('<'))
            return false;
        at = 1;
        while (at < text.size() &&
               (letter(text[at]) || digit(text[at]) || text[at] == '+' || text[at] == '-'))
            ++at;
        if (at >= text.size() || text[at] != '>' || at - 1 < 3)
            return false;
        ++at;
    }
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    return at < text.size() && digit(text[at]);
}

} // namespace

LocalZoneSource FindLocalZone(const std::optional<QByteArray> &tz, const QString &zoneDir)
{
    if (!tz)
        return {QStringLiteral("/etc/localtime"), false};
    // As the C library reads TZ: empty is UTC by its own name; a leading colon is dropped; a name
    // that is not a path is looked up under the zone directory; what is no zone file may be a rule.
    QByteArray name = tz->isEmpty() ? QByteArrayLiteral("Universal") : *tz;
    if (name.startsWith(':'))
        name.remove(0, 1);
    const QString text = QString::fromLocal8Bit(name);
    const QString file = name.startsWith('/') ? text : zoneDir + u'/' + text;
    if (!name.isEmpty() && IsZoneFile(file))
        return {file, false};
    if (tz->isEmpty())
        return {}; // the C library's own UTC when the tz database lacks Universal
    return {QString(), !IsZoneRule(name)};
}

LocalZoneSource CurrentLocalZone()
{
    return FindLocalZone(TzVariable(), ZoneDir());
}

QString SettleUnknownZone()
{
    const std::optional<QByteArray> tz = TzVariable();
    if (!FindLocalZone(tz, ZoneDir()).unknown)
        return {};
    // A rule the C library and Qt both read as UTC, with no file to look for.
    qputenv("TZ", "UTC0");
    tzset();
    return QStringLiteral("zavu: TZ=\"%1\" names no time zone (no such file under %2, and no rule such as "
                          "CST-8): dates are in UTC, as the system counts them\n")
        .arg(Printable(QString::fromLocal8Bit(*tz), 60), ZoneDir());
}

void ReloadLocalZone()
{
    const std::optional<QByteArray> tz = TzVariable();
    if (tz && !CurrentLocalZone().file.isEmpty()) {
        // The same file by another name (a "./" before its last part) makes the C library read it.
        QByteArray other = tz->startsWith(':') ? tz->sliced(1) : *tz;
        other.insert(other.lastIndexOf('/') + 1, "./");
        qputenv("TZ", other);
        tzset();
        qputenv("TZ", *tz);
    }
    tzset();
}

QByteArray ZoneFileIdentity(const QString &file)
{
    struct stat st = {};
    if (file.isEmpty() || ::stat(QFile::encodeName(file).constData(), &st) != 0)
        return {};
    // The link's own target too: a link replaced by one to another zone's file.
    return QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino)) + ':' +
           QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qlonglong(st.st_mtim.tv_nsec)) + ':' +
           QByteArray::number(qlonglong(st.st_size)) + ':' +
           QFile::encodeName(QFileInfo(file).canonicalFilePath());
}

QDate LocalDateAt(qint64 secs)
{
    const time_t at = time_t(secs);
    tm local = {};
    if (!localtime_r(&at, &local))
        return {};
    return QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

qint64 NextLocalDayStart(qint64 nowMs)
{
    tzset(); // as Qt does before it reads the local time
    const qint64 now = nowMs >= 0 ? nowMs / 1000 : (nowMs - 999) / 1000;
    const QDate today = LocalDateAt(now);
    // Step to where the clock would read midnight if its offset stayed as it is; a change of offset
    // on the way lands the step short of the next day (look again from there) or in it.
    qint64 before = now; // still today
    qint64 after = -1;   // already a later day
    qint64 at = now;
    for (int step = 0; step < 8 && after < 0; ++step) {
        const time_t t = time_t(at);
        tm local = {};
        if (!localtime_r(&t, &local))
            break;
        if (QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) > today) {
            after = at;
            break;
        }
        before = at;
        const qint64 intoDay = local.tm_hour * 3600 + local.tm_min * 60 + std::min(local.tm_sec, 59);
        at += kDaySecs - intoDay;
    }
    if (after < 0) // no zone does this; look again in an hour rather than never
        return (now + 3600) * 1000;
    // The first second of the new day lies in (before, after].
    while (after - before > 1) {
        const qint64 middle = before + (after - before) / 2;
        (LocalDateAt(middle) > today ? after : before) = middle;
    }
    return after * 1000;
}
