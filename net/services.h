#pragma once

#include "calendar/datetexts.h"
#include "core/serviceurls.h"
#include "core/weatherrecord.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Where the location service places the machine's public address: the fifth and sixth
// tab-separated fields of its answer. The city is empty when no separator follows it.
struct Location
{
    QString province;
    QString city;
};

// Asks the location service; nothing when its answer cannot be read.
std::optional<Location> LocateByIp(const ServiceUrls &urls);

// Reads the location service's answer, as LocateByIp does.
std::optional<Location> ReadLocationAnswer(QString text);

// The value of a "name":"value" pair in text: what follows the first "name":" up to the next
// double quote; empty when either is missing.
QString CutKeyValue(const QString &text, const QString &name);

// Whether a connection to url's host can be made (nothing is sent).
bool CanConnect(const QString &url);

// Today's date texts: from the forecast page of cityCode when online and the network answers, else
// from the local clock. The lunar names follow the date.
DateTexts TodayDateTexts(const ServiceUrls &urls, const QString &cityCode, bool online);

// Reads the service's date text (2013年5月22日): year, month and day texts and the weekday names
// (empty names for a date that does not exist); the lunar names stay empty. Nothing when the text
// lacks 年, 月 and 日 in that order with something before 年.
std::optional<DateTexts> ReadServiceDate(const QString &date);

// Fills temperature, weather, iconCode and wind of record from the forecast page, or else from the
// city-info and current-conditions pages. A page that cannot be read leaves its fields as they were.
// Always true.
bool FetchWeather(const ServiceUrls &urls, const QString &cityCode, WeatherRecord &record);

// Sets days to the days after today's of the forecast answer of cityCode (/data/days/CODE.json),
// which only the built-in gateway gives; days stays as it was when there is none. Always true.
bool FetchComingDays(const ServiceUrls &urls, const QString &cityCode, std::vector<DayForecast> &days);

// Reads a forecast answer: its days in order, each with a date and what it gives of the weather (a
// name, an icon code of 1 to 8 letters or digits, the high and the low). An answer that is not such
// JSON gives none; an entry without a date or out of order ends the list; a value that is not short
// text is left out.
std::vector<DayForecast> ReadComingDays(const QString &text);

// Sets level to the air-quality word of the city named in pinyin, when its page holds a reading.
// Always true.
bool FetchAirQuality(const ServiceUrls &urls, const QString &pinyin, QString &level);

// Sets level from the value element of an air-quality page (text starting at the marker sentence);
// false, with level untouched, when the page has none.
bool ReadAirQualityPage(const QString &page, QString &level);

// 优 (AQI up to 50), 良 (to 100), 中 (to 200) or 差.
QString AqiLevelText(int number);
