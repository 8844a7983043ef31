/*
 * Works out directories from the process environment, reading it again on each call and caching
 * nothing. The four XDG functions differ only in the variable and fallback they pass to XdgHome,
 * which turns to HomeDir when the variable gives no absolute path.
 */
#include "appdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

QString ExecutableDir()
{
    // canonicalFilePath() follows the link to the binary itself; absolutePath() on the link alone
    // would give /proc/self.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
}

QString HomeDir()
{
    // Qt's homePath() is "/" without HOME; the file system root is nobody's home.
    const auto usable = [](const QString &dir) {
        // cleanPath() comes before the comparison so that "/home/..", which reduces to "/", is
        // turned down too.
        return !dir.isEmpty() && QDir::isAbsolutePath(dir) && QDir::cleanPath(dir) != u"/";
    };
    const QString home = qEnvironmentVariable("HOME");
    if (usable(home))
        return QDir::cleanPath(home);
    if (const passwd *entry = getpwuid(getuid())) {
        const QString own = QFile::decodeName(entry->pw_dir);
        if (usable(own))
            return QDir::cleanPath(own);
    }
    return {};
}

namespace {

QString XdgHome(const char *variable, const QString &fallback)
{
    QString dir = qEnvironmentVariable(variable);
    // An absolute value is returned as written, without cleanPath(), so a trailing slash stays.
    if (!dir.isEmpty() && QDir::isAbsolutePath(dir))
        return dir;
    const QString home = HomeDir();
    return home.isEmpty() ? QString() : home + fallback;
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

QString XdgDataHome()
{
    return XdgHome("XDG_DATA_HOME", QStringLiteral("/.local/share"));
}

QString XdgStateHome()
{
    return XdgHome("XDG_STATE_HOME", QStringLiteral("/.local/state"));
}

QStringList WeatherIconDirs(const QString &appDir)
{
    QStringList dirs = {appDir + QStringLiteral("/res/image/weather")};
    const QString cache = XdgCacheHome();
    if (!cache.isEmpty())
        dirs << cache + QStringLiteral("/zavu/weather");
    return dirs;
}
