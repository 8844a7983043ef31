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

// Reads the service's date text (2013年5月22日): the texts of that date (DateTextsFor). Nothing when
// the text lacks 年, 月 and 日 in that order with something before 年, or names no date (2099年13月45日).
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

// Sets level to the air-quality word of the city named in pinyin, when its page holds a reading, and
// detail (when given) to the reading behind it. Always true.
bool FetchAirQuality(const ServiceUrls &urls, const QString &pinyin, QString &level,
                     AirQualityDetail *detail = nullptr);

// Sets level from the value element of an air-quality page (text starting at the marker sentence),
// and detail (when given) to the index, its category and the main pollutants the page names; false,
// with both untouched, when the page has none.
bool ReadAirQualityPage(const QString &page, QString &level, AirQualityDetail *detail = nullptr);

// 优 (AQI up to 50), 良 (to 100), 中 (to 200) or 差: the one-character word of the wind line.
QString AqiLevelText(int number);
// The category of HJ 633-2012: 优 (up to 50), 良 (to 100), 轻度污染 (to 150), 中度污染 (to 200), 重度污染
// (to 300) or 严重污染.
QString AqiCategory(int number);
