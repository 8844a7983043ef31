/*
 * Builds the date strings shown for a day and copies them into a weather record. DateTextsFor
 * formats the Gregorian numbers, turns Qt's weekday into the Sunday-first index that both name
 * tables share, and passes the same number strings to GetLunarDate. SetDateFields stores the
 * result, and IsOutsideLunarTable goes the other way, from a record's text back to integers.
 */
#include "datetexts.h"

#include "lunar.h"

#include "core/textnumber.h"

#include <array>

QString WeekdayCn(int weekday)
{
    static const std::array<QString, 7> kNames = {
        QStringLiteral("日"), QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
        QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六"),
    };
    return weekday >= 0 && weekday < 7 ? kNames[std::size_t(weekday)] : QString();
}

QString WeekdayEn(int weekday)
{
    static const std::array<QString, 7> kNames = {
        QStringLiteral("Sunday"),    QStringLiteral("Monday"),   QStringLiteral("Tuesday"),
        QStringLiteral("Wednesday"), QStringLiteral("Thursday"), QStringLiteral("Friday"),
        QStringLiteral("Saturday"),
    };
    return weekday >= 0 && weekday < 7 ? kNames[std::size_t(weekday)] : QString();
}

DateTexts DateTextsFor(QDate date)
{
    DateTexts texts;
    // An invalid QDate reports 0 for its parts, which would be shown as "0"; returning here leaves
    // all seven texts empty.
    if (!date.isValid())
        return texts;
    texts.year = QString::number(date.year());
    texts.month = QString::number(date.month());
    texts.day = QString::number(date.day());
    const int weekday = date.dayOfWeek() % 7; // Qt counts Monday = 1 ... Sunday = 7
    texts.weekdayCn = WeekdayCn(weekday);
    texts.weekdayEn = WeekdayEn(weekday);
    const LunarNames lunar = GetLunarDate(texts.year, texts.month, texts.day);
    texts.lunarMonth = lunar.month;
    texts.lunarDay = lunar.day;
    return texts;
}

bool IsOutsideLunarTable(const WeatherRecord &record)
{
    // Calls the three-integer overload from lunar.h, which is false for numbers that form no real
    // date.
    return IsOutsideLunarTable(LeadingInteger(record.year), LeadingInteger(record.month),
                               LeadingInteger(record.day));
}

void SetDateFields(WeatherRecord &record, const DateTexts &texts)
{
    record.year = texts.year;
    record.month = texts.month;
    record.day = texts.day;
    record.lunarMonth = texts.lunarMonth;
    record.lunarDay = texts.lunarDay;
    record.weekdayCn = texts.weekdayCn;
    record.weekdayEn = texts.weekdayEn;
}
