#pragma once

#include <QDate>
#include <QString>

#include <cstdint>
#include <optional>

// The 24 solar terms (节气) of the years 1900 to 2101, read from a table that tools/gen-solar-terms
// computes with the IAU's routines (calendar/sunposition.*). A term is numbered within its Gregorian
// year: 0 小寒 (early January), 1 大寒, 2 立春, ... 5 春分, ... 23 冬至. The even ones are the 节 that
// start the months of the sexagenary calendar.

inline constexpr int kSolarTermCount = 24;
inline constexpr int kFirstSolarTermYear = 1900;
inline constexpr int kLastSolarTermYear = 2101;

// A term of a year, and the day it falls on in Beijing time (UTC+8), which is the day calendars give.
struct SolarTerm
{
    int year = 0;
    int index = 0;
    std::int64_t instant = 0; // UTC, seconds since 1970-01-01, to the nearest second
    // The instant to the nearest minute, rounded once from the exact instant, as almanacs publish it:
    // what a time shown without seconds gives (a multiple of 60). Rounding the second would move
    // 02:39:29.6 to 02:40.
    std::int64_t minute = 0;
    QDate date; // the day of the exact instant

    friend bool operator==(const SolarTerm &, const SolarTerm &) = default;
};

// "小寒" ... "冬至"; empty for an index outside 0-23.
QString SolarTermName(int index);
// The index of a term's name; nothing for any other text.
std::optional<int> SolarTermIndex(QStringView name);

// The term of that year; nothing outside 1900-2101 or 0-23.
std::optional<SolarTerm> SolarTermOf(int year, int index);

// The term whose Beijing date is date; nothing on other days.
std::optional<SolarTerm> SolarTermOn(QDate date);
// The last term on or before date, and the first one after it; nothing beyond the table.
std::optional<SolarTerm> SolarTermOnOrBefore(QDate date);
std::optional<SolarTerm> SolarTermAfter(QDate date);

// The Beijing date of a UTC instant.
QDate BeijingDate(std::int64_t instant);
