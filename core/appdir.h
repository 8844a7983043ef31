#pragma once

#include <QString>
#include <QStringList>

// The directory of the running executable, without a trailing slash. Resources are found beside it.
// Works without an application object.
QString ExecutableDir();

// The user's home: $HOME, else the one the user database names; empty when neither is an absolute
// path other than the file system root.
QString HomeDir();

// The user's base directories: $XDG_CONFIG_HOME, $XDG_CACHE_HOME, $XDG_DATA_HOME and
// $XDG_STATE_HOME when they are absolute paths, else ~/.config, ~/.cache, ~/.local/share and
// ~/.local/state; empty when there is no home either, so nothing is written at "/".
QString XdgConfigHome();
QString XdgCacheHome();
QString XdgDataHome();
QString XdgStateHome();

// Where weather icons are looked up, in order: res/image/weather beside the executable, then the
// user's cache ($XDG_CACHE_HOME/zavu/weather, else ~/.cache/zavu/weather), where downloads go when
// the first is not writable (the second only when there is a cache directory).
QStringList WeatherIconDirs(const QString &appDir);
