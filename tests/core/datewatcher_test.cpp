#include "core/datewatcher.h"

#include "support/coreapplication.h"
#include "support/scopedzone.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

qint64 UtcMs(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toMSecsSinceEpoch();
}

TEST(DateWatcher, TellsEachChangeOfDayOnce)
{
    const auto app = EnsureCoreApplication();
    const ScopedZone zone("Asia/Shanghai");
    qint64 clock = UtcMs("2026-12-31T15:59:30Z"); // 23:59:30 in Beijing
    DateWatcher watcher([&] { return clock; });
    std::vector<QDate> told;
    QObject::connect(&watcher, &DateWatcher::dateChanged, [&](QDate today) { told.push_back(today); });
    watcher.start();
    watcher.check();
    EXPECT_TRUE(told.empty()) << "the same day says nothing";

    clock = UtcMs("2026-12-31T16:00:00.050Z"); // midnight
    watcher.check();
    watcher.check();
    clock = UtcMs("2026-12-30T04:00:00Z"); // a clock set back by hand
    watcher.check();
    EXPECT_EQ(told, (std::vector<QDate>{QDate(2027, 1, 1), QDate(2026, 12, 30)}));
}

// The timer aims just past the next day's first instant (localzone_test checks those instants
// against the tz database over many zones).
TEST(DateWatcher, AimsJustPastTheNextDay)
{
    const struct
    {
        const char *tz;
        const char *now;
        qint64 ms;
    } cases[] = {
        {"Asia/Shanghai", "2026-12-15T15:59:30Z", 30'050},
        {"Asia/Shanghai", "2026-12-14T16:00:00Z", 24 * 3600'000LL + 50},
        {"Asia/Shanghai", "2026-12-31T15:59:59.999Z", 51},
        // Summer time from midnight: the day starts at 01:00, 12 hours after noon.
        {"America/Santiago", "2026-09-05T16:00:00Z", 12 * 3600'000LL + 50},
        {"Asia/Beirut", "2026-03-28T10:00:00Z", 12 * 3600'000LL + 50},
        {"Foo/Bar", "2026-12-16T20:00:00Z", 4 * 3600'000LL + 50},
    };
    for (const auto &c : cases) {
        const ScopedZone zone(c.tz);
        EXPECT_EQ(DateWatcher::MsUntilNextDay(UtcMs(c.now)), c.ms) << c.tz << " " << c.now;
    }

    const auto app = EnsureCoreApplication();
    const ScopedZone zone("America/Santiago");
    const qint64 clock = UtcMs("2026-09-06T03:59:30Z"); // 23:59:30, before the midnight that never comes
    DateWatcher watcher([&] { return clock; });
    watcher.start();
    EXPECT_GT(watcher.msUntilCheck(), 29'000);
    EXPECT_LE(watcher.msUntilCheck(), 30'050);
}

// The zone's file, as TZ names it, replaced under the watcher the way a new zone is put in place: a
// new link renamed over the old one.
class ZoneLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        link(QStringLiteral("/usr/share/zoneinfo/Etc/UTC"), QStringLiteral("localtime"));
        m_tz = ":" + QFile::encodeName(m_dir.filePath(QStringLiteral("localtime")));
        m_zone.emplace(m_tz.constData());
    }
    // Points name (in the directory) at target, replacing it in one step.
    void link(const QString &target, const QString &name)
    {
        const QString made = m_dir.filePath(name + QStringLiteral(".new")); // beside it
        ASSERT_TRUE(QFile::link(target, made));
        ASSERT_EQ(std::rename(QFile::encodeName(made).constData(),
                              QFile::encodeName(m_dir.filePath(name)).constData()),
                  0);
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QByteArray m_tz;
    std::optional<ScopedZone> m_zone;
};

TEST_F(ZoneLink, TurnsTheDateWhenTheZoneIsReplaced)
{
    const auto app = EnsureCoreApplication();
    const qint64 clock = UtcMs("2026-12-16T20:00:00Z"); // the 16th in UTC, the 17th in Kiritimati
    DateWatcher watcher([&] { return clock; });
    std::vector<QDate> told;
    QObject::connect(&watcher, &DateWatcher::dateChanged, [&](QDate today) { told.push_back(today); });
    watcher.start();

    // Another file in the directory is no change of zone.
    QFile other(path(QStringLiteral("other")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    QTest::qWait(200);
    EXPECT_TRUE(told.empty());

    link(QStringLiteral("/usr/share/zoneinfo/Pacific/Kiritimati"), QStringLiteral("localtime"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !told.empty(); }, 5000));
    EXPECT_EQ(told, std::vector<QDate>{QDate(2026, 12, 17)});
    // Aimed at Kiritimati's next midnight, 14 hours on.
    EXPECT_GT(watcher.msUntilCheck(), 14 * 3600'000 - 1000);
    EXPECT_LE(watcher.msUntilCheck(), 14 * 3600'000 + 50);
    EXPECT_EQ(qgetenv("TZ"), m_tz);

    // Replaced again, and back: the watch outlives a replaced file.
    link(QStringLiteral("/usr/share/zoneinfo/Etc/UTC"), QStringLiteral("localtime"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return told.size() == 2; }, 5000));
    EXPECT_EQ(told.back(), QDate(2026, 12, 16));
}

// A change the file watch cannot see (a link further down the chain replaced): the system's word
// that the zone changed (systemd-timedated's signal) is enough, and only a change of Timezone is one.
TEST_F(ZoneLink, TurnsTheDateWhenTheSystemSaysTheZoneChanged)
{
    const auto app = EnsureCoreApplication();
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("elsewhere"))));
    const QString current = QStringLiteral("elsewhere/current");
    link(QStringLiteral("/usr/share/zoneinfo/Etc/UTC"), current);
    link(path(current), QStringLiteral("localtime"));
    const qint64 clock = UtcMs("2026-12-16T20:00:00Z");
    DateWatcher watcher([&] { return clock; });
    std::vector<QDate> told;
    QObject::connect(&watcher, &DateWatcher::dateChanged, [&](QDate today) { told.push_back(today); });
    watcher.start();

    link(QStringLiteral("/usr/share/zoneinfo/Pacific/Kiritimati"), current);
    QTest::qWait(200);
    const QString timedate = QStringLiteral("org.freedesktop.timedate1");
    watcher.timeSettingsChanged(timedate, {{QStringLiteral("NTP"), true}}, {});
    watcher.timeSettingsChanged(QStringLiteral("org.example.Other"), {{QStringLiteral("Timezone"), 1}}, {});
    EXPECT_TRUE(told.empty());
    watcher.timeSettingsChanged(timedate,
                                {{QStringLiteral("Timezone"), QStringLiteral("Pacific/Kiritimati")}}, {});
    EXPECT_EQ(told, std::vector<QDate>{QDate(2026, 12, 17)});
    link(QStringLiteral("/usr/share/zoneinfo/Etc/UTC"), current);
    watcher.timeSettingsChanged(timedate, {}, {QStringLiteral("Timezone")});
    EXPECT_EQ(told.back(), QDate(2026, 12, 16));
}

} // namespace
