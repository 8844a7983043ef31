/*
 * Checks the code before building a path from it, then probes for files.
 */
#include "weathericon.h"

#include <QFileInfo>

bool IsSafeIconCode(const QString &code)
{
    if (code.isEmpty() || code.size() > 8)
        return false;
    for (const QChar c : code) {
        if (!(c >= u'0' && c <= u'9') && !(c >= u'a' && c <= u'z') && !(c >= u'A' && c <= u'Z'))
            return false;
    }
    return true;
}

QString FindWeatherIcon(const QStringList &dirs, const QString &code)
{
    if (!IsSafeIconCode(code))
        return {};
    // Suffixes form the outer loop, so a PNG in the last directory wins over a GIF in the first.
    for (const QString &suffix : {QStringLiteral(".png"), QStringLiteral(".gif")}) {
        for (const QString &dir : dirs) {
            QString file = dir + QStringLiteral("/d") + code + suffix;
            if (QFileInfo::exists(file))
                return file;
        }
    }
    return {};
}
