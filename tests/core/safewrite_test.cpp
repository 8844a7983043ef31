/*
 * Runs WriteUserFile on real files, links, FIFOs, sockets and device nodes in a temporary
 * directory. An empty reason means the bytes were written; other text says why not, and what was
 * at the path must then still be there. The tests go through the fixture's write(), which turns a
 * call that does not return in time into a failure. Around it, LStat tells the kind and identity
 * of what is at a path, Bytes its contents, and Entries whether something was left behind, so the
 * state to compare with has to be taken before the write.
 */
#include "core/safewrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "support/filesizelimit.h"
#include "support/watchdog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The marker for a file that cannot be opened keeps it distinct from an empty one.
QByteArray Bytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// lstat does not follow a symbolic link, so a link that was replaced by a file shows up. On
// failure the test is marked failed and the result is all zeros.
struct stat LStat(const QString &path)
{
    struct stat info = {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info;
}

// Hidden and System are needed to see dot files, FIFOs, sockets and dangling links; without them a
// leftover could go unnoticed. Sorting by name makes two listings comparable.
QStringList Entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
}

class SafeWriteTest : public testing::Test
{
protected:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString regular(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    // The write, which must come back within a few seconds whatever is at the path.
    QString write(const QString &at, const QByteArray &bytes, const UserFileWrite &how = {},
                  const QStringList &fifos = {})
    {
        const auto reason = WithinSeconds(
            10, [&] { return WriteUserFile(at, bytes, how); }, fifos);
        // No value means the call did not return within the 10 seconds. The test goes on with a
        // text that matches none of the expected reasons.
        if (!reason) {
            ADD_FAILURE() << "the write of " << at.toStdString() << " blocked";
            return QStringLiteral("<blocked>");
        }
        return *reason;
    }

    QTemporaryDir m_dir;
};

// A FIFO, a device, a directory or a socket is never opened, waited on or replaced, whether it is at
// the path or at the end of a symbolic link; the refusal says what it is.
TEST_F(SafeWriteTest, RefusesWhatIsNotARegularFile)
{
    const QString fifo = path("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(fifo, path("to-fifo")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), path("to-null")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path("to-zero")));
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("dir"));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketName = QFile::encodeName(path("socket"));
    // sun_path is a fixed array. The name must be strictly shorter, so that a zero byte from the
    // initialiser still ends it after the copy; a long temporary path stops the test here.
    ASSERT_LT(size_t(socketName.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketName.constData(), size_t(socketName.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_TRUE(QFile::link(path("loop-b"), path("loop-a")));
    ASSERT_TRUE(QFile::link(path("loop-a"), path("loop-b")));
    // Taken before the writes: the same inode and device number afterwards show that the node was
    // not replaced through the link.
    const struct stat null = LStat(QStringLiteral("/dev/null"));

    const struct
    {
        const char *name;
        const char *reason;
    } cases[] = {
        {"fifo", "it is a FIFO (named pipe), not a regular file"},
        {"to-fifo", "which is a FIFO (named pipe), not a regular file"},
        {"to-null", "it links to /dev/null, which is a character device"},
        {"to-zero", "it links to /dev/zero, which is a character device"},
        {"dir", "it is a directory"},
        {"socket", "it is a socket"},
        {"loop-a", "a loop of symbolic links"},
    };
    const QStringList before = Entries(m_dir.path());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString at = path(c.name);
        const QString reason = write(at, "picture", {}, {fifo});
        // The reason starts with the path the caller gave, even where the trouble is at the link's
        // target.
        EXPECT_TRUE(reason.startsWith(at + u':')) << reason.toStdString();
        EXPECT_TRUE(reason.contains(QLatin1StringView(c.reason))) << reason.toStdString();
        EXPECT_EQ(UserFileWriteRefusal(at), reason) << "the same rule without writing";
        EXPECT_EQ(Entries(m_dir.path()), before) << "nothing replaced, nothing left beside it";
    }
    EXPECT_TRUE(S_ISFIFO(LStat(fifo).st_mode));
    EXPECT_TRUE(S_ISLNK(LStat(path("to-fifo")).st_mode));
    EXPECT_TRUE(S_ISSOCK(LStat(path("socket")).st_mode));
    const struct stat nullAfter = LStat(QStringLiteral("/dev/null"));
    EXPECT_TRUE(S_ISCHR(nullAfter.st_mode));
    EXPECT_EQ(nullAfter.st_rdev, null.st_rdev);
    EXPECT_EQ(nullAfter.st_ino, null.st_ino);
    ::close(listener);
}

// Root may replace anything the permission bits name; a device node is still never replaced. The
// node is made here (as /dev/null's twin), where the process may make one.
TEST_F(SafeWriteTest, ADeviceNodeStaysForRootToo)
{
    const QString node = path("zavu.conf");
    if (::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "no device nodes may be made here: " << std::strerror(errno);
    ASSERT_TRUE(QFile::link(node, path("link.conf")));
    for (const QString &at : {node, path("link.conf")}) {
        SCOPED_TRACE(at.toStdString());
        const QString reason = write(at, "[window]\nPosition = 1,2\n");
        EXPECT_TRUE(reason.contains(u"a character device")) << reason.toStdString();
        const struct stat after = LStat(node);
        EXPECT_TRUE(S_ISCHR(after.st_mode));
        EXPECT_EQ(after.st_rdev, makedev(1, 3));
    }
    EXPECT_EQ(Entries(m_dir.path()), QStringList({"link.conf", "zavu.conf"}));
}

TEST_F(SafeWriteTest, ReplacesARegularFileOrALinkedOneAndCreatesAMissingOne)
{
    const QString file = regular("zavu.conf", "old");
    // An unusual mode, so that the check below shows the old file's permissions carried over to
    // the new one, not a default. The mask 07777 drops the file type bits.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
    EXPECT_EQ(write(file, "new").toStdString(), "");
    EXPECT_EQ(Bytes(file), "new");
    EXPECT_EQ(LStat(file).st_mode & 07777, 0640u);

    // A relative link into another directory: the link stays, its target is replaced.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("links"));
    ASSERT_TRUE(QFile::link(QStringLiteral("../zavu.conf"), path("links/zavu.conf")));
    EXPECT_EQ(write(path("links/zavu.conf"), "through the link").toStdString(), "");
    EXPECT_TRUE(S_ISLNK(LStat(path("links/zavu.conf")).st_mode));
    EXPECT_EQ(Bytes(file), "through the link");

    EXPECT_EQ(write(path("snapshot.png"), "png").toStdString(), "");
    EXPECT_EQ(Bytes(path("snapshot.png")), "png");
    const QString deep = path("new/dir/events.ics");
    // Both new and new/dir are missing here, so the first write must fail and name the path;
    // createDirectory then has to make both levels.
    EXPECT_TRUE(write(deep, "ics").contains(deep)) << "no directory is made unless asked";
    EXPECT_EQ(write(deep, "ics", {.createDirectory = true}).toStdString(), "");
    EXPECT_EQ(Bytes(deep), "ics");
    EXPECT_EQ(Entries(m_dir.path()), QStringList({"links", "new", "snapshot.png", "zavu.conf"}));
}

// What the reader would not read back is not written; a file replaced or created since it was read is
// not overwritten; a short write (a full disk) keeps the old file. Each leaves nothing beside it.
TEST_F(SafeWriteTest, RefusalsKeepTheOldFile)
{
    const QString file = regular("zavu.conf", "old");
    // What the write is told about the earlier read: nothing, the device and inode of the present
    // file, or a default FileIdentity, which stands for a file that was missing.
    enum class ReadFrom { NotSaid, TheFile, NoFile };
    const struct
    {
        const char *name;
        QByteArray bytes;
        UserFileWrite how;
        ReadFrom readFrom;
        std::function<void()> meanwhile;
        // Null where the write must succeed.
        const char *reason;
    } cases[] = {
        {"over the reader's limit",
         QByteArray(1025, 'x'),
         {.maxBytes = 1024},
         ReadFrom::NotSaid,
         {},
         "it would be 1025 bytes, larger than the 1 KiB that is read back"},
        {"at the limit", QByteArray(1024, 'x'), {.maxBytes = 1024}, ReadFrom::TheFile, {}, nullptr},
        {"replaced since it was read",
         "new",
         {},
         ReadFrom::TheFile,
         [&] { // by a rename, as an editor saves: another file at the same name
             // The second file is made while the first still exists, so the two cannot share an
             // inode number. The contents are the same, "old", so only the identity can give the
             // change away. The rename also takes "other" out of the directory, as the listing
             // below expects.
             const QString other = regular("other", "old");
             ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()),
                       0);
         },
         "the file was replaced, created or removed since it was read"},
        {"created since it was found missing",
         "new",
         {},
         ReadFrom::NoFile,
         {},
         "the file was replaced, created or removed since it was read"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UserFileWrite how = c.how;
        // The identity has to be read before meanwhile runs, or the replaced file would look like
        // the one that was read.
        const struct stat before = LStat(file);
        if (c.readFrom == ReadFrom::TheFile)
            how.readFrom = FileIdentity{quint64(before.st_dev), quint64(before.st_ino)};
        else if (c.readFrom == ReadFrom::NoFile)
            how.readFrom = FileIdentity{};
        if (c.meanwhile)
            c.meanwhile();
        // Read after meanwhile, since the file now at the path is the one a refusal must keep.
        // Rows share this file: after "at the limit" it holds 1024 bytes of x.
        const QByteArray old = Bytes(file);
        const QString reason = write(file, c.bytes, how);
        if (c.reason) {
            EXPECT_EQ(reason.toStdString(),
                      (file + QStringLiteral(": not written: ") + c.reason).toStdString());
            EXPECT_EQ(Bytes(file), old);
        } else {
            EXPECT_EQ(reason.toStdString(), "");
            EXPECT_EQ(Bytes(file), c.bytes);
        }
        EXPECT_EQ(Entries(m_dir.path()), QStringList{"zavu.conf"});
    }

    const QByteArray old = Bytes(file);
    QString reason;
    {
        // The text is 21 bytes against a limit of 8, so the write must fail. The limit gets a
        // block of its own and is gone before the checks; the reason is declared outside to
        // outlive it.
        const FileSizeLimit full(8);
        ASSERT_TRUE(full.ok());
        reason = write(file, "more than eight bytes");
    }
    EXPECT_TRUE(reason.startsWith(file + QStringLiteral(": cannot write: "))) << reason.toStdString();
    EXPECT_EQ(Bytes(file), old);
    EXPECT_EQ(Entries(m_dir.path()), QStringList{"zavu.conf"});
}

} // namespace
