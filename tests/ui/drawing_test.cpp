#include "ui/drawing.h"

#include "uitest.h"

#include <QFontInfo>
#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace {

// The skin names Windows families. Where one is not installed the font asks for its first installed
// substitute, which Qt itself reaches only after ranking every font as a fallback: either way the same
// face must draw the text, and text the face lacks must fall back alike.
TEST(MakeSkinFont, AsksForAnInstalledFamilyAndDrawsWithTheFaceQtWouldChoose)
{
    const struct
    {
        const char *family;
        int height;
        int weight;
        const char *askedFor;
    } cases[] = {
        {"宋体", 12, 400, "AR PL UMing CN"},
        {"宋体", 14, 700, "AR PL UMing CN"},
        {"黑体", 25, 700, "WenQuanYi Zen Hei"},
        {"Arial", 82, 700, "Liberation Sans"},
        {"Liberation Sans", 18, 400, "Liberation Sans"}, // installed: as named
        {"No Such Family", 12, 400, "No Such Family"},   // nothing stands in: Qt's own fallback
    };
    const QString mixed = QStringLiteral("2026年 12月 星期二 Tuesday 农历十一月初七");
    for (const auto &c : cases) {
        const QString family = QString::fromUtf8(c.family);
        const SkinFont ours = MakeSkinFont(c.height, c.weight, family);
        EXPECT_EQ(ours.font.family(), QString::fromUtf8(c.askedFor)) << c.family;
        QFont named(family);
        named.setWeight(QFont::Weight(c.weight));
        named.setPixelSize(ours.font.pixelSize());
        EXPECT_EQ(QFontInfo(ours.font).family(), QFontInfo(named).family()) << c.family;
        EXPECT_EQ(QFontInfo(ours.font).weight(), QFontInfo(named).weight()) << c.family;
        EXPECT_EQ(QFontMetricsF(ours.font).horizontalAdvance(mixed),
                  QFontMetricsF(named).horizontalAdvance(mixed))
            << c.family;
    }
}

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
