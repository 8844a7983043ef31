#pragma once

#include "festivals.h"
#include "holidays.h"
#include "lunar.h"
#include "solarterms.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Everything a Chinese calendar says of a day: the lunar date, the solar term, the festivals, the
// public-holiday schedule and the sexagenary names. Days from 1900-01-31 to 2101-01-28, as far as the
// lunar table reaches.

inline const QDate kFirstAlmanacDay(1900, 1, 31);
inline const QDate kLastAlmanacDay(2101, 1, 28);

struct AlmanacDay
{
    QDate date;
    LunarDate lunar;
    std::optional<SolarTerm> term; // the term that falls on the day
    QStringList festivals;         // most celebrated first
    HolidaySchedule::Day holiday;
    int yearName = 0;  // sexagenary index of the lunar year (changes at 春节)
    int monthName = 0; // ... of the month by the 节 (its year changes at 立春)
    int dayName = 0;   // ... of the day
};

struct AlmanacOptions
{
    bool southern = false; // the southern customs (小年 on 腊月廿四)
};

class Almanac
{
public:
    Almanac() = default;
    Almanac(std::vector<Festival> festivals, HolidaySchedule holidays, AlmanacOptions options = {});

    // The day's almanac; nothing outside 1900-01-31 to 2101-01-28.
    std::optional<AlmanacDay> day(QDate date) const;

    const HolidaySchedule &holidays() const { return m_holidays; }

    // The festival or term the lunar line names: the most celebrated festival, else the term; empty
    // on other days.
    static QString Highlight(const AlmanacDay &day);
    // What the tooltip of the date lines says of today, one line each: the sexagenary names and the
    // zodiac, today's festivals and term, the last and next terms, the holiday schedule.
    QString summary(QDate today) const;

private:
    std::vector<Festival> m_festivals;
    HolidaySchedule m_holidays;
    AlmanacOptions m_options;
};

// Where the almanac's data lives: the shipped files in appDir/res/almanac, and the user's holiday
// schedule ($XDG_DATA_HOME/zavu/holidays-cn.csv), laid over the shipped one day by day.
QString ShippedFestivalFile(const QString &appDir);
QString ShippedHolidayFile(const QString &appDir);
QString UserHolidayFile();

struct AlmanacLoad
{
    Almanac almanac;
    QStringList problems; // one line each, naming the file; and what the user's file corrected in a
                          // shipped year
};

AlmanacLoad LoadAlmanac(const QString &appDir, AlmanacOptions options = {});
