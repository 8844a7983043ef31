#pragma once

#include "lunar.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The festivals the almanac names, read from a text file (res/almanac/festivals.txt). Each line
// under a section header is WHEN NAME; the section says what WHEN counts:
//   [lunar]      MM-DD of the lunar calendar, DD 01-30 or "last" (the month's last day, 廿九 or
//                三十); a second date after a slash is the southern custom (12-23/12-24 小年).
//                A day of a leap month has no lunar festival.
//   [gregorian]  MM-DD, or MM-SunN for the month's Nth Sunday (05-Sun2: the second Sunday of May).
//   [term]       the name of a solar term: the festival falls on that term's day.
// Sections may repeat. The file lists the festivals most celebrated first: where a day has several,
// the first is the one shown. Blank lines and lines starting with # are skipped.

struct Festival
{
    enum class Kind { Lunar, Gregorian, Term };
    static constexpr int kLastDay = 0; // day of a lunar festival on the month's last day

    Kind kind = Kind::Gregorian;
    QString name;
    int month = 0;         // lunar or Gregorian month
    int day = 0;           // day of that month; kLastDay; 0 for an Nth Sunday
    int sunday = 0;        // N of an Nth Sunday, else 0
    int southernMonth = 0; // the southern custom's date, when it differs; else 0
    int southernDay = 0;
    int term = -1; // the solar term's index of a term festival

    friend bool operator==(const Festival &, const Festival &) = default;
};

struct FestivalFile
{
    std::vector<Festival> festivals; // in the file's order
    QStringList problems;            // "line N: ...", one per line that was skipped
};

// Reads the text of a festival file; a line that cannot be read is reported and skipped.
FestivalFile ParseFestivals(const QByteArray &text);
// Reads the file at path; a file that cannot be read is one problem naming it.
FestivalFile ReadFestivals(const QString &path);

// What a day is, for finding its festivals.
struct FestivalDay
{
    QDate date;
    std::optional<LunarDate> lunar;
    bool lastLunarDay = false; // the last day of its lunar month
    int term = -1;             // the index of the solar term on the day, else -1
    bool southern = false;     // the southern customs
};

// The names of the festivals on a day, most celebrated first.
QStringList FestivalsOn(const std::vector<Festival> &festivals, const FestivalDay &day);
