#pragma once

#include "calendar/datetexts.h"
#include "core/serviceurls.h"
#include "core/weatherrecord.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// The functions below that ask a service tell notice, when one is given, what the user should know
// of a fetch: kAccessDeniedText for each page a service refused for want of credentials. Their caller
// decides whether and how the user sees it.
using ServiceNotice = std::function<void(const QString &text)>;

// Where the location service places the machine's public address: the fifth and sixth
// tab-separated fields of its answer. The city is empty when no separator follows it.
struct Location
{
    QString province;
    QString city;
};

// Asks the location service; nothing when its answer cannot be read.
std::optional<Location> LocateByIp(const ServiceUrls &urls, const ServiceNotice &notice = {});

// Reads the location service's answer, as LocateByIp does.
std::optional<Location> ReadLocationAnswer(QString text);

// The value of a "name":"value" pair in text: what follows the first "name":" up to the next
// double quote; empty when either is missing.
QString CutKeyValue(const QString &text, const QString &name);

// Whether a connection to url's host can be made (nothing is sent).
bool CanConnect(const QString &url);

// Today's date texts: from the forecast page of cityCode when online and the network answers, else
// from the local clock. The lunar names follow the date.
DateTexts TodayDateTexts(const ServiceUrls &urls, const QString &cityCode, bool online,
                         const ServiceNotice &notice = {});

// Reads the service's date text (2013年5月22日): the texts of that date (DateTextsFor). Nothing when
// the text lacks 年, 月 and 日 in that order with something before 年, or names no date (2099年13月45日).
std::optional<DateTexts> ReadServiceDate(const QString &date);

// record with its temperature, weather, iconCode and wind read from the forecast page, or else from
// the city-info and current-conditions pages. A page that cannot be read leaves its fields as they
// were.
WeatherRecord FetchWeather(const ServiceUrls &urls, const QString &cityCode, WeatherRecord record,
                           const ServiceNotice &notice = {});

// The days after today's of the forecast answer of cityCode (/data/days/CODE.json), which only the
// built-in gateway gives; nothing when there is no such answer or it gives no day.
std::optional<std::vector<DayForecast>> FetchComingDays(const ServiceUrls &urls, const QString &cityCode,
                                                        const ServiceNotice &notice = {});

// The longest value a page may give for a line of the weather ("雷阵雨伴有冰雹", "-12℃", "8℃~2℃").
inline constexpr qsizetype kLongestShortText = 16;
// The longest name of a province or city a page may give ("克孜勒苏柯尔克孜自治州" has 11 characters).
inline constexpr qsizetype kLongestPlaceName = 32;
// The most days a forecast answer may give: as far as forecasts reach.
inline constexpr qsizetype kMostComingDays = 16;

// Whether a value read from a page is short text: at most maxChars characters, none of them a control
// or direction character (IsPrintable). A value that is not is left out.
bool IsShortText(QStringView text, qsizetype maxChars = kLongestShortText);

// Reads a forecast answer: its days in order, each with a date and what it gives of the weather (a
// name, an icon code of 1 to 8 letters or digits, the high and the low). An answer that is not such
// JSON gives none; an entry without a date or out of order ends the list (at most kMostComingDays);
// a value that is not short text is left out.
std::vector<DayForecast> ReadComingDays(const QString &text);
// The same, from the answer's list of days.
std::vector<DayForecast> ReadComingDays(const QJsonArray &list);

// Sets level to the air-quality word of the city named in pinyin, when its page holds a reading, and
// detail (when given) to the reading behind it; both stay as they were otherwise.
void FetchAirQuality(const ServiceUrls &urls, const QString &pinyin, QString &level,
                     AirQualityDetail *detail = nullptr, const ServiceNotice &notice = {});

// Sets level from the value element of an air-quality page (text starting at the marker sentence),
// and detail (when given) to the index, its category and the main pollutants the page names; false,
// with both untouched, when the page has none.
bool ReadAirQualityPage(const QString &page, QString &level, AirQualityDetail *detail = nullptr);

// Pollutant names as the index's standard writes them ("PM2.5", "O3"), separated by 、 ("PM2.5、O3"),
// white space around them dropped; empty for anything else, which is not shown.
QString PollutantNames(QStringView text);

// 优 (AQI up to 50), 良 (to 100), 中 (to 200) or 差: the one-character word of the wind line.
QString AqiLevelText(int number);
// The category of HJ 633-2012: 优 (up to 50), 良 (to 100), 轻度污染 (to 150), 中度污染 (to 200), 重度污染
// (to 300) or 严重污染.
QString AqiCategory(int number);
