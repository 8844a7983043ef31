#pragma once

#include "net/weathercycle.h"
#include "settings/settings.h"

// What a weather cycle of the program in appDir needs, from the settings.
WeatherCycleInputs CycleInputsFor(const Settings &settings, const QString &appDir);
