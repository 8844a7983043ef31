#pragma once

#include "services.h"

#include <QString>

#include <chrono>
#include <functional>

// One weather update: where the machine is, today's date, the weather and its icon, then the air
// quality, reported in two steps. It blocks on the network: the widget runs it in a process of its
// own (`zavu cycle --for-widget`, WeatherUpdater), the command line and the snapshot directly.

struct WeatherCycleInputs
{
    ServiceUrls urls;
    QString cityDirectoryFile; // the city directory (res/CityID.xml)
    QStringList iconDirs;      // where icons are looked for; downloads go to the first writable one
    QString province;          // a place named in the settings: used instead of asking the location
    QString city;              // service when both are set
    std::chrono::milliseconds airQualityWait{5'000}; // between air-quality attempts
    int airQualityAttempts = 3;
    int maxRestarts = 3; // restarts of the run on a changing location
};

// What a report of a cycle carries; the values are the codes `zavu cycle` prints.
enum class ReportCode {
    Weather = 0,    // the record after the weather step
    AirQuality = 1, // the same record after the air-quality step, last of a cycle
};

// Receives a report. The record is valid only during the call.
using ReportCallback = std::function<void(ReportCode code, const WeatherRecord &record)>;

// Runs one cycle. Ends early, without further reports, once transfers are stopped. What the user
// should know of the services on the way (a service that refused access) goes to notice.
void RunWeatherCycle(const WeatherCycleInputs &inputs, const ReportCallback &report,
                     const ServiceNotice &notice = {});

// The directory a downloaded icon goes to: the first of dirs that exists (or can be made) and is
// writable; empty when none is.
QString IconDownloadDir(const QStringList &dirs);
