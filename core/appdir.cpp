#include "appdir.h"

#include <QDir>
#include <QFileInfo>

QString ExecutableDir()
{
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
}

namespace {

QString XdgHome(const char *variable, const QString &fallback)
{
    const QString dir = qEnvironmentVariable(variable);
    return dir.isEmpty() || QDir::isRelativePath(dir) ? QDir::homePath() + fallback : dir;
}

} // namespace

QString XdgConfigHome()
{
    return XdgHome("XDG_CONFIG_HOME", QStringLiteral("/.config"));
}

QString XdgCacheHome()
{
    return XdgHome("XDG_CACHE_HOME", QStringLiteral("/.cache"));
}

QStringList WeatherIconDirs(const QString &appDir)
{
    const QString cache = XdgCacheHome();
    return {appDir + QStringLiteral("/res/image/weather"), cache + QStringLiteral("/zavu/weather")};
}
