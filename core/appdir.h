#pragma once

#include <QString>
#include <QStringList>

// The directory of the running executable, without a trailing slash. Resources are found beside it.
// Works without an application object.
QString ExecutableDir();

// The user's base directories: $XDG_CONFIG_HOME and $XDG_CACHE_HOME when they are absolute paths,
// else ~/.config and ~/.cache.
QString XdgConfigHome();
QString XdgCacheHome();

// Where weather icons are looked up, in order: res/image/weather beside the executable, then the
// user's cache ($XDG_CACHE_HOME/zavu/weather, else ~/.cache/zavu/weather), where downloads go when
// the first is not writable.
QStringList WeatherIconDirs(const QString &appDir);
