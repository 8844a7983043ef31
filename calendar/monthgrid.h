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

// How far a day is from today, as a calendar says it: "今天", "明天", "后天", "昨天", "前天", "3天后",
// "12天前".
QString DistanceFromToday(QDate today, QDate day);

// What a month view says of its selected day, in two lines: the date, how far it is from today, its
// festivals or term and its holiday ("12月22日 星期二 · 7天后 · 冬至"); then the lunar date and the
// sexagenary names ("农历十一月十四 · 丙午年 庚子月 庚午日 · 马年"). Empty outside the almanac.
QStringList DayFooter(const Almanac &almanac, QDate day, QDate today);

// The grid of a month, weeks starting on weekStart (Qt::Monday or Qt::Sunday); nothing for a month
// outside February 1900 to December 2100 or another first weekday.
std::optional<MonthGrid> MakeMonthGrid(const Almanac &almanac, int year, int month, Qt::DayOfWeek weekStart,
                                       QDate today);
