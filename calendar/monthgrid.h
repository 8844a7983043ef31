#pragma once

#include "almanac.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// What a month view shows, as data: six weeks of seven days around a month, each day with one short
// text under its number. The view only draws it.

// The months a grid can show: every day of them has an almanac.
inline constexpr int kFirstGridYear = 1900, kFirstGridMonth = 2;
inline constexpr int kLastGridYear = 2100, kLastGridMonth = 12;

struct MonthCell
{
    // What the text under the day's number is; festivals and terms are drawn in colour.
    enum class Label { None, LunarDay, LunarMonth, Term, Festival };

    QDate date;
    bool inMonth = false; // else a day of the month before or after, drawn dimmed
    bool today = false;
    bool weekend = false;
    Label labelKind = Label::None;
    QString label; // a festival, else a term, else the lunar day ("初二"); the month's name on its first day
    HolidayMark mark = HolidayMark::None;
};

struct MonthGrid
{
    int year = 0;
    int month = 0;
    QString title;                   // "2026年12月"
    QString lunarYear;               // "丙午年 马年", the lunar year of the month's middle
    std::array<QString, 7> weekdays; // "一" ... "日" from the first day of the week
    std::array<MonthCell, 42> cells;
};

// The lunar month's name as a month view gives it on the month's first day: "正月", "二月", ... "十二月",
// "闰六月".
QString LunarMonthTitle(const LunarDate &date);

// The grid of a month, weeks starting on weekStart (Qt::Monday or Qt::Sunday); nothing for a month
// outside February 1900 to December 2100 or another first weekday.
std::optional<MonthGrid> MakeMonthGrid(const Almanac &almanac, int year, int month, Qt::DayOfWeek weekStart,
                                       QDate today);
