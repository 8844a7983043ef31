#include "core/datewatcher.h"

#include <QTimeZone>

#include "support/coreapplication.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

QDateTime Beijing(QDate date, QTime time)
{
    return QDateTime(date, time, QTimeZone("Asia/Shanghai"));
}

TEST(DateWatcher, TellsEachChangeOfDayOnce)
{
    const auto app = EnsureCoreApplication();
    QDateTime clock = Beijing(QDate(2026, 12, 31), QTime(23, 59, 30));
    DateWatcher watcher([&] { return clock; });
    std::vector<QDate> told;
    QObject::connect(&watcher, &DateWatcher::dateChanged, [&](QDate today) { told.push_back(today); });
    watcher.start();
    watcher.check();
    EXPECT_TRUE(told.empty()) << "the same day says nothing";

    clock = Beijing(QDate(2027, 1, 1), QTime(0, 0, 0, 50)); // midnight
    watcher.check();
    watcher.check();
    clock = Beijing(QDate(2026, 12, 30), QTime(12, 0)); // a clock set back by hand
    watcher.check();
    EXPECT_EQ(told, (std::vector<QDate>{QDate(2027, 1, 1), QDate(2026, 12, 30)}));
}

// The timer aims just past the next midnight, wherever the day started.
TEST(DateWatcher, AimsAtTheNextMidnight)
{
    const struct
    {
        QDateTime now;
        qint64 ms;
    } cases[] = {
        {Beijing(QDate(2026, 12, 15), QTime(23, 59, 30)), 30'050},
        {Beijing(QDate(2026, 12, 15), QTime(0, 0)), 24 * 3600'000LL + 50},
        {Beijing(QDate(2026, 12, 31), QTime(23, 59, 59, 999)), 51},
        // A day of 23 hours: spring forward in Berlin.
        {QDateTime(QDate(2026, 3, 29), QTime(0, 30), QTimeZone("Europe/Berlin")),
         22 * 3600'000LL + 1800'000 + 50},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DateWatcher::MsUntilNextMidnight(c.now), c.ms) << c.now.toString(Qt::ISODate).toStdString();

    const auto app = EnsureCoreApplication();
    QDateTime clock = Beijing(QDate(2026, 12, 15), QTime(23, 59, 30));
    DateWatcher watcher([&] { return clock; });
    watcher.start();
    EXPECT_GT(watcher.msUntilCheck(), 29'000);
    EXPECT_LE(watcher.msUntilCheck(), 30'050);
}

} // namespace
