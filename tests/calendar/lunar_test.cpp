#include "calendar/lunar.h"

#include <QDate>

#include <gtest/gtest.h>

namespace {

struct KnownDate
{
    int year, month, day;
    const char16_t *lunarMonth;
    const char16_t *lunarDay;
    bool leap;
};

// Known conversions: the table's first and last days, year ends, leap months (including 2033's after
// the eleventh month and 1987's, which some calendar libraries get wrong), Gregorian leap days and
// new-year days across the whole range.
const KnownDate kKnownDates[] = {
    {1900, 1, 31, u"正", u"初一", false},    {1921, 2, 8, u"正", u"初一", false},
    {2021, 2, 11, u"腊", u"三十", false},    {2021, 2, 12, u"正", u"初一", false},
    {2014, 1, 30, u"腊", u"三十", false},    {2014, 1, 31, u"正", u"初一", false},
    {2020, 5, 22, u"四", u"三十", false},    {2020, 5, 23, u"闰四", u"初一", true},
    {2020, 6, 21, u"五", u"初一", false},    {1984, 11, 23, u"闰十", u"初一", true},
    {1984, 12, 22, u"十一", u"初一", false}, {2000, 2, 29, u"正", u"廿五", false},
    {2000, 3, 1, u"正", u"廿六", false},     {2020, 12, 31, u"十一", u"十七", false},
    {1987, 7, 25, u"六", u"三十", false},    {1987, 7, 26, u"闰六", u"初一", true},
    {2026, 2, 17, u"正", u"初一", false},    {2026, 12, 15, u"十一", u"初七", false},
    {2027, 2, 6, u"正", u"初一", false},     {2027, 2, 5, u"腊", u"廿九", false},
    {2033, 12, 21, u"十一", u"三十", false}, {2033, 12, 22, u"闰十一", u"初一", true},
    {2034, 2, 19, u"正", u"初一", false},    {2050, 1, 23, u"正", u"初一", false},
    {2100, 1, 1, u"十一", u"廿一", false},   {2100, 2, 9, u"正", u"初一", false},
    {2100, 2, 28, u"正", u"二十", false},    {2100, 3, 1, u"正", u"廿一", false},
    {1900, 2, 28, u"正", u"廿九", false},    {1900, 3, 1, u"二", u"初一", false},
    {2101, 1, 28, u"腊", u"廿九", false},
};

TEST(GetLunarDate, KnownDates)
{
    for (const KnownDate &d : kKnownDates) {
        SCOPED_TRACE(QStringLiteral("%1-%2-%3").arg(d.year).arg(d.month).arg(d.day).toStdString());
        const LunarNames names =
            GetLunarDate(QString::number(d.year), QString::number(d.month), QString::number(d.day));
        EXPECT_EQ(names.month, QString::fromUtf16(d.lunarMonth));
        EXPECT_EQ(names.day, QString::fromUtf16(d.lunarDay));
        const auto lunar = GregorianToLunar(d.year, d.month, d.day);
        ASSERT_TRUE(lunar);
        EXPECT_EQ(lunar->leap, d.leap);
    }
}

TEST(GetLunarDate, TextsAreReadAsLeadingIntegers)
{
    const struct
    {
        const char *year, *month, *day;
    } cases[] = {
        {" 2026", "\t12", "15"},
        {"+2026", "12", "15"},
        {"2026年", "12月", "15日"},
        {"02026", "012", "015"},
    };
    for (const auto &c : cases) {
        const LunarNames names =
            GetLunarDate(QString::fromUtf8(c.year), QString::fromUtf8(c.month), QString::fromUtf8(c.day));
        EXPECT_EQ(names.month, u"十一") << c.year << ' ' << c.month << ' ' << c.day;
        EXPECT_EQ(names.day, u"初七");
    }
}

TEST(GetLunarDate, InvalidOrOutOfRangeGivesEmptyNames)
{
    const struct
    {
        const char *year, *month, *day;
    } cases[] = {
        {"1900", "1", "30"},
        {"2101", "1", "29"},
        {"1899", "12", "31"},
        {"2200", "1", "1"},
        {"2023", "2", "29"},
        {"2100", "2", "29"},
        {"2026", "13", "1"},
        {"2026", "0", "1"},
        {"2026", "4", "31"},
        {"2026", "1", "0"},
        {"2026", "1", "-1"},
        {"-2026", "1", "1"},
        {"", "", ""},
        {"abc", "1", "1"},
        {"2026", "x", "1"},
        {"99999999999999999999", "1", "1"},
        {"2026", "99999999999999999999", "1"},
        {"2026", "1", "-99999999999999999999"},
    };
    for (const auto &c : cases) {
        const LunarNames names =
            GetLunarDate(QString::fromUtf8(c.year), QString::fromUtf8(c.month), QString::fromUtf8(c.day));
        EXPECT_TRUE(names.month.isEmpty()) << c.year << '-' << c.month << '-' << c.day;
        EXPECT_TRUE(names.day.isEmpty()) << c.year << '-' << c.month << '-' << c.day;
    }
}

// Walks every day of the table: each day follows the previous one by the lunar calendar's rules, so a
// wrong month length, leap position or Gregorian day count anywhere would show as a break.
TEST(GregorianToLunar, EveryDayFollowsThePreviousOne)
{
    const QDate first(1900, 1, 31);
    const QDate last(2101, 1, 28);
    auto previous = GregorianToLunar(first.year(), first.month(), first.day());
    ASSERT_TRUE(previous);
    EXPECT_EQ(*previous, (LunarDate{1900, 1, false, 1}));
    int days = 1;
    int leapMonths = 0;
    for (QDate date = first.addDays(1); date <= last; date = date.addDays(1), ++days) {
        const auto lunar = GregorianToLunar(date.year(), date.month(), date.day());
        ASSERT_TRUE(lunar) << date.toString(Qt::ISODate).toStdString();
        const LunarDate &p = *previous;
        const LunarDate &n = *lunar;
        if (n.day != 1) {
            ASSERT_EQ(n, (LunarDate{p.year, p.month, p.leap, p.day + 1}))
                << date.toString(Qt::ISODate).toStdString();
            ASSERT_LT(p.day, LunarMonthDays(p));
        } else {
            ASSERT_TRUE(p.day == 29 || p.day == 30) << date.toString(Qt::ISODate).toStdString();
            ASSERT_EQ(p.day, LunarMonthDays(p)) << "the month's length ends it";
            const bool newYear = n == LunarDate{p.year + 1, 1, false, 1} && p.month == 12;
            const bool nextMonth = n == LunarDate{p.year, p.month + 1, false, 1};
            const bool leapMonth = n == LunarDate{p.year, p.month, true, 1} && !p.leap;
            ASSERT_TRUE(newYear || nextMonth || leapMonth) << date.toString(Qt::ISODate).toStdString();
            leapMonths += leapMonth;
        }
        previous = lunar;
    }
    EXPECT_EQ(previous->year, 2100);
    EXPECT_EQ(days, 73'412);
    EXPECT_EQ(leapMonths, 74); // 37 in 1921-2020 alone
    EXPECT_FALSE(GregorianToLunar(2101, 1, 29));
    EXPECT_FALSE(GregorianToLunar(1900, 1, 30));
    EXPECT_EQ(LunarMonthDays(*previous), 29) << "the table's last month, 腊月 of 2100";
}

TEST(LunarMonthDays, MonthsTheTableDoesNotHave)
{
    const LunarDate none[] = {{1899, 12, false, 1},
                              {2101, 1, false, 1},
                              {2020, 5, true, 1},
                              {2020, 0, false, 1},
                              {2020, 13, false, 1}};
    for (const LunarDate &date : none)
        EXPECT_EQ(LunarMonthDays(date), 0) << date.year << '-' << date.month << (date.leap ? " leap" : "");
    EXPECT_GT(LunarMonthDays({2020, 4, true, 1}), 0); // 闰四月
}

TEST(LunarNames, TablesAndBounds)
{
    EXPECT_EQ(LunarMonthName(1), u"正");
    EXPECT_EQ(LunarMonthName(11), u"十一");
    EXPECT_EQ(LunarMonthName(12), u"腊");
    EXPECT_EQ(LunarDayName(20), u"二十");
    EXPECT_EQ(LunarDayName(21), u"廿一");
    EXPECT_EQ(LunarDayName(29), u"廿九");
    EXPECT_EQ(LunarDayName(30), u"三十");
    for (int bad : {-1, 0, 13})
        EXPECT_TRUE(LunarMonthName(bad).isEmpty()) << bad;
    for (int bad : {-1, 0, 31})
        EXPECT_TRUE(LunarDayName(bad).isEmpty()) << bad;
}

// One name for each month, with and without 月: the widget's line, the month view and its footer.
TEST(LunarNames, MonthsOfADate)
{
    const struct
    {
        LunarDate date;
        const char16_t *name;
        const char16_t *title;
    } cases[] = {
        {{2026, 1, false, 1}, u"正", u"正月"},    {{2026, 11, false, 7}, u"十一", u"十一月"},
        {{2026, 12, false, 1}, u"腊", u"腊月"},   {{2023, 2, true, 1}, u"闰二", u"闰二月"},
        {{2025, 6, true, 1}, u"闰六", u"闰六月"}, {{2033, 11, true, 1}, u"闰十一", u"闰十一月"},
        {{2026, 0, false, 1}, u"", u""},          {{2026, 13, true, 1}, u"", u""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(LunarMonthName(c.date), QString::fromUtf16(c.name)) << c.date.month << c.date.leap;
        EXPECT_EQ(LunarMonthTitle(c.date), QString::fromUtf16(c.title)) << c.date.month << c.date.leap;
    }
}

TEST(LunarTable, WhatLiesOutside)
{
    const struct
    {
        int year, month, day;
        bool outside;
    } cases[] = {
        {1900, 1, 30, true},   {1900, 1, 31, false},  {2101, 1, 28, false},
        {2101, 1, 29, true},   {1800, 1, 1, true},    {9999, 12, 31, true},
        {2026, 12, 16, false}, {2099, 13, 45, false}, // no date at all
        {2101, 2, 30, false},  {0, 0, 0, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsOutsideLunarTable(c.year, c.month, c.day), c.outside)
            << c.year << '-' << c.month << '-' << c.day;
}

} // namespace

namespace {

// Back from every lunar date of the table to its day, and nothing for dates that do not exist.
TEST(LunarToGregorian, EveryDayOfTheTableAndBack)
{
    int leapYears = 0;
    for (QDate date(1900, 1, 31); date <= QDate(2101, 1, 28); date = date.addDays(1)) {
        const auto lunar = GregorianToLunar(date.year(), date.month(), date.day());
        ASSERT_TRUE(lunar);
        ASSERT_EQ(LunarToGregorian(*lunar), date) << date.toString(Qt::ISODate).toStdString();
        if (lunar->leap) {
            ASSERT_EQ(LunarLeapMonth(lunar->year), lunar->month);
            leapYears += lunar->day == 1;
        }
    }
    int counted = 0;
    for (int year = 1900; year <= 2100; ++year)
        counted += LunarLeapMonth(year) != 0;
    EXPECT_EQ(counted, leapYears);

    const struct
    {
        LunarDate date;
        const char *why;
    } missing[] = {
        {{2020, 4, true, 30}, "闰四月 of 2020 has 29 days"},
        {{2021, 4, true, 1}, "2021 has no leap month"},
        {{2033, 10, true, 1}, "2033's leap month follows the eleventh"},
        {{1899, 12, false, 1}, "before the table"},
        {{2101, 1, false, 1}, "after the table"},
        {{2026, 13, false, 1}, "no thirteenth month"},
        {{2026, 1, false, 0}, "no day 0"},
    };
    for (const auto &m : missing)
        EXPECT_FALSE(LunarToGregorian(m.date).isValid()) << m.why;
    EXPECT_EQ(LunarLeapMonth(2033), 11);
    EXPECT_EQ(LunarLeapMonth(2026), 0);
    EXPECT_EQ(LunarLeapMonth(1899), 0);
}

} // namespace
