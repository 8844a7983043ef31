#pragma once

#include <QDate>
#include <QString>

#include <array>
#include <cstddef>
#include <vector>

// One of the coming days, as the weather service's forecast answer gives it.
struct DayForecast
{
    QDate date;
    QString weather;  // its name (晴, 小雨, ...)
    QString iconCode; // as the record's
    QString high;     // "9℃"
    QString low;

    friend bool operator==(const DayForecast &, const DayForecast &) = default;
};

// Why a weather cycle has no weather to report, in the order a user can act on it.
enum class WeatherProblem {
    Offline,    // none of the sources accepts a connection: no network
    Proxy,      // the proxy the environment names (http_proxy, all_proxy, ...) gives no answer
    Refused,    // a source refused the request (its reason comes with it)
    Abroad,     // the address is outside the places the widget knows (which place comes with it)
    NoPlace,    // no place was found (the location service gave none)
    NotToday,   // the weather source answered for another day: the clock may be wrong
    NoWeather,  // the place is known, the weather service gave nothing usable
    Unfinished, // the cycle ended before it reported
};

// The air-quality reading behind the record's one-character word, where the service gives its index.
struct AirQualityDetail
{
    QString index;    // the Chinese AQI, "135"
    QString category; // by HJ 633-2012: 优, 良, 轻度污染, 中度污染, 重度污染 or 严重污染
    QString mainPollutants; // 首要污染物, "PM2.5" or "PM2.5、O3"; empty where there is none (AQI 50 or less)

    friend bool operator==(const AirQualityDetail &, const AirQualityDetail &) = default;
};

// What a weather cycle learns, handed to the window in one piece. An empty field means the value is
// missing, and the window never applies an empty field.
struct WeatherRecord
{
    QString year;        // Gregorian year, decimal
    QString month;       // 1 to 12, no leading zero
    QString day;         // 1 to 31, no leading zero
    QString lunarMonth;  // lunar month name without 月
    QString lunarDay;    // lunar day name
    QString weekdayCn;   // 日, 一 ... 六
    QString weekdayEn;   // Sunday ... Saturday
    QString spare7;      // never written or read
    QString cityPinyin;  // city name in pinyin, the key of the air-quality query
    QString province;    // as the location service names it
    QString city;        // as the location service names it
    QString temperature; // today's temperature text as the weather service gives it
    QString weather;     // today's weather description
    QString iconCode;    // number of today's weather icon (files d<iconCode>.gif / .png)
    QString wind;        // wind text
    QString spare15;     // never written or read
    QString airQuality;  // 优, 良, 中 or 差
    // Not one of the fields: the days after today, where the weather service has a forecast answer.
    std::vector<DayForecast> comingDays;
    // Not one of the fields: the reading airQuality names, empty where the service gave no index.
    AirQualityDetail airQualityDetail;

    static constexpr std::size_t kFieldCount = 17;

    // The fields in their fixed order, for code that walks all of them.
    static constexpr std::array<QString WeatherRecord::*, kFieldCount> kFields = {
        &WeatherRecord::year,       &WeatherRecord::month,      &WeatherRecord::day,
        &WeatherRecord::lunarMonth, &WeatherRecord::lunarDay,   &WeatherRecord::weekdayCn,
        &WeatherRecord::weekdayEn,  &WeatherRecord::spare7,     &WeatherRecord::cityPinyin,
        &WeatherRecord::province,   &WeatherRecord::city,       &WeatherRecord::temperature,
        &WeatherRecord::weather,    &WeatherRecord::iconCode,   &WeatherRecord::wind,
        &WeatherRecord::spare15,    &WeatherRecord::airQuality,
    };
    static constexpr std::array<const char *, kFieldCount> kFieldNames = {
        "year",      "month",    "day",        "lunarMonth", "lunarDay",   "weekdayCn",
        "weekdayEn", "spare7",   "cityPinyin", "province",   "city",       "temperature",
        "weather",   "iconCode", "wind",       "spare15",    "airQuality",
    };

    QString &field(std::size_t index) { return this->*kFields.at(index); }
    // The field of that name; nullptr when there is none.
    QString *fieldNamed(QStringView name)
    {
        for (std::size_t i = 0; i < kFieldCount; ++i) {
            if (name == QLatin1StringView(kFieldNames[i]))
                return &field(i);
        }
        return nullptr;
    }
    const QString &field(std::size_t index) const { return this->*kFields.at(index); }

    friend bool operator==(const WeatherRecord &, const WeatherRecord &) = default;
};
