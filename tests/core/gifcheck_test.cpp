/*
 * Feeds IsCompleteGif whole, shortened and foreign bytes: a GIF passes only if it can be followed
 * from its header through at least one image to the trailer. RedSquareGif supplies the sample
 * file, or an empty array when that cannot be opened.
 */
#include "core/gifcheck.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

QByteArray RedSquareGif()
{
    QFile file(QStringLiteral(ZAVU_TEST_DATA "/red-20x20.gif"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(IsCompleteGif, WholeFilesPass)
{
    EXPECT_TRUE(IsCompleteGif(RedSquareGif()));
    // The simulator's 1 x 1 icon: global colour table, graphic control extension, one image.
    EXPECT_TRUE(IsCompleteGif(QByteArray::fromHex(
        "47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b")));
    // The length is given because the literal holds zero bytes, at which the one-argument
    // constructor would stop.
    EXPECT_TRUE(IsCompleteGif(QByteArray("GIF87a\1\0\1\0\0\0\0,\0\0\0\0\1\0\1\0\0\2\1\0\0;", 28)));
}

TEST(IsCompleteGif, EveryCutFails)
{
    const QByteArray gif = RedSquareGif();
    // With an empty array the loop below would run zero times and the test would pass.
    ASSERT_FALSE(gif.isEmpty());
    for (qsizetype size = 0; size < gif.size(); ++size)
        EXPECT_FALSE(IsCompleteGif(gif.first(size))) << size << " bytes";
}

TEST(IsCompleteGif, OtherBytesFail)
{
    const QByteArray gif = RedSquareGif();
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"a page", "<html>not found</html>"},
        {"a PNG", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"no image before the trailer", QByteArray("GIF89a\1\0\1\0\0\0\0;", 14)},
        {"an unknown block", QByteArray("GIF89a\1\0\1\0\0\0\0\x42;", 15)},
        {"bytes where the trailer belongs", gif.first(gif.size() - 1) + "x"},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(IsCompleteGif(c.bytes)) << c.name;
}

} // namespace
