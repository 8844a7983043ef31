#include "calendar/holidays.h"

#include <gtest/gtest.h>

namespace {

HolidaySchedule Shipped()
{
    const HolidayFile file =
        ReadHolidays(QStringLiteral(ZAVU_SOURCE_DIR "/res/almanac/holidays-cn.csv"), false);
    EXPECT_TRUE(file.problems.isEmpty()) << file.problems.join(u'\n').toStdString();
    HolidaySchedule schedule;
    schedule.add(file.entries);
    return schedule;
}

// The National Day week of 2026 as the State Council published it: 1 to 7 October off, Saturday
// 10 October a working day; 中秋节 on its own days before.
TEST(Holidays, NationalDayWeek2026)
{
    const HolidaySchedule schedule = Shipped();
    const struct
    {
        QDate date;
        HolidayMark mark;
        const char16_t *name;
    } cases[] = {
        {QDate(2026, 9, 20), HolidayMark::Work, u"国庆节"},
        {QDate(2026, 9, 25), HolidayMark::Rest, u"中秋节"},
        {QDate(2026, 9, 30), HolidayMark::None, u""},
        {QDate(2026, 10, 1), HolidayMark::Rest, u"国庆节"},
        {QDate(2026, 10, 7), HolidayMark::Rest, u"国庆节"},
        {QDate(2026, 10, 8), HolidayMark::None, u""},
        {QDate(2026, 10, 10), HolidayMark::Work, u"国庆节"},
        {QDate(2026, 10, 11), HolidayMark::None, u""},
    };
    for (const auto &c : cases) {
        const HolidaySchedule::Day day = schedule.day(c.date);
        EXPECT_TRUE(day.scheduled);
        EXPECT_EQ(day.mark, c.mark) << c.date.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(day.name, QString::fromUtf16(c.name));
    }
}

TEST(Holidays, YearsWithoutScheduleAreUnknown)
{
    const HolidaySchedule schedule = Shipped();
    EXPECT_EQ(schedule.years().front(), 2000);
    EXPECT_EQ(schedule.years().back(), 2027);
    EXPECT_FALSE(schedule.day(QDate(2028, 10, 1)).scheduled);
    EXPECT_FALSE(schedule.day(QDate(1999, 10, 1)).scheduled);
    // The last day of 1999 is in the notice for 2000.
    EXPECT_EQ(schedule.day(QDate(1999, 12, 31)).mark, HolidayMark::Rest);
}

TEST(Holidays, TheNextBreak)
{
    const HolidaySchedule schedule = Shipped();
    const struct
    {
        QDate date;
        std::optional<HolidayBreak> expected;
    } cases[] = {
        {QDate(2026, 12, 15), HolidayBreak{QStringLiteral("元旦"), QDate(2027, 1, 1), QDate(2027, 1, 3), 3}},
        // During a break, the next one is the one after it.
        {QDate(2026, 10, 3), HolidayBreak{QStringLiteral("元旦"), QDate(2027, 1, 1), QDate(2027, 1, 3), 3}},
        {QDate(2026, 9, 28),
         HolidayBreak{QStringLiteral("国庆节"), QDate(2026, 10, 1), QDate(2026, 10, 7), 7}},
        {QDate(2027, 10, 1), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(schedule.nextBreak(c.date), c.expected) << c.date.toString(Qt::ISODate).toStdString();
}

// A year the user adds replaces the shipped one whole, December's 元旦 days of its notice included.
TEST(Holidays, AddedYearsReplaceWholeYears)
{
    HolidaySchedule schedule = Shipped();
    const HolidayFile own = ParseHolidays(QByteArrayLiteral("# published later\n"
                                                            "date,kind,name\n"
                                                            "2007-01-01,休,元旦\n"
                                                            "2028-01-01,休,元旦\n"));
    ASSERT_TRUE(own.problems.isEmpty());
    schedule.add(own.entries);
    EXPECT_EQ(schedule.day(QDate(2006, 12, 30)).mark, HolidayMark::None); // 班 in the shipped 2007
    EXPECT_EQ(schedule.day(QDate(2007, 1, 2)).mark, HolidayMark::None);
    EXPECT_EQ(schedule.day(QDate(2007, 1, 1)).mark, HolidayMark::Rest);
    EXPECT_EQ(schedule.day(QDate(2006, 10, 1)).mark, HolidayMark::Rest); // other years stay
    EXPECT_TRUE(schedule.day(QDate(2028, 5, 1)).scheduled);
}

TEST(Holidays, MalformedLinesAreReportedAndSkipped)
{
    const HolidayFile file = ParseHolidays(QByteArrayLiteral("2026-02-30,休,春节\n"
                                                             "2026-10-01,假,国庆节\n"
                                                             "2026-10-01,休\n"
                                                             "2026-10-01,休,\n"
                                                             "2026/10/01,休,国庆节\n"
                                                             "2026-10-01,休,国庆节\n"
                                                             "2026-10-01,班,国庆节\n"
                                                             "2026-1-01,休,元旦\n"
                                                             "2026-10-0x,休,国庆节\n"
                                                             "２０２６-10-02,休,国庆节\n"));
    ASSERT_EQ(file.entries.size(), 1u);
    EXPECT_EQ(file.entries[0],
              (HolidayEntry{QDate(2026, 10, 1), HolidayMark::Rest, QStringLiteral("国庆节")}));
    ASSERT_EQ(file.problems.size(), 9);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(file.problems[i].startsWith(QStringLiteral("line %1:").arg(i + 1)));
    for (int i = 5; i < 9; ++i)
        EXPECT_TRUE(file.problems[i].startsWith(QStringLiteral("line %1:").arg(i + 2)));
}

TEST(Holidays, OptionalFilesMayBeMissing)
{
    EXPECT_TRUE(ReadHolidays(QStringLiteral("/nonexistent/holidays.csv"), true).problems.isEmpty());
    EXPECT_EQ(ReadHolidays(QStringLiteral("/nonexistent/holidays.csv"), false).problems.size(), 1);
    EXPECT_EQ(ReadHolidays(QStringLiteral("/proc"), true).problems.size(), 1);
}

} // namespace
