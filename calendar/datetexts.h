#pragma once

#include "core/weatherrecord.h"

#include <QDate>
#include <QString>

// The seven date texts the widget shows for a day: Gregorian year, month and day without leading
// zeros, the lunar month and day names, and the weekday in Chinese and in English.
struct DateTexts
{
    QString year;
    QString month;
    QString day;
    QString lunarMonth;
    QString lunarDay;
    QString weekdayCn;
    QString weekdayEn;
};

// The texts of date; the lunar names are empty for a date outside the lunar table.
DateTexts DateTextsFor(QDate date);

// Whether the record's year, month and day name a date outside the lunar table, of which its lunar
// line says kOutsideLunarTable.
bool IsOutsideLunarTable(const WeatherRecord &record);

// Writes texts into the seven date fields of record.
void SetDateFields(WeatherRecord &record, const DateTexts &texts);

// Weekday names with Sunday = 0 ... Saturday = 6: 日 ... 六 and "Sunday" ... "Saturday"; empty for
// any other index.
QString WeekdayCn(int weekday);
QString WeekdayEn(int weekday);
