/*
 * Replaces a file by writing a complete new one beside it and renaming that into place, so the old
 * contents stay until the last step. WriteUserFile first has Resolve follow the links to the real
 * target and record its lstat result. That record then decides permissions, ownership and whether
 * the target still holds the same file just before the rename. CreateBeside and WriteAll leave
 * their error in errno, which has to be read before another system call changes it. Refusals
 * travel as text, and an empty string means there is none.
 */
#include "safewrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// strerror answers in the locale's encoding, hence fromLocal8Bit. The error is a parameter so that
// a caller can save errno before cleaning up.
QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The end of path's chain of symbolic links, and what is there.
struct Target
{
    QString path; // the file to replace
    bool exists = false;
    // Holds the lstat result only when exists is true; otherwise it stays zero.
    struct stat status = {};
    QString refusal; // why it may not be replaced; empty if it may
};

// Follows the links one at a time with lstat instead of leaving it to the kernel, because the
// rename must hit the file at the end of the chain and not the first link.
Target Resolve(const QString &path)
{
    Target target;
    if (path.isEmpty()) {
        target.refusal = QStringLiteral("an empty file name");
        return target;
    }
    QString at = path;
    // Up to 40 links are followed: the 41st pass can still find the file behind the 40th link, but
    // a link found there ends in the refusal below.
    for (int links = 0; links <= 40; ++links) { // the kernel's own limit
        struct stat status = {};
        if (::lstat(QFile::encodeName(at).constData(), &status) != 0) {
            const int error = errno;
            // Nothing at this name is no refusal: the path is returned with exists false, so a
            // dangling link leads to its missing end being created.
            if (error == ENOENT) {
                target.path = at;
                return target;
            }
            target.refusal = QStringLiteral("%1: cannot write: %2").arg(path, ErrnoText(error));
            return target;
        }
        if (S_ISLNK(status.st_mode)) {
            // symLinkTarget gives an absolute path, so a relative link is taken from its own
            // directory and not from the working directory.
            const QString next = QFileInfo(at).symLinkTarget();
            if (next.isEmpty()) {
                target.refusal =
                    QStringLiteral("%1: cannot write: the symbolic link %2 cannot be read").arg(path, at);
                return target;
            }
            at = next;
            continue;
        }
        target.path = at;
        target.exists = true;
        target.status = status;
        if (!S_ISREG(status.st_mode)) {
            const QString what = FileTypeName(status.st_mode);
            target.refusal =
                at == path
                    ? QStringLiteral("%1: not written: it is %2, not a regular file").arg(path, what)
                    : QStringLiteral("%1: not written: it links to %2, which is %3, not a regular file")
                          .arg(path, at, what);
        }
        return target;
    }
    target.refusal = QStringLiteral("%1: cannot write: a loop of symbolic links").arg(path);
    return target;
}

// A name for the new file beside the one it replaces, hidden, that no other file has.
int CreateBeside(const QString &finalPath, mode_t mode, QString &created)
{
    // The new file goes into the target's own directory because a rename cannot cross file
    // systems. For /home/u/a.conf and the random value 42 the name is /home/u/.a.conf.0000002a.
    const QFileInfo info(finalPath);
    for (int attempt = 0; attempt < 100; ++attempt) {
        created = QStringLiteral("%1/.%2.%3")
                      .arg(info.absolutePath(), info.fileName())
                      .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const int fd = ::open(QFile::encodeName(created).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode);
        // O_EXCL makes open fail with EEXIST on a name already taken, and only that is worth
        // another random name. Other errors go back at once with errno as open left it.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Carries on after a short write: if 4096 of 10000 bytes were taken, the next call starts at
// offset 4096 and asks for 5904. Empty input succeeds without a write.
bool WriteAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            // A write that returns 0 sets no errno, so one is supplied for the caller's message.
            if (wrote == 0)
                errno = ENOSPC;
            return false;
        }
        done += wrote;
    }
    return true;
}

} // namespace

QString SizeText(qint64 bytes)
{
    constexpr qint64 kMiB = qint64(1024) * 1024;
    // The larger unit is tried first and only exact multiples are shortened: 1536 stays "1536
    // bytes". Zero divides evenly by both units, so the test for more than 0 sends it to the last
    // line.
    if (bytes % kMiB == 0 && bytes > 0)
        return QStringLiteral("%1 MiB").arg(bytes / kMiB);
    if (bytes % 1024 == 0 && bytes > 0)
        return QStringLiteral("%1 KiB").arg(bytes / 1024);
    return QStringLiteral("%1 bytes").arg(bytes);
}

QString FileTypeName(unsigned mode)
{
    // The mask drops the permission bits, so a whole st_mode can be passed in.
    switch (mode & S_IFMT) {
    case S_IFREG:
        return QStringLiteral("a regular file");
    case S_IFDIR:
        return QStringLiteral("a directory");
    case S_IFIFO:
        return QStringLiteral("a FIFO (named pipe)");
    case S_IFCHR:
        return QStringLiteral("a character device");
    case S_IFBLK:
        return QStringLiteral("a block device");
    case S_IFSOCK:
        return QStringLiteral("a socket");
    case S_IFLNK:
        return QStringLiteral("a symbolic link");
    default:
        return QStringLiteral("not a file");
    }
}

// Runs only the first check of WriteUserFile, with the same wording. Write permission and the
// file's identity are not looked at here.
QString UserFileWriteRefusal(const QString &path)
{
    return Resolve(path).refusal;
}

QString WriteUserFile(const QString &path, const QByteArray &bytes, const UserFileWrite &how)
{
    if (how.maxBytes >= 0 && bytes.size() > how.maxBytes)
        return QStringLiteral("%1: not written: it would be %2 bytes, larger than the %3 that is read back")
            .arg(path)
            .arg(bytes.size())
            .arg(SizeText(how.maxBytes));
    const Target target = Resolve(path);
    if (!target.refusal.isEmpty())
        return target.refusal;
    // A missing target gets the zero identity, which equals a default readFrom. That one
    // comparison therefore catches a file created, removed or replaced since the read.
    const FileIdentity now = target.exists
                                 ? FileIdentity{quint64(target.status.st_dev), quint64(target.status.st_ino)}
                                 : FileIdentity{};
    if (how.readFrom && *how.readFrom != now)
        return QStringLiteral("%1: not written: the file was replaced, created or removed since it was read")
            .arg(path);
    // A rename needs write permission on the directory only, so without this check a read-only
    // file would be replaced.
    if (target.exists && ::access(QFile::encodeName(target.path).constData(), W_OK) != 0)
        return QStringLiteral("%1: cannot write: %2").arg(path, ErrnoText(errno));

    const QString dir = QFileInfo(target.path).absolutePath();
    if (!target.exists && how.createDirectory && !QDir().mkpath(dir))
        return QStringLiteral("%1: cannot create the directory %2").arg(path, dir);

    // A new file gets what the umask leaves of rw-rw-rw-, as any other program's new file would.
    const mode_t mode = target.exists ? (target.status.st_mode & 0777) : 0666;
    QString temporary;
    const int fd = CreateBeside(target.path, mode, temporary);
    if (fd < 0)
        return QStringLiteral("%1: cannot write: %2").arg(path, ErrnoText(errno));
    // The caller's errno text is built before this body runs, so close and unlink cannot alter the
    // reason reported.
    const auto fail = [&](const QString &why) {
        ::close(fd);
        ::unlink(QFile::encodeName(temporary).constData());
        return QStringLiteral("%1: cannot write: %2").arg(path, why);
    };
    if (target.exists) {
        // The umask took bits off; the old file's own are wanted. Owner and group only as far as
        // this process may give them (root may; a user may give a group of theirs).
        if (::fchmod(fd, mode) != 0)
            return fail(ErrnoText(errno));
        // A refused fchown is tolerated: the new file then keeps the ownership it was created
        // with.
        if (target.status.st_uid != ::geteuid() || target.status.st_gid != ::getegid())
            (void)!::fchown(fd, target.status.st_uid, target.status.st_gid);
    }
    // The data is flushed before the rename; otherwise a crash could leave the name pointing at a
    // file whose contents never reached the disk.
    if (!WriteAll(fd, bytes) || ::fsync(fd) != 0)
        return fail(ErrnoText(errno));
    // close can still report a delayed write error. The fail helper is not used here because it
    // would close the descriptor a second time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(QFile::encodeName(temporary).constData());
        return QStringLiteral("%1: cannot write: %2").arg(path, ErrnoText(error));
    }

    // What is at the path now must be what was there: a FIFO or a device put in its place, or a file
    // that appeared, is not replaced.
    const auto discard = [&](const QString &why) {
        ::unlink(QFile::encodeName(temporary).constData());
        return QStringLiteral("%1: not written: %2").arg(path, why);
    };
    struct stat after = {};
    const QByteArray finalName = QFile::encodeName(target.path);
    // lstat and not stat: the target was the end of the chain, so a link found here is new and
    // must fail the regular-file test instead of being followed.
    if (::lstat(finalName.constData(), &after) == 0) {
        if (!target.exists)
            return discard(QStringLiteral("a file appeared there while it was being written"));
        if (!S_ISREG(after.st_mode) || after.st_dev != target.status.st_dev ||
            after.st_ino != target.status.st_ino)
            return discard(QStringLiteral("the file was replaced while it was being written"));
    } else if (target.exists) {
        return discard(QStringLiteral("the file was removed while it was being written"));
    }
    const QByteArray temporaryName = QFile::encodeName(temporary);
    // Where there was no file, the rename itself refuses to replace one that appears meanwhile.
    int renamed = target.exists ? ::rename(temporaryName.constData(), finalName.constData())
                                : ::renameat2(AT_FDCWD, temporaryName.constData(), AT_FDCWD,
                                              finalName.constData(), RENAME_NOREPLACE);
    // EINVAL or ENOSYS means that the file system or kernel does not support the flag. Other
    // errors, EEXIST among them, stand.
    if (renamed != 0 && !target.exists && (errno == EINVAL || errno == ENOSYS))
        renamed = ::rename(temporaryName.constData(), finalName.constData()); // no RENAME_NOREPLACE there
    if (renamed != 0) {
        const int error = errno;
        ::unlink(temporaryName.constData());
        if (error == EEXIST)
            return QStringLiteral("%1: not written: a file appeared there while it was being written")
                .arg(path);
        return QStringLiteral("%1: cannot write: %2").arg(path, ErrnoText(error));
    }
    return {};
}
