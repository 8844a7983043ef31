#include "core/datewatcher.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(DateWatcher, TellsEachChangeOfDayOnce)
{
    QDate clock(2026, 12, 31);
    DateWatcher watcher([&] { return clock; });
    std::vector<QDate> told;
    QObject::connect(&watcher, &DateWatcher::dateChanged, [&](QDate today) { told.push_back(today); });
    watcher.start();
    watcher.check();
    EXPECT_TRUE(told.empty()) << "the same day says nothing";

    clock = QDate(2027, 1, 1); // midnight
    watcher.check();
    watcher.check();
    clock = QDate(2026, 12, 30); // a clock set back by hand
    watcher.check();
    EXPECT_EQ(told, (std::vector<QDate>{QDate(2027, 1, 1), QDate(2026, 12, 30)}));
}

} // namespace
