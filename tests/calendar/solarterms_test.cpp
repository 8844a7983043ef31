#include "calendar/solarterms.h"

#include <gtest/gtest.h>

namespace {

TEST(SolarTerms, NamesAndIndexes)
{
    EXPECT_EQ(SolarTermName(0), u"小寒");
    EXPECT_EQ(SolarTermName(2), u"立春");
    EXPECT_EQ(SolarTermName(23), u"冬至");
    for (int i = 0; i < kSolarTermCount; ++i)
        EXPECT_EQ(SolarTermIndex(SolarTermName(i)), i);
    EXPECT_TRUE(SolarTermName(24).isEmpty() && SolarTermName(-1).isEmpty());
    EXPECT_FALSE(SolarTermIndex(u"大热"));
}

// Beijing midnight is 16:00 UTC the day before, also before 1970.
TEST(SolarTerms, BeijingDates)
{
    const struct
    {
        std::int64_t instant;
        QDate date;
    } cases[] = {
        {0, QDate(1970, 1, 1)},
        {-8 * 3600, QDate(1970, 1, 1)},
        {-8 * 3600 - 1, QDate(1969, 12, 31)},
        {16 * 3600 - 1, QDate(1970, 1, 1)},
        {16 * 3600, QDate(1970, 1, 2)},
        {-2208988800, QDate(1900, 1, 1)}, // 1900-01-01T00:00Z
    };
    for (const auto &c : cases)
        EXPECT_EQ(BeijingDate(c.instant), c.date) << c.instant;
}

// The table's terms, in order: each the day of its own term and between its neighbours.
TEST(SolarTerms, EveryDayFindsItsTerms)
{
    for (QDate date(1900, 1, 6); date <= QDate(2101, 12, 20); date = date.addDays(1)) {
        const auto before = SolarTermOnOrBefore(date);
        const auto after = SolarTermAfter(date);
        ASSERT_TRUE(before && after) << date.toString(Qt::ISODate).toStdString();
        ASSERT_LE(before->date, date);
        ASSERT_GT(after->date, date);
        // Consecutive terms, 14 to 17 days apart.
        ASSERT_EQ((before->year * 24 + before->index) + 1, after->year * 24 + after->index);
        const qint64 gap = before->date.daysTo(after->date);
        ASSERT_TRUE(gap >= 14 && gap <= 17) << date.toString(Qt::ISODate).toStdString();
        const auto on = SolarTermOn(date);
        ASSERT_EQ(on.has_value(), before->date == date);
    }
}

TEST(SolarTerms, TheEndsOfTheTable)
{
    EXPECT_FALSE(SolarTermOf(1899, 23));
    EXPECT_FALSE(SolarTermOf(2102, 0));
    EXPECT_FALSE(SolarTermOnOrBefore(QDate(1900, 1, 5)));
    EXPECT_FALSE(SolarTermAfter(QDate(2101, 12, 31)));
    EXPECT_FALSE(SolarTermOn(QDate()));
    const auto winter = SolarTermOf(2026, 23);
    ASSERT_TRUE(winter);
    EXPECT_EQ(winter->date, QDate(2026, 12, 22));
}

} // namespace
