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

DateTexts DateTextsFor(QDate date);

// Writes texts into the seven date fields of record.
void SetDateFields(WeatherRecord &record, const DateTexts &texts);

// Weekday names with Sunday = 0 ... Saturday = 6: 日 ... 六 and "Sunday" ... "Saturday"; empty for
// any other index.
QString WeekdayCn(int weekday);
QString WeekdayEn(int weekday);
