#pragma once

#include <QStringList>

#include <cstdio>

// zavu --snapshot FILE.png [--preset FIELD=VALUE ...]: composes the window off screen with today's
// date and writes its 253 x 185 picture, alpha included. The preset fields (names of the weather
// record: weather, temperature, wind, iconCode, airQuality, ...) are applied as a weather report and
// an air-quality report would be. args start after the program name.
int RunSnapshot(const QStringList &args, std::FILE *out = stdout, std::FILE *err = stderr);
