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

// A skin may ship its pictures at their size and at twice it (bk.png and bk@2x.png): each ratio reads
// its own, and a skin with only one picture has it scaled.
TEST(LoadScaledImage, TheHighResolutionVariantServesRatiosAboveOne)
{
    QTemporaryDir dir;
    const QString path = SolidPng(dir.filePath(QStringLiteral("face.png")), {253, 185}, Qt::green);
    EXPECT_EQ(HighResolutionVariant(path, 2), path) << "no variant yet";
    EXPECT_TRUE(Near(Pixel(LoadScaledImage(path, 253, 185, 2), 10, 10), Qt::green));

    const QString variant = SolidPng(dir.filePath(QStringLiteral("face@2x.png")), {506, 370}, Qt::magenta);
    const struct
    {
        qreal ratio;
        QString read;
        QColor colour;
        QSize size;
    } cases[] = {
        {1, path, Qt::green, {253, 185}},
        {1.5, variant, Qt::magenta, {380, 278}},
        {2, variant, Qt::magenta, {506, 370}},
        {3, variant, Qt::magenta, {759, 555}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(HighResolutionVariant(path, c.ratio), c.read) << c.ratio;
        const QImage image = LoadScaledImage(path, 253, 185, c.ratio);
        EXPECT_EQ(image.size(), c.size) << c.ratio;
        EXPECT_TRUE(Near(Pixel(image, 10, 10), c.colour)) << c.ratio;
    }
    // Only the name's last dot counts; a name without one has no variant.
    EXPECT_EQ(HighResolutionVariant(dir.filePath(QStringLiteral("face")), 2),
              dir.filePath(QStringLiteral("face")));
}

} // namespace
