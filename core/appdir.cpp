#include "appdir.h"

#include <QDir>
#include <QFileInfo>

QString ExecutableDir()
{
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
}

QStringList WeatherIconDirs(const QString &appDir)
{
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || QDir::isRelativePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return {appDir + QStringLiteral("/res/image/weather"), cache + QStringLiteral("/zavu/weather")};
}
