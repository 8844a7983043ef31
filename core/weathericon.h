#pragma once

#include <QString>
#include <QStringList>

// A weather icon code names files (d<code>.png, d<code>.gif) and a download URL, so it is held to one
// rule wherever it is read: the cycle that receives it, the forecast reader, the report reader and
// the window that draws it.

// Whether code can name an icon file: 1 to 8 ASCII letters or digits.
bool IsSafeIconCode(const QString &code);

// The icon file for a code in dirs: a PNG before a GIF, the directories in order for each; empty when
// there is none or the code is not safe.
QString FindWeatherIcon(const QStringList &dirs, const QString &code);
