#include "smallfile.h"

#include <QFile>
#include <QFileInfo>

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
        result.problem = QStringLiteral("%1: larger than %2 KiB (%3 bytes); not read")
                             .arg(path)
                             .arg(maxBytes / 1024)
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
        result.problem = QStringLiteral("%1: larger than %2 KiB; not read").arg(path).arg(maxBytes / 1024);
        return result;
    }
    result.status = SmallFile::Status::Read;
    return result;
}
