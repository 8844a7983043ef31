#include "core/localzone.h"

#include "support/scopedzone.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

qint64 UtcSecs(const char *iso)
{
    const QDateTime at = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    EXPECT_TRUE(at.isValid()) << iso;
    return at.toSecsSinceEpoch();
}

// Python's zoneinfo, asked for the first instant of the next day for each "ZONE SECONDS" line.
QStringList ZoneinfoAnswers(const QStringList &questions)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(ZAVU_SOURCE_DIR "/tests/core/nextday_zoneinfo.py")});
    python.write(questions.join(u'\n').toUtf8() + '\n');
    python.closeWriteChannel();
    EXPECT_TRUE(python.waitForFinished(60'000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// The next day's first instant, in the C library's zone (which QDate::currentDate() reads), against
// zoneinfo's account of the same zone. An unknown zone is UTC, as the C library counts it.
TEST(LocalZone, NextDayStartsWhereZoneinfoSaysItDoes)
{
    const struct
    {
        const char *tz;       // as the widget finds it in TZ
        const char *zoneinfo; // the same zone's name for zoneinfo
        const char *now;
        const char *what;
    } cases[] = {
        {"Asia/Shanghai", "Asia/Shanghai", "2026-12-15T15:59:30Z", "half a minute before midnight"},
        {"Asia/Shanghai", "Asia/Shanghai", "2026-12-14T16:00:00Z", "at midnight: a whole day"},
        {"Europe/Berlin", "Europe/Berlin", "2026-03-28T23:30:00Z", "a day of 23 hours"},
        {"Europe/Berlin", "Europe/Berlin", "2026-10-24T22:30:00Z", "a day of 25 hours"},
        {"America/Santiago", "America/Santiago", "2026-09-05T16:00:00Z", "summer time from midnight: 01:00"},
        {"America/Santiago", "America/Santiago", "2026-09-06T03:59:59Z", "the last second before it"},
        {"America/Santiago", "America/Santiago", "2026-04-04T12:00:00Z", "summer time ends at midnight"},
        {"Asia/Beirut", "Asia/Beirut", "2026-03-28T10:00:00Z", "summer time from midnight"},
        {"America/Havana", "America/Havana", "2026-03-07T17:00:00Z", "summer time from midnight"},
        {"Australia/Lord_Howe", "Australia/Lord_Howe", "2026-10-03T13:00:00Z", "half an hour of summer time"},
        {"Australia/Lord_Howe", "Australia/Lord_Howe", "2026-04-04T13:00:00Z", "and its end"},
        {"Pacific/Apia", "Pacific/Apia", "2011-12-29T12:00:00Z", "30 December 2011 skipped"},
        {"Pacific/Kiritimati", "Pacific/Kiritimati", "2026-12-16T20:00:00Z", "UTC+14"},
        {"Asia/Kathmandu", "Asia/Kathmandu", "2026-12-16T20:00:00Z", "UTC+5:45"},
        {"America/Sao_Paulo", "America/Sao_Paulo", "2018-02-17T12:00:00Z", "an hour of the day twice"},
        {":/usr/share/zoneinfo/America/Santiago", "America/Santiago", "2026-09-05T16:00:00Z", "by its file"},
        // Chile's own rule: summer time from the first Saturday of September at 24:00.
        {"<-04>4<-03>,M9.1.6/24,M4.1.6/24", "America/Santiago", "2026-09-05T16:00:00Z", "as a rule"},
        {"Foo/Bar", "UTC", "2026-12-16T20:00:00Z", "no such zone"},
        {"Asia/Shangai", "UTC", "2026-12-16T20:00:00Z", "a misspelt zone"},
        {"Asia/Shangai", "UTC", "2026-12-16T23:59:59Z", "a misspelt zone at midnight"},
    };
    QStringList questions;
    for (const auto &c : cases)
        questions << QStringLiteral("%1 %2").arg(QString::fromLatin1(c.zoneinfo)).arg(UtcSecs(c.now));
    const QStringList answers = ZoneinfoAnswers(questions);
    ASSERT_EQ(answers.size(), questions.size());

    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(std::string(c.tz) + " at " + c.now + ": " + c.what);
        bool number = false;
        const qint64 expected = answers[qsizetype(i)].toLongLong(&number) * 1000;
        ASSERT_TRUE(number) << answers[qsizetype(i)].toStdString();
        const ScopedZone zone(c.tz);
        const qint64 now = UtcSecs(c.now) * 1000;
        EXPECT_EQ(NextLocalDayStart(now), expected)
            << QDateTime::fromMSecsSinceEpoch(NextLocalDayStart(now), Qt::UTC)
                   .toString(Qt::ISODate)
                   .toStdString()
            << " instead of "
            << QDateTime::fromMSecsSinceEpoch(expected, Qt::UTC).toString(Qt::ISODate).toStdString();
        // Qt's local time, which the face shows, turns the day there too.
        const QDate today = QDateTime::fromMSecsSinceEpoch(now).date();
        EXPECT_EQ(LocalDateAt(now / 1000), today);
        EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(expected - 1).date(), today);
        EXPECT_GT(QDateTime::fromMSecsSinceEpoch(expected).date(), today);
    }
}

// A zone directory with one real zone, a file that is not one, a FIFO and a directory.
class ZoneDirectory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("Asia")));
        ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/zoneinfo/Asia/Shanghai"), path("Asia/Shanghai")));
        QFile table(path("zone.tab"));
        ASSERT_TRUE(table.open(QIODevice::WriteOnly));
        table.write("CN\t+3114+12128\tAsia/Shanghai\tBeijing Time\n");
        table.close();
        ASSERT_EQ(mkfifo(QFile::encodeName(path("Fifo")).constData(), 0600), 0);
    }
    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QString dir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

TEST_F(ZoneDirectory, FindsTheFileTheCLibraryReads)
{
    const struct
    {
        std::optional<QByteArray> tz;
        QString file; // relative: under the zone directory
        bool unknown;
    } cases[] = {
        {std::nullopt, QStringLiteral("/etc/localtime"), false},
        {QByteArray("Asia/Shanghai"), QStringLiteral("Asia/Shanghai"), false},
        {QByteArray(":Asia/Shanghai"), QStringLiteral("Asia/Shanghai"), false},
        {QFile::encodeName(path("Asia/Shanghai")), path("Asia/Shanghai"), false},
        {":" + QFile::encodeName(path("Asia/Shanghai")), path("Asia/Shanghai"), false},
        // Rules name no file and are no unknown zone.
        {QByteArray("CST-8"), QString(), false},
        {QByteArray("<+0545>-5:45"), QString(), false},
        {QByteArray("EST5EDT,M3.2.0,M11.1.0"), QString(), false},
        {QByteArray("UTC0"), QString(), false},
        // What the C library reads as UTC.
        {QByteArray("Foo/Bar"), QString(), true},
        {QByteArray("Asia/Shangai"), QString(), true},
        {QByteArray("Foo"), QString(), true},      // a name without an offset is no rule
        {QByteArray("Asia"), QString(), true},     // a directory
        {QByteArray("zone.tab"), QString(), true}, // a file, but no zone
        {QByteArray("Fifo"), QString(), true},     // never opened, never waited on
        {QByteArray(":/nowhere/zone"), QString(), true},
        {QByteArray("<AB>-8"), QString(), true}, // a bracketed name needs three characters
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tz ? c.tz->toStdString() : std::string("(unset)"));
        const LocalZoneSource found = FindLocalZone(c.tz, dir());
        const QString file = c.file.isEmpty() || c.file.startsWith(u'/') ? c.file : path(qPrintable(c.file));
        EXPECT_EQ(found.file.toStdString(), file.toStdString());
        EXPECT_EQ(found.unknown, c.unknown);
    }
}

TEST(LocalZone, AnUnknownZoneBecomesUtcOnceWithOneWarning)
{
    const ScopedZone zone("Asia/Shangai\x1b[31m");
    const QString warning = SettleUnknownZone();
    EXPECT_TRUE(warning.contains(QStringLiteral("TZ=\"Asia/Shangai"))) << warning.toStdString();
    EXPECT_FALSE(warning.contains(u'\x1b')) << "the terminal's escapes are shown, not sent";
    EXPECT_EQ(qgetenv("TZ"), "UTC0");
    EXPECT_TRUE(SettleUnknownZone().isEmpty()) << "said once";
    // Qt's own idea of the zone (invalid for Asia/Shangai) is now the C library's.
    const QDateTime now = QDateTime::currentDateTime();
    ASSERT_TRUE(QTimeZone::systemTimeZone().isValid());
    EXPECT_EQ(QTimeZone::systemTimeZone().offsetFromUtc(now), 0);
    EXPECT_EQ(now.offsetFromUtc(), 0);

    const ScopedZone known("Asia/Shanghai");
    EXPECT_TRUE(SettleUnknownZone().isEmpty());
    EXPECT_EQ(qgetenv("TZ"), "Asia/Shanghai");
}

// The C library reads a file TZ names once, and again only when TZ changes: ReloadLocalZone makes
// it read the new one, and leaves TZ as it was.
TEST(LocalZone, ReloadReadsAReplacedZoneFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("localtime"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr/share/zoneinfo/Etc/UTC"), link));
    const QByteArray tz = ":" + QFile::encodeName(link);
    const ScopedZone zone(tz.constData());
    const qint64 at = UtcSecs("2026-12-16T20:00:00Z");
    EXPECT_EQ(LocalDateAt(at), QDate(2026, 12, 16));
    const QByteArray before = ZoneFileIdentity(link);

    const QString next = dir.filePath(QStringLiteral("next"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr/share/zoneinfo/Pacific/Kiritimati"), next));
    ASSERT_EQ(::rename(QFile::encodeName(next).constData(), QFile::encodeName(link).constData()), 0);
    EXPECT_NE(ZoneFileIdentity(link), before);
    tzset();
    EXPECT_EQ(LocalDateAt(at), QDate(2026, 12, 16)) << "the C library would have read it anyway";

    ReloadLocalZone();
    EXPECT_EQ(LocalDateAt(at), QDate(2026, 12, 17));
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(at).date(), QDate(2026, 12, 17)) << "Qt's local time";
    EXPECT_EQ(qgetenv("TZ"), tz);
}

} // namespace
