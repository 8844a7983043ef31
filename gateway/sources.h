#pragma once

#include "places/placeindex.h"
#include "weathermaps.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

// The live sources of the built-in gateway: the requests it makes of ip-api.com and Open-Meteo, and
// what it reads from their answers. Reading is strict: a value counts only when the answer gives it
// as a number (or text) in units it declares and that are known here, for the place and the day
// asked about; anything else is left out, never replaced by a default.

// ip-api's answer for the caller's own address, in Chinese, with only the fields read here.
QUrl IpLocationRequest(const QString &base);
// The days of daily values a forecast request asks for: today and the three after it.
inline constexpr int kForecastDays = 4;

// Open-Meteo's forecast for a point: the daily values of kForecastDays days from today and the current
// conditions, in Beijing time, wind in m/s.
QUrl ForecastRequest(const QString &base, double latitude, double longitude);
// Open-Meteo's current air quality for a point: the six pollutants of the Chinese index.
QUrl AirQualityRequest(const QString &base, double latitude, double longitude);

// A place found from ip-api farther than this from every listed place is not taken to be that
// place: ip-api places an address at its city, and every mainland city and county seat is listed.
inline constexpr double kMaxLocationDistanceKm = 100;

// An answer for a point within this many degrees (latitude and longitude) of the one asked for is
// taken to be for it: Open-Meteo snaps a point to its model's grid, at most 0.4° for air quality.
inline constexpr double kMaxGridOffsetDegrees = 0.5;

// The listed place of an ip-api answer: status success, country CN, and a listed place within
// kMaxLocationDistanceKm of its point. Null otherwise, with the reason in error (English).
const Place *PlaceOfIpLocation(const QJsonObject &answer, const QList<Place> &places,
                               QString *error = nullptr);

// Where an Open-Meteo answer is for (its grid point) and the UTC offset of its time zone.
struct AnswerFrame
{
    std::optional<int> utcOffsetSeconds;
    std::optional<double> latitude;
    std::optional<double> longitude;
};

// What one Open-Meteo forecast answer says, read strictly (see above). Dates are in the answer's
// own time zone.
struct ForecastReading : AnswerFrame
{
    // The day of the daily block read: today's entry, wherever it is, else the first.
    std::optional<QDate> day;
    std::optional<double> high; // °C
    std::optional<double> low;
    std::optional<int> wmoCode;
    std::optional<double> windSpeed; // m/s
    std::optional<double> windDirection;
    // The current block.
    std::optional<QDate> currentDay;
    std::optional<double> temperature;
    std::optional<double> currentWindSpeed;
    std::optional<double> currentWindDirection;
};
// The daily values are those of the day that is today at the instant now in the answer's time zone,
// wherever it is in the block (an answer fetched before midnight starts the day before); without now,
// or without today in the block, those of the first day.
ForecastReading ReadForecast(const QJsonObject &answer, const QDateTime &now = {});

// One day of a forecast answer's daily block.
struct ForecastDay
{
    QDate day;
    std::optional<double> high; // °C
    std::optional<double> low;
    std::optional<int> wmoCode;
};
// The days of the daily block, first to last (at most kForecastDays); the reading stops at a day
// without a date or one that does not follow the day before. With now, the days before today (at
// now in the answer's time zone) are passed over.
std::vector<ForecastDay> ReadForecastDays(const QJsonObject &answer, const QDateTime &now = {});

// The air-quality answer's six pollutants, each only where given in μg/m³; and its day.
struct AirQualityReading : AnswerFrame
{
    std::optional<QDate> currentDay;
    Pollutants pollutants;
};
AirQualityReading ReadAirQuality(const QJsonObject &answer);

// Whether an answer's point is the place's, within the grid's offset.
bool IsForPlace(std::optional<double> latitude, std::optional<double> longitude, const Place &place);

// Today in the time zone of an answer with that UTC offset, at the instant now.
std::optional<QDate> TodayAt(const QDateTime &now, std::optional<int> utcOffsetSeconds);

// The pages of the weather service, as weatherinfo objects, from a forecast reading at the instant
// now. Each holds only what the reading supports for today; nothing when the reading is not for
// place and today, or leaves no weather field.
std::optional<QJsonObject> ForecastPage(const ForecastReading &reading, const Place &place,
                                        const QDateTime &now);
std::optional<QJsonObject> CityInfoPage(const ForecastReading &reading, const Place &place,
                                        const QDateTime &now);
std::optional<QJsonObject> ConditionsPage(const ForecastReading &reading, const Place &place,
                                          const QDateTime &now);

// The gateway's forecast answer: the days of the answer from today on (earlier ones are left out), each with
// what it gives of its weather and temperatures: {"city", "cityid", "days": [{"date": "2026-12-16",
// "weather": "晴", "img": "0", "high": "9℃", "low": "-1℃"}, ...]}. Nothing when the reading is not for place
// and today, or has no such day.
std::optional<QJsonObject> ComingDaysPage(const ForecastReading &reading,
                                          const std::vector<ForecastDay> &days, const Place &place,
                                          const QDateTime &now);

// The Chinese AQI of an air-quality reading for place today; nothing unless all six pollutants are
// given (the index is the largest of the six: with one missing it is unknown).
std::optional<int> AirQualityIndex(const AirQualityReading &reading, const Place &place,
                                   const QDateTime &now);
// The same with the index's main pollutants.
std::optional<AqiReading> AirQualityOf(const AirQualityReading &reading, const Place &place,
                                       const QDateTime &now);
