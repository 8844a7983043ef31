#include "smallfile.h"

#include <QFile>
#include <QFileInfo>

namespace {

QString Limit(qint64 bytes)
{
    return bytes % (1024 * 1024) == 0 ? QStringLiteral("%1 MiB").arg(bytes / (1024 * 1024))
                                      : QStringLiteral("%1 KiB").arg(bytes / 1024);
}

} // namespace

SmallFile ReadSmallFile(const QString &path, qint64 maxBytes)
{
    SmallFile result;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return result;
    result.status = SmallFile::Status::Unreadable;
    if (!info.isFile()) {
        result.problem = QStringLiteral("%1: not a regular file; not read").arg(path);
        return result;
    }
    if (info.size() > maxBytes) {
        result.problem = QStringLiteral("%1: larger than %2 (%3 bytes); not read")
                             .arg(path, Limit(maxBytes))
                             .arg(info.size());
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.problem = QStringLiteral("%1: cannot read: %2").arg(path, file.errorString());
        return result;
    }
    // Read one byte past the limit: a file that grew since it was measured is still refused.
    result.bytes = file.read(maxBytes + 1);
    if (result.bytes.size() > maxBytes) {
        result.bytes.clear();
        result.problem = QStringLiteral("%1: larger than %2; not read").arg(path, Limit(maxBytes));
        return result;
    }
    result.status = SmallFile::Status::Read;
    return result;
}
