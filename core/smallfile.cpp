/*
 * Reads a whole file into memory under a size limit, checking it by name before the open and by
 * descriptor after it. Problems come back in the result's status and text, and the bytes and
 * identity are filled in only once everything has succeeded.
 */
#include "smallfile.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString NotRegular(const QString &path, mode_t mode)
{
    return QStringLiteral("%1: not a regular file but %2; not read").arg(path, FileTypeName(mode));
}

} // namespace

SmallFile ReadSmallFile(const QString &path, qint64 maxBytes)
{
    SmallFile result;
    // An empty path counts as Missing, the default status, and carries no problem text.
    if (path.isEmpty())
        return result;
    const QByteArray name = QFile::encodeName(path);
    struct stat status = {};
    if (::stat(name.constData(), &status) != 0) {
        const int error = errno;
        if (error == ENOENT) // a dangling symbolic link too
            return result;
        result.status = SmallFile::Status::Unreadable;
        result.problem =
            QStringLiteral("%1: cannot read: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
        return result;
    }
    // Set ahead of the checks, so each early return below needs only its problem text; the last
    // lines turn it into Read.
    result.status = SmallFile::Status::Unreadable;
    // Looked at before it is opened: opening a device may already do something.
    if (!S_ISREG(status.st_mode)) {
        result.problem = NotRegular(path, status.st_mode);
        return result;
    }
    if (status.st_size > maxBytes) {
        result.problem = QStringLiteral("%1: larger than %2 (%3 bytes); not read")
                             .arg(path, SizeText(maxBytes))
                             .arg(qint64(status.st_size));
        return result;
    }
    // Without O_NONBLOCK a FIFO put there since the stat would hold the open until a writer came.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        result.problem =
            QStringLiteral("%1: cannot read: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return result;
    }
    struct stat opened = {};
    // fstat judges the file actually opened, whatever the name points to by now.
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        result.problem = NotRegular(path, opened.st_mode);
        return result;
    }
    // Read one byte past the limit: a file that grew since it was measured is still refused.
    QByteArray bytes;
    char chunk[64 * 1024];
    // With maxBytes 100000 the first read asks for 65536 bytes and the next for at most 34465.
    // Reaching 100001 ends the loop and is refused below; exactly 100000 followed by end of file
    // is accepted.
    while (bytes.size() <= maxBytes) {
        const ssize_t n = ::read(fd, chunk, size_t(qMin<qint64>(sizeof chunk, maxBytes + 1 - bytes.size())));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            result.problem =
                QStringLiteral("%1: cannot read: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
            return result;
        }
        if (n == 0)
            break;
        bytes.append(chunk, n);
    }
    ::close(fd);
    if (bytes.size() > maxBytes) {
        result.problem = QStringLiteral("%1: larger than %2; not read").arg(path, SizeText(maxBytes));
        return result;
    }
    result.bytes = bytes;
    // Taken from the descriptor and not from the earlier stat, so it names the file these bytes
    // came from when WriteUserFile compares it as readFrom.
    result.identity = {quint64(opened.st_dev), quint64(opened.st_ino)};
    result.status = SmallFile::Status::Read;
    return result;
}

bool IsUtf8(QByteArrayView bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of keeping it for a next
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode works lazily: the conversion to QString runs it, so hasError means something only
    // afterwards.
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}
