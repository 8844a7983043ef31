/*
 * Runs the whole-file reader against a temporary directory holding files at, over and under its
 * size limit and paths that are not regular files, then checks the file identity it reports and
 * the UTF-8 test. Each table case names a path, and the loop compares status, message and byte
 * count. The reads in that loop go through a watchdog, so a blocked open ends as a failed case and
 * not as a hung run.
 */
#include "core/smallfile.h"

#include <QFile>
#include <QTemporaryDir>

#include "support/watchdog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A file read whole is read only if it is a regular file of at most the limit: a FIFO would hold the
// open, /dev/zero would never end, a device may do something when opened. None of them blocks.
TEST(ReadSmallFile, OnlyARegularFileWithinTheLimit)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(fifo, dir.filePath("to-fifo")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), dir.filePath("to-zero")));
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), dir.filePath("dangling")));
    // The file closes when `out` goes out of scope, which flushes the bytes before the reader
    // looks at them.
    const auto file = [&](const char *name, const QByteArray &bytes) {
        QFile out(dir.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return out.fileName();
    };
    // 100 and 101 bytes sit on either side of the limit passed below: the limit itself is still
    // allowed.
    file("at-limit", QByteArray(100, 'a'));
    file("over-limit", QByteArray(101, 'a'));
    file("empty", {});

    const struct
    {
        const char *name;
        SmallFile::Status status;
        const char *problem;
        qsizetype size;
    } cases[] = {
        {"fifo", SmallFile::Status::Unreadable, "not a regular file but a FIFO (named pipe); not read", 0},
        {"to-fifo", SmallFile::Status::Unreadable, "not a regular file but a FIFO (named pipe); not read", 0},
        {"to-zero", SmallFile::Status::Unreadable, "not a regular file but a character device; not read", 0},
        {"dangling", SmallFile::Status::Missing, "", 0},
        {"missing", SmallFile::Status::Missing, "", 0},
        {"at-limit", SmallFile::Status::Read, "", 100},
        {"over-limit", SmallFile::Status::Unreadable, "larger than 100 bytes (101 bytes); not read", 0},
        {"empty", SmallFile::Status::Read, "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        const auto read = WithinSeconds(10, [&] { return ReadSmallFile(path, 100); }, {fifo});
        ASSERT_TRUE(read) << "the read blocked";
        EXPECT_EQ(read->status, c.status);
        // A message is the path, a colon and the reason; an empty reason in the table means no
        // message, not a bare path.
        EXPECT_EQ(read->problem.toStdString(), c.problem[0] ? (path + ": " + c.problem).toStdString() : "");
        EXPECT_EQ(read->bytes.size(), c.size);
    }
}

TEST(ReadSmallFile, GivesTheIdentityOfTheFileRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("zavu.conf");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("[widget]\n");
    out.close();
    struct stat info = {};
    // The device and inode numbers from stat identify the file whatever path led to it.
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(ReadSmallFile(path).identity, (FileIdentity{quint64(info.st_dev), quint64(info.st_ino)}));
}

TEST(IsUtf8, TellsUtf8FromGbkAndBrokenSequences)
{
    // E5 announces three bytes, so E5 B9 alone is incomplete; C0 AF would decode to 0x2F, which
    // needs one byte.
    const struct
    {
        QByteArray bytes;
        bool utf8;
    } cases[] = {
        {"", true},
        {"Province = \xE5\xB9\xBF\xE4\xB8\x9C", true}, // 广东
        {"\xEF\xBB\xBF[widget]", true},                // with a BOM
        {"Province = \xB9\xE3\xB6\xAB", false},        // 广东 in GBK
        {"City = \xE5\xB9", false},                    // cut in the middle of a character
        {"\xC0\xAF", false},                           // an overlong '/'
        {"\xED\xA0\x80", false},                       // a UTF-16 surrogate
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsUtf8(c.bytes), c.utf8) << c.bytes.toHex().constData();
}

} // namespace
