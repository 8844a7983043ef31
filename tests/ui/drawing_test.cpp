#include "ui/drawing.h"

#include "uitest.h"

#include <gtest/gtest.h>

namespace {

// The skin background is drawn by the window and by each of its elements: one decoding serves all,
// and a file rewritten since, another size or another pixel ratio gets its own.
TEST(LoadScaledImage, DecodedOnceForTheSameFileAndSize)
{
    QTemporaryDir dir;
    const QString path = SolidPng(dir.filePath(QStringLiteral("bk.png")), {253, 185}, Qt::blue);
    const QImage first = LoadScaledImage(path, 253, 185);
    const QImage second = LoadScaledImage(path, 253, 185);
    EXPECT_EQ(first.constBits(), second.constBits()) << "shared, not decoded again";
    EXPECT_TRUE(Near(Pixel(first, 10, 10), Qt::blue));
    EXPECT_EQ(LoadScaledImage(path, 100, 50).size(), QSize(100, 50));
    EXPECT_EQ(LoadScaledImage(path, 253, 185, 2).size(), QSize(506, 370));

    SolidPng(path, {200, 100}, Qt::red);
    const QImage rewritten = LoadScaledImage(path, 253, 185);
    EXPECT_EQ(rewritten.size(), QSize(253, 185));
    EXPECT_TRUE(Near(Pixel(rewritten, 10, 10), Qt::red));
    EXPECT_TRUE(Near(Pixel(first, 10, 10), Qt::blue)) << "a picture taken before is not changed";

    const QImage missing = LoadScaledImage(dir.filePath(QStringLiteral("missing.png")), 20, 10);
    EXPECT_EQ(missing.size(), QSize(20, 10));
    EXPECT_EQ(Pixel(missing, 0, 0).alpha(), 0);
}

} // namespace
