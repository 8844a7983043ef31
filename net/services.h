#pragma once

#include "ui/WeatherRecord.h"

#include <QString>
#include <QStringList>

// The web services a weather cycle reads: IP location, the weather service's forecast, city-info and
// current-conditions pages, and the air-quality index site. Each is reached through a base URL
// (scheme and host) from the settings; an unset base URL makes its step fail at once, as when the
// network is down.
struct ServiceUrls
{
    QString ipLookupBaseUrl;
    QString forecastBaseUrl;
    QString weatherBaseUrl;
    QString airQualityBaseUrl;
    QStringList probeUrls; // two well-known sites; the network counts as up when one can be reached
};

// The province and city of the machine's public address (fifth and sixth tab-separated fields of
// the location service's answer). False, with both untouched, when they cannot be read; true with
// only the province written when no separator follows the city.
bool LocateByIp(const ServiceUrls &urls, QString &province, QString &city);

// Reads the province and city from the location service's answer, as LocateByIp does.
bool ReadLocationAnswer(QString text, QString &province, QString &city);

// The value of a "name":"value" pair in text: what follows the first "name":" up to the next
// double quote; empty when either is missing.
QString CutKeyValue(const QString &text, const QString &name);

// Whether a connection to url's host can be made (nothing is sent).
bool CanConnect(const QString &url);

// Today's date texts: from the forecast page of cityCode when online and the network answers, else
// from the local clock when year is still empty. The lunar names follow the date. Always true.
bool GetTodayInfo(const ServiceUrls &urls, const QString &cityCode, QString &year, QString &month,
                  QString &day, QString &lunarMonth, QString &lunarDay, QString &weekdayCn,
                  QString &weekdayEn, bool online);

// Splits the service's date text (2013年5月22日) into year, month and day texts and names its
// weekday (empty names for a date that does not exist). False, with nothing written, when the text
// lacks 年, 月 and 日 in that order with something before 年.
bool ReadServiceDate(const QString &date, QString &year, QString &month, QString &day, QString &weekdayCn,
                     QString &weekdayEn);

// Fills temperature, weather, iconCode and wind of record from the forecast page, or else from the
// city-info and current-conditions pages. A page that cannot be read leaves its fields as they were.
// Always true.
bool FetchWeather(const ServiceUrls &urls, const QString &cityCode, WeatherRecord &record);

// Sets level to the air-quality word of the city named in pinyin, when its page holds a reading.
// Always true.
bool FetchAirQuality(const ServiceUrls &urls, const QString &pinyin, QString &level);

// Sets level from the value element of an air-quality page (text starting at the marker sentence);
// false, with level untouched, when the page has none.
bool ReadAirQualityPage(const QString &page, QString &level);

// 优 (AQI up to 50), 良 (to 100), 中 (to 200) or 差.
QString AqiLevelText(int number);
