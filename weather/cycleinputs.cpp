/*
 * Collects what a weather cycle works from: addresses, place and air-quality wait are taken from
 * the settings, file locations are derived from appDir.
 */
#include "cycleinputs.h"

#include "core/appdir.h"
#include "places/citydirectory.h"

WeatherCycleInputs CycleInputsFor(const Settings &settings, const QString &appDir)
{
    WeatherCycleInputs inputs;
    inputs.urls = settings.urls;
    inputs.cityDirectoryFile = CityDirectoryFile(appDir);
    inputs.iconDirs = WeatherIconDirs(appDir);
    inputs.province = settings.province;
    inputs.city = settings.city;
    inputs.airQualityWait = settings.airQualityRetry;
    return inputs;
}
