#pragma once

#include "settings/settings.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The settings a weather cycle uses, as the widget hands those in force to each cycle's process (on
// its input, beside the gateway's state), so that the process does not read the settings file again:
// the services, the place, the wait between air-quality attempts, the built-in gateway's live sources
// and the limits of pages and downloads. The rest of Settings does not change what a cycle does.
QJsonObject CycleSettingsJson(const Settings &settings);

struct CycleSettingsRead
{
    std::optional<Settings> settings; // the defaults, with what the object sets
    QString problem;                  // when there are none: which field is wrong, and how
};

// The settings of an object CycleSettingsJson writes. Every field must be there with its type, and
// every number within what the settings file allows; anything else is a problem, never a guess.
CycleSettingsRead ReadCycleSettings(const QJsonObject &json);
// The same from the JSON text of such an object (a line of the cycle process's input).
CycleSettingsRead ReadCycleSettings(QByteArrayView text);

// Whether a cycle for b would do anything a cycle for a does not: then one running is for settings no
// longer in force.
bool CycleSettingsDiffer(const Settings &a, const Settings &b);
