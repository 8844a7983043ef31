#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// How live weather data (WMO weather codes, wind in m/s and degrees, pollutant concentrations) is
// told in the terms of the Chinese weather pages the widget reads.

// A weather phenomenon of the national code list (the icon numbers d0 ... d31, d53) and its name.
struct ChineseWeather
{
    int code = 0;
    QString name;
    friend bool operator==(const ChineseWeather &, const ChineseWeather &) = default;
};

// The national phenomenon for a WMO weather code (as Open-Meteo gives it); nothing for a code the
// WMO list does not have.
std::optional<ChineseWeather> WeatherForWmoCode(int wmoCode);

// The force (级) of a wind speed, by the bands of GB/T 28591-2012: 0 to 17 (12 from 32.7 m/s, 13 from
// 37.0, ... 17 from 56.1 m/s on). Negative or not-a-number speeds count as calm.
int WindForce(double metresPerSecond);

// The direction a wind comes from, as one of eight names: 北风, 东北风, 东风, ... 西北风.
QString WindDirectionName(double degrees);

// The wind as the pages write it: "微风" for a light wind (force 2 or less), else the direction and
// the force, e.g. "西北风4级".
QString WindText(double directionDegrees, double metresPerSecond);

// Pollutant concentrations in μg/m³ (CO too; it is converted); nothing where there is no reading.
struct Pollutants
{
    std::optional<double> pm25 = {};
    std::optional<double> pm10 = {};
    std::optional<double> ozone = {};
    std::optional<double> nitrogenDioxide = {};
    std::optional<double> sulphurDioxide = {};
    std::optional<double> carbonMonoxide = {};
};

// The Chinese air-quality index (HJ 633-2012): the largest individual index of the pollutants that
// have a reading, each interpolated between the standard's breakpoints and rounded up (PM against
// the 24-hour limits, the gases against the 1-hour ones), at most 500. Nothing without any reading.
std::optional<int> ChineseAqi(const Pollutants &pollutants);

// The index with its main pollutants (首要污染物): those whose individual index is the index, named as
// the standard names them ("PM2.5", "PM10", "O3", "NO2", "SO2", "CO"), in that order; none while the
// index is 50 or less, as the standard says.
struct AqiReading
{
    int index = 0;
    QStringList mainPollutants;
    friend bool operator==(const AqiReading &, const AqiReading &) = default;
};
std::optional<AqiReading> ChineseAqiReading(const Pollutants &pollutants);
