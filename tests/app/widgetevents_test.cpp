#include "app/widgetevents.h"

#include "events/eventfile.h"
#include "support/coreapplication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A lunar birthday as another calendar (or an editor) writes it, with a property and a component
// of its own that zavu must keep.
constexpr char kMum[] = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//other//EN\r\n"
                        "BEGIN:VEVENT\r\nUID:mum@example\r\nDTSTAMP:20260101T000000Z\r\n"
                        "DTSTART;VALUE=DATE:20260926\r\nSUMMARY:妈妈生日\r\nCATEGORIES:生日\r\n"
                        "RRULE:RSCALE=CHINESE;FREQ=YEARLY;BYMONTH=8;BYMONTHDAY=15;SKIP=BACKWARD\r\n"
                        "X-OTHER-APP:kept\r\nEND:VEVENT\r\n"
                        "BEGIN:VTODO\r\nUID:todo@example\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:买蛋糕\r\n"
                        "END:VTODO\r\nEND:VCALENDAR\r\n";

void WriteByRename(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path + ".new");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    ASSERT_EQ(std::rename(QFile::encodeName(path + ".new"), QFile::encodeName(path)), 0);
}

QByteArray Contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList Names(const QList<Event> &events)
{
    QStringList names;
    for (const Event &event : events)
        names << event.name;
    return names;
}

Event Anniversary()
{
    Event event;
    event.name = "结婚纪念日";
    event.kind = EventKind::Anniversary;
    event.month = 5;
    event.day = 20;
    event.start = QDate(2010, 5, 20);
    return event;
}

class WidgetEventsTest : public ::testing::Test
{
protected:
    std::unique_ptr<WidgetEvents> make()
    {
        auto events = std::make_unique<WidgetEvents>(m_path, m_export);
        QObject::connect(events.get(), &WidgetEvents::eventsChanged,
                         [this](const QList<Event> &now) { m_seen << Names(now).join(","); });
        QObject::connect(events.get(), &WidgetEvents::problem,
                         [this](const QString &line) { m_problems << line; });
        return events;
    }

    std::unique_ptr<QCoreApplication> m_app = EnsureCoreApplication();
    QTemporaryDir m_dir;
    QString m_path = m_dir.path() + "/data/zavu/events.ics";
    QString m_export = m_dir.path() + "/data/zavu/subscription.ics";
    QStringList m_seen;
    QStringList m_problems;
};

TEST_F(WidgetEventsTest, FollowsTheFileAsAnotherProgramReplacesIt)
{
    WriteByRename(m_path, kMum);
    auto events = make();
    events->start();
    EXPECT_EQ(m_seen, QStringList{"妈妈生日"});

    // An editor's save: a new file renamed over the old, which a watch on the file alone misses.
    WriteByRename(m_path, QByteArray(kMum).replace("妈妈生日", "母亲生日"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_seen.size() == 2; }, 5000));
    EXPECT_EQ(m_seen.back(), "母亲生日");
    // And again: the new file is watched too.
    WriteByRename(m_path, QByteArray(kMum).replace("妈妈生日", "妈妈"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_seen.size() == 3; }, 5000));
    EXPECT_EQ(m_seen.back(), "妈妈");
    // Removed, the dates go; the same bytes again, nothing is said.
    QFile::remove(m_path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_seen.size() == 4; }, 5000));
    EXPECT_EQ(m_seen.back(), "");
    EXPECT_TRUE(m_problems.isEmpty()) << m_problems.join("\n").toStdString();
}

TEST_F(WidgetEventsTest, AFileMadeAfterTheStartIsRead)
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    auto events = make();
    events->start();
    EXPECT_TRUE(m_seen.isEmpty());
    WriteByRename(m_path, kMum);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_seen.size() == 1; }, 5000));
    EXPECT_EQ(m_seen.back(), "妈妈生日");
}

TEST_F(WidgetEventsTest, ASaveKeepsWhatAnotherProgramWroteSinceAndEverythingElseInTheFile)
{
    auto events = make();
    events->start();
    // Written behind the widget's back, and saved over before the watch has said so.
    WriteByRename(m_path, kMum);
    QString error;
    ASSERT_TRUE(events->save(Anniversary(), &error)) << error.toStdString();
    EXPECT_EQ(Names(events->events()), (QStringList{"妈妈生日", "结婚纪念日"}));
    const QByteArray saved = Contents(m_path);
    for (const char *kept : {"X-OTHER-APP:kept", "BEGIN:VTODO", "SUMMARY:买蛋糕", "UID:mum@example"})
        EXPECT_TRUE(saved.contains(kept)) << kept;

    // A change keeps the UID; a removal takes only that event.
    Event changed = events->events().back();
    changed.day = 21;
    ASSERT_TRUE(events->save(changed, &error)) << error.toStdString();
    ASSERT_EQ(events->events().size(), 2);
    EXPECT_EQ(events->events().back().day, 21);
    ASSERT_TRUE(events->remove("mum@example", &error)) << error.toStdString();
    EXPECT_EQ(Names(events->events()), QStringList{"结婚纪念日"});
    EXPECT_TRUE(Contents(m_path).contains("BEGIN:VTODO"));
    EXPECT_FALSE(events->remove("mum@example", &error));
    EXPECT_TRUE(error.contains("no longer")) << error.toStdString();
}

TEST_F(WidgetEventsTest, AFileItCannotReadWholeIsNeverWritten)
{
    // Cases: a line libical skips; not UTF-8; not a calendar at all.
    const QList<QByteArray> files = {
        QByteArray(kMum).replace("X-OTHER-APP:kept\r\n", "X-OTHER-APP:kept\r\nthis is no property\r\n"),
        QByteArray(kMum).replace("妈妈生日", "\xc2\xe8\xc2\xe8"),
        "BEGIN:VCARD\r\nFN:妈妈\r\nEND:VCARD\r\n",
    };
    for (const QByteArray &bytes : files) {
        WriteByRename(m_path, bytes);
        auto events = make();
        events->start();
        QString error;
        EXPECT_FALSE(events->save(Anniversary(), &error)) << bytes.toStdString();
        EXPECT_TRUE(error.contains(m_path)) << error.toStdString();
        EXPECT_EQ(Contents(m_path), bytes);
        EXPECT_FALSE(m_problems.isEmpty());
        m_problems.clear();
    }
}

TEST_F(WidgetEventsTest, ProblemsAreSaidOnceAndAnUnreadableFileKeepsTheDatesShown)
{
    WriteByRename(m_path, QByteArray(kMum).replace("RSCALE=CHINESE", "RSCALE=HEBREW"));
    auto events = make();
    events->start();
    ASSERT_EQ(m_problems.size(), 1);
    EXPECT_TRUE(m_problems.front().contains("不支持的重复规则")) << m_problems.front().toStdString();
    // The same file touched again: read again, nothing new said.
    WriteByRename(m_path, QByteArray(kMum).replace("RSCALE=CHINESE", "RSCALE=HEBREW"));
    QTest::qWait(600);
    EXPECT_EQ(m_problems.size(), 1);

    if (geteuid() == 0)
        return; // root reads any file
    ::chmod(QFile::encodeName(m_path), 0);
    WriteByRename(m_path + ".other", "x"); // a change in the folder
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_problems.size() == 2; }, 5000));
    EXPECT_EQ(events->events().size(), 1);
}

TEST_F(WidgetEventsTest, TheSubscriptionFileFollowsTheEventsAndTheYear)
{
    const int year = QDate::currentDate().year();
    auto events = make();
    events->turnTo(QDate(year + 1, 1, 1)); // not started: nothing written
    events->start();
    EXPECT_FALSE(QFileInfo::exists(m_export)) << "no dates, no file";

    QString error;
    ASSERT_TRUE(events->save(Anniversary(), &error)) << error.toStdString();
    const QByteArray first = Contents(m_export);
    EXPECT_TRUE(first.contains(QStringLiteral("DTSTART;VALUE=DATE:%1").arg(year + 10).toUtf8() + "0520"));
    EXPECT_FALSE(first.contains(QStringLiteral("DTSTART;VALUE=DATE:%1").arg(year + 11).toUtf8()));

    // The same dates at a new start: the file is not written again.
    struct stat before
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(m_export), &before), 0);
    auto again = make();
    again->start();
    struct stat after
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(m_export), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);

    // A new year moves the range on; removing the last event leaves an empty calendar, not the old dates.
    events->turnTo(QDate(year + 1, 1, 1));
    EXPECT_TRUE(Contents(m_export).contains(QStringLiteral("DTSTART;VALUE=DATE:%1").arg(year + 11).toUtf8()));
    ASSERT_TRUE(events->remove(events->events().front().uid, &error)) << error.toStdString();
    EXPECT_FALSE(Contents(m_export).contains("BEGIN:VEVENT"));
    EXPECT_TRUE(Contents(m_export).contains("BEGIN:VCALENDAR"));
}

} // namespace
