#pragma once

#include <QDate>
#include <QString>

#include <optional>

// Gregorian to Chinese lunar date, table driven, for lunar years 1900 to 2100: 31 January 1900 to
// 28 January 2101.

struct LunarDate
{
    int year = 0;      // lunar year, 1900 to 2100
    int month = 0;     // 1 (正) to 12 (腊)
    bool leap = false; // in the leap month that repeats `month`
    int day = 0;       // 1 to 30

    friend bool operator==(const LunarDate &, const LunarDate &) = default;
};

// The lunar date of a Gregorian date; nothing for a date that does not exist or lies outside the range.
std::optional<LunarDate> GregorianToLunar(int year, int month, int day);

// Days in the lunar month of date (29 or 30); 0 for a month the table does not have.
int LunarMonthDays(const LunarDate &date);

// The month that lunar year's leap month repeats (1 to 12); 0 for a year without one or outside the
// table.
int LunarLeapMonth(int year);

// The Gregorian date of a lunar date; an invalid QDate for one that does not exist (day 30 of a
// 29-day month, a leap month the year does not have) or lies outside the table.
QDate LunarToGregorian(const LunarDate &date);

// Names as the widget shows them: month without 月 ("正" ... "十一", "腊"), day "初一" ... "三十".
// Empty for a number outside 1-12 or 1-30.
QString LunarMonthName(int month);
QString LunarDayName(int day);

// The name of a date's month, the one every view gives: LunarMonthName with 闰 before a leap month
// ("闰二"), without 月; LunarMonthTitle adds 月 ("正月", "闰六月", "腊月"). Empty for a month outside
// 1-12.
QString LunarMonthName(const LunarDate &date);
QString LunarMonthTitle(const LunarDate &date);

// What the lunar line says of a day the table does not reach.
inline constexpr auto kOutsideLunarTable = u"超出农历表范围";

// Whether a Gregorian date exists and lies outside the table (before 1900-01-31 or after 2101-01-28).
bool IsOutsideLunarTable(int year, int month, int day);

// The lunar month's and day's names of a date, as the lunar line shows them.
struct LunarNames
{
    QString month; // a leap month's name starts with 闰
    QString day;
};

// The names of the date held by the three decimal texts (read as C reads integers: leading blanks, a
// sign, digits up to the first other character). A date that does not exist or lies outside the range
// gives two empty names.
LunarNames GetLunarDate(const QString &year, const QString &month, const QString &day);

// Days in a Gregorian month (0 for a month outside 1-12).
int DaysInGregorianMonth(int year, int month);
