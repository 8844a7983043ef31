#include "calendar/solarterms.h"

#include <QDateTime>
#include <QTimeZone>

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

// The minute of a term, as almanacs publish it: the instant rounded to the nearest minute. The
// published ones (2026 清明 02:40, 2024 冬至 17:21), then minutes that PyEphem, an independent ephemeris,
// puts on the same side of the half minute by 10 s or more; most of them are a minute later than the
// second-then-minute cut gave, the last three are not.
TEST(SolarTerms, MinutesAreRoundedOnce)
{
    const struct
    {
        int year, index;
        const char *beijing; // yyyy-MM-dd HH:mm
    } cases[] = {
        {2026, 6, "2026-04-05 02:40"},  {2024, 23, "2024-12-21 17:21"}, {2013, 4, "2013-03-05 18:15"},
        {2013, 11, "2013-06-21 13:04"}, {2013, 12, "2013-07-07 06:35"}, {2013, 13, "2013-07-22 23:56"},
        {2013, 15, "2013-08-23 07:02"}, {2013, 19, "2013-10-23 14:10"}, {2013, 20, "2013-11-07 14:14"},
        {2024, 4, "2024-03-05 10:23"},  {2024, 7, "2024-04-19 22:00"},  {2024, 10, "2024-06-05 12:10"},
        {2024, 17, "2024-09-22 20:44"}, {2024, 18, "2024-10-08 03:00"}, {2024, 19, "2024-10-23 06:15"},
        {2025, 14, "2025-08-07 13:52"}, {2025, 15, "2025-08-23 04:34"}, {2025, 16, "2025-09-07 16:52"},
        {2025, 19, "2025-10-23 11:51"}, {2026, 1, "2026-01-20 09:45"},  {2026, 3, "2026-02-18 23:52"},
        {2026, 4, "2026-03-05 21:59"},  {2026, 5, "2026-03-20 22:46"},  {2026, 8, "2026-05-05 19:49"},
        {2026, 9, "2026-05-21 08:37"},  {2026, 12, "2026-07-07 09:57"}, {2026, 14, "2026-08-07 19:43"},
        {2026, 15, "2026-08-23 10:19"}, {2026, 19, "2026-10-23 17:38"}, {2026, 23, "2026-12-22 04:50"},
        {2024, 2, "2024-02-04 16:27"},  {2025, 23, "2025-12-21 23:03"},
    };
    for (const auto &c : cases) {
        const auto term = SolarTermOf(c.year, c.index);
        ASSERT_TRUE(term);
        const QDateTime beijing = QDateTime::fromSecsSinceEpoch(term->minute, QTimeZone(8 * 3600));
        EXPECT_EQ(beijing.toString(QStringLiteral("yyyy-MM-dd HH:mm")), QString::fromLatin1(c.beijing))
            << c.year << ' ' << SolarTermName(c.index).toStdString();
        EXPECT_EQ(term->date, beijing.date());
        EXPECT_EQ(term->minute % 60, 0);
        EXPECT_LE(std::abs(term->minute - term->instant), 30);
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
