/*
 * Tests when reminders are given, against a clock the tests move by hand, and how the notifier
 * fails without a bus. The fixture hands the scheduler a function that reads its current time, so
 * a test sets that time, calls check() itself and compares the collected signals. What was shown
 * must survive a restart through the state file, which lives in a temporary directory. One test
 * uses the system clock and the event loop instead, to see the real timer fire.
 */
#include "app/notifier.h"
#include "app/reminderscheduler.h"

#include "support/coreapplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr qint64 kHour = 3600;

// An event that comes round each year on the given month and day, not each day. Its one reminder
// is counted in seconds from that day's midnight: 9 * 3600 = 32400 is 09:00. The uid doubles as
// the name, so a test can tell from the shown text which event it was.
Event Daily9(const QString &uid, int month, int day)
{
    Event event;
    event.uid = uid;
    event.name = uid;
    event.month = month;
    event.day = day;
    event.start = QDate(2000, 1, 1);
    event.reminders << Reminder{9 * kHour};
    return event;
}

class ReminderSchedulerTest : public ::testing::Test
{
protected:
    // A scheduler on the test's clock, what it reminded of and what it said went wrong.
    std::unique_ptr<ReminderScheduler> make(const QList<Event> &events)
    {
        // The clock is asked anew at each use, so assigning m_now moves time for a scheduler that
        // already exists. The scheduler must not outlive the fixture, whose members these lambdas
        // use.
        auto scheduler = std::make_unique<ReminderScheduler>(m_statePath, [this] { return m_now; });
        QObject::connect(
            scheduler.get(), &ReminderScheduler::remind,
            [this](const QString &summary, const QString &body) { m_shown << summary + "|" + body; });
        QObject::connect(scheduler.get(), &ReminderScheduler::problem,
                         [this](const QString &message) { m_problems << message; });
        // Connected first, so that nothing emitted from here on is missed. Starting is left to the
        // test, which may want to look before it.
        scheduler->setEvents(events);
        return scheduler;
    }

    std::unique_ptr<QCoreApplication> m_app = EnsureCoreApplication();
    QTemporaryDir m_dir;
    // The directories below m_dir do not exist yet: a scheduler that is to keep its state has to
    // make them. Declared after m_dir, whose path it needs.
    QString m_statePath = m_dir.path() + "/state/zavu/reminders";
    QDateTime m_now = QDateTime(QDate(2026, 3, 8), QTime(10, 0));
    // Shared by all schedulers a test makes, so a count here spans restarts.
    QStringList m_shown;
    QStringList m_problems;
};

TEST_F(ReminderSchedulerTest, MissedWithinADayShownOnceAcrossStarts)
{
    // At 10:00 on 8 March these were due one hour ago, 49 hours ago and 23 hours from now: only
    // the first is both past and within a day.
    const QList<Event> events = {Daily9("missed", 3, 8), Daily9("older", 3, 6), Daily9("ahead", 3, 9)};
    {
        auto scheduler = make(events);
        EXPECT_TRUE(m_shown.isEmpty()) << "nothing before the start";
        scheduler->start();
        EXPECT_EQ(m_shown, QStringList({"missed|今天 · 公历3月8日"}));
        EXPECT_EQ(scheduler->nextReminder(), QDateTime(QDate(2026, 3, 9), QTime(9, 0)));
        // 23 hours on the test's clock, less the few milliseconds since the timer started.
        EXPECT_LE(scheduler->msUntilCheck(), 23 * kHour * 1000);
        EXPECT_GT(scheduler->msUntilCheck(), 23 * kHour * 1000 - 5000);
    }
    ASSERT_TRUE(QFile::exists(m_statePath));
    // At 11:00 the missed reminder is still only two hours old, so its age would not keep it back.
    // Only the state file left by the first scheduler does.
    m_now = m_now.addSecs(kHour);
    auto again = make(events);
    again->start();
    EXPECT_EQ(m_shown.size(), 1) << m_shown.join(", ").toStdString();
    EXPECT_TRUE(m_problems.isEmpty()) << m_problems.join(", ").toStdString();
}

TEST_F(ReminderSchedulerTest, DueAtItsInstantOnceAndNotAgainWhenTheClockGoesBack)
{
    auto scheduler = make({Daily9("e", 3, 9)});
    scheduler->start();
    EXPECT_TRUE(m_shown.isEmpty());
    m_now = QDateTime(QDate(2026, 3, 9), QTime(8, 59, 59));
    scheduler->check();
    EXPECT_TRUE(m_shown.isEmpty());
    m_now = QDateTime(QDate(2026, 3, 9), QTime(9, 0));
    scheduler->check();
    scheduler->check();
    EXPECT_EQ(m_shown, QStringList({"e|今天 · 公历3月9日"}));
    // The next one is 365 days off, yet the wait checked below is capped at 86,400,000 ms.
    EXPECT_EQ(scheduler->nextReminder(), QDateTime(QDate(2027, 3, 9), QTime(9, 0)));
    // A day's wait at most: the timer is aimed again then.
    EXPECT_LE(scheduler->msUntilCheck(), 24 * 3600 * 1000);
    EXPECT_GT(scheduler->msUntilCheck(), 24 * 3600 * 1000 - 5000);
    m_now = QDateTime(QDate(2026, 3, 9), QTime(8, 0)); // the clock set back an hour
    scheduler->check();
    // The reminder counts as next again although it was already shown. What stops a repeat is the
    // record of shown reminders, when 09:00 comes a second time.
    EXPECT_EQ(scheduler->nextReminder(), QDateTime(QDate(2026, 3, 9), QTime(9, 0)));
    m_now = QDateTime(QDate(2026, 3, 9), QTime(9, 0));
    scheduler->check();
    EXPECT_EQ(m_shown.size(), 1);
}

TEST_F(ReminderSchedulerTest, TheTimerFiresAtTheReminder)
{
    // The clock is the system's here: a reminder a moment ahead arrives by the timer alone.
    const QDateTime soon = QDateTime::currentDateTime().addMSecs(1500);
    // Reminders hold whole seconds, so the instant is rounded up: at 12:00:00.700, soon is
    // 12:00:02.200 and the reminder 12:00:03. The wait is thus more than 1.5 and at most 2.5
    // seconds.
    const QTime at = QTime(soon.time().hour(), soon.time().minute(), soon.time().second()).addSecs(1);
    Event event = Daily9("soon", soon.date().month(), soon.date().day());
    event.reminders = {Reminder{at.msecsSinceStartOfDay() / 1000}};
    // addSecs wraps at midnight: from 23:59:59 it gives 00:00:00, which on soon's date is long
    // past.
    if (at < soon.time())
        GTEST_SKIP() << "too close to midnight";
    ReminderScheduler scheduler(m_statePath);
    QStringList shown;
    QObject::connect(&scheduler, &ReminderScheduler::remind,
                     [&](const QString &summary, const QString &) { shown << summary; });
    scheduler.setEvents({event});
    scheduler.start();
    EXPECT_TRUE(shown.isEmpty());
    QElapsedTimer waited;
    waited.start();
    // The timer needs a running event loop to fire. Ten seconds is the limit for a reminder that
    // does not come.
    while (shown.isEmpty() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    EXPECT_EQ(shown, QStringList({"soon"}));
    EXPECT_GE(QDateTime::currentDateTime(), QDateTime(soon.date(), at));
}

TEST_F(ReminderSchedulerTest, EventsJustSetDoNotRemindOfThePast)
{
    auto scheduler = make({});
    scheduler->start();
    // Today's 09:00 passed an hour ago. Set before start() it would be shown as missed; set on a
    // running scheduler it is not.
    scheduler->setEvents({Daily9("today", 3, 8), Daily9("tomorrow", 3, 9)});
    EXPECT_TRUE(m_shown.isEmpty());
    EXPECT_EQ(scheduler->nextReminder(), QDateTime(QDate(2026, 3, 9), QTime(9, 0)));
    scheduler->setEvents({});
    EXPECT_FALSE(scheduler->nextReminder().isValid());
    EXPECT_EQ(scheduler->msUntilCheck(), -1);
}

TEST_F(ReminderSchedulerTest, BrokenStateSaidOnceAndRepeatsNothing)
{
    ASSERT_TRUE(QDir().mkpath(m_dir.path() + "/state/zavu"));
    QFile file(m_statePath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xff\xfe\x00\x01 not text");
    file.close();
    auto scheduler = make({Daily9("missed", 3, 8), Daily9("ahead", 3, 9)});
    scheduler->start();
    EXPECT_TRUE(m_shown.isEmpty()) << "which were shown is not known: none shown again";
    ASSERT_EQ(m_problems.size(), 1);
    EXPECT_TRUE(m_problems[0].startsWith(m_statePath)) << m_problems[0].toStdString();
    m_now = QDateTime(QDate(2026, 3, 9), QTime(9, 0));
    // The unreadable state holds back only what was past at the start; a reminder that falls due
    // later is still shown.
    scheduler->check();
    EXPECT_EQ(m_shown.size(), 1);
    // The state is whole again: a new start repeats nothing.
    auto again = make({Daily9("missed", 3, 8), Daily9("ahead", 3, 9)});
    again->start();
    EXPECT_EQ(m_shown.size(), 1);
    EXPECT_EQ(m_problems.size(), 1);
}

TEST_F(ReminderSchedulerTest, StateInPlaceOfADirectorySaidOnceAndShownOnceWhileRunning)
{
    // A directory where the state file goes: not read, not written, each said once, and nothing
    // repeats because of it.
    ASSERT_TRUE(QDir().mkpath(m_statePath));
    auto scheduler = make({Daily9("a", 3, 8), Daily9("b", 3, 9)});
    scheduler->start();
    EXPECT_TRUE(m_shown.isEmpty());
    ASSERT_EQ(m_problems.size(), 1);
    EXPECT_TRUE(m_problems[0].contains("directory")) << m_problems[0].toStdString();
    // The first problem came from reading at the start. Showing b brings the second, from writing,
    // and the later checks add neither a reminder nor a problem, though nothing could be saved.
    m_now = QDateTime(QDate(2026, 3, 9), QTime(9, 0));
    scheduler->check();
    scheduler->check();
    m_now = m_now.addSecs(60);
    scheduler->check();
    EXPECT_EQ(m_shown, QStringList({"b|今天 · 公历3月9日"}));
    ASSERT_EQ(m_problems.size(), 2) << m_problems.join("\n").toStdString();
    EXPECT_TRUE(m_problems[1].startsWith(m_statePath)) << m_problems[1].toStdString();
    EXPECT_TRUE(QFileInfo(m_statePath).isDir());
}

TEST(Notifier, NoBusIsAClearFailure)
{
    const std::unique_ptr<QCoreApplication> app = EnsureCoreApplication();
    // A name no connection was registered under gives a QDBusConnection that is not connected, so
    // the test needs no bus and reaches no real one.
    Notifier notifier(QDBusConnection(QStringLiteral("no such connection")));
    QString why;
    QObject::connect(&notifier, &Notifier::failed, [&](const QString &text) { why = text; });
    notifier.notify("a", "b");
    EXPECT_TRUE(why.isEmpty()) << "said after the call";
    // The failure is delivered from the event loop, not from inside notify(), so it appears only
    // once events are processed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(why.startsWith("no session bus for desktop notifications")) << why.toStdString();
}

} // namespace
