#pragma once

#include "settings/settings.h"

#include <QString>
#include <QStringList>

#include <cstdio>

// What a user runs when the widget shows no weather: checks, in order, the settings in force, each
// live source of the built-in gateway (one request each: what was sent and received, the time and
// the status), the place found and its code, and the pages the widget reads. Each step ends with a
// verdict line in Chinese and English. Ends within a minute whatever the network does; returns 0
// when every check passed, 1 otherwise.
int RunDoctor(Settings settings, const QString &settingsFile, const QStringList &problems, std::FILE *out);
