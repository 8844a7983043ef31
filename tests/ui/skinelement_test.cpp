/*
 * Drives SkinElement through image files and reads the results back as pixels. The fixture
 * supplies a skin and a parent widget; a test builds an element on that parent, gives it font,
 * text or images, and has it drawn into a fresh transparent picture of the parent's size. Because
 * the sizes agree, an element's geometry doubles as its place in the picture, and pixel
 * coordinates in the checks are window coordinates. Expected positions come from measuring text
 * with the same font, so drawing has to come before reading the text band, which changes while
 * drawing.
 */
#include "ui/skinelement.h"

#include "uitest.h"

#include <QApplication>
#include <QEnterEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A parent of the window's size and one element on it, drawn over a transparent picture.
class ControlTest : public testing::Test
{
protected:
    // The same size as the picture draw() makes, so geometry relative to this parent indexes the
    // picture directly.
    ControlTest() { parent.resize(253, 185); }

    // Builds an element owned by the parent, so tests hold a plain pointer and delete nothing.
    // Pass setup as false to set the font before setUp or to make setUp fail on purpose. A failed
    // setUp here is recorded without stopping the test, since gtest's ASSERT macros need a
    // function returning void.
    SkinElement *makeControl(const Rect &rect, ElementKind kind = ElementKind::Text, bool setup = true)
    {
        auto *control = new SkinElement(QStringLiteral("test"), kind, rect, &parent);
        if (setup) {
            EXPECT_TRUE(control->setUp(skin.file(QStringLiteral("res/image/face/默认/bk.png")), QString()));
        }
        return control;
    }

    // Each call starts from a new transparent picture, so nothing left from an earlier drawing can
    // satisfy a later check, and alpha 0 means the element did not paint there.
    QImage draw(SkinElement *control)
    {
        QImage picture = NewPicture(253, 185);
        control->draw(&picture, Rect::FromQRect(control->geometry()));
        return picture;
    }

    // Pixels in area whose colour is near colour.
    static int CountNear(const QImage &image, const QRect &area, QColor colour, int tolerance = 3)
    {
        // QRect's right() and bottom() are the last column and row inside it, hence <=. QRect(40,
        // 9, 4, 29) visits columns 40 to 43 and rows 9 to 37, 116 pixels; each match adds 1.
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                count += Near(Pixel(image, x, y), colour, tolerance);
        return count;
    }

    // Declared before the parent, so it is destroyed after the parent and the elements on it.
    SolidSkin skin;
    QWidget parent;
};

TEST_F(ControlTest, DrawsItsSliceOfTheBackgroundAndItsOverlay)
{
    // A Rect holds edges, with right and bottom outside: this one is 11 wide and 10 high, covering
    // columns 200 to 210 and rows 16 to 25. Pixel (205, 20) lies inside, and (199, 20) just left
    // of it.
    SkinElement *control = makeControl({200, 16, 211, 26});
    QImage picture = draw(control);
    EXPECT_EQ(Pixel(picture, 205, 20), SolidSkin::kBackground);
    EXPECT_EQ(Pixel(picture, 199, 20).alpha(), 0) << "nothing outside the element";

    EXPECT_TRUE(control->setOverlayImage(skin.file(QStringLiteral("res/image/face/默认/Min.png"))));
    picture = draw(control);
    EXPECT_EQ(Pixel(picture, 205, 20), QColor(Qt::red));
}

TEST_F(ControlTest, StateImagesAndTheirResults)
{
    SkinElement *control = makeControl({200, 16, 211, 26}, ElementKind::Button);
    const QString red = skin.file(QStringLiteral("res/image/face/默认/Min.png"));
    const QString green = skin.file(QStringLiteral("res/image/face/默认/MinH.png"));
    const QString yellow = skin.file(QStringLiteral("res/image/face/默认/close.png"));
    // In place before the missing file is tried, so that the message it raises is collected for
    // the check below.
    MessageBoxRecorder boxes;

    EXPECT_TRUE(control->setOverlayImage(red)); // also fills the normal slot
    EXPECT_TRUE(control->setFaceImage(Face::Hover, green));
    // True although yellow is not taken: the result does not tell whether the slot changed. The
    // green pixel further down does, and it also shows that the failed load after this one left
    // the slot alone.
    EXPECT_TRUE(control->setFaceImage(Face::Hover, yellow)); // the first one stays
    EXPECT_FALSE(control->setFaceImage(Face::Hover, skin.file(QStringLiteral("missing.png"))));
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("图片不存在！")});

    EXPECT_FALSE(control->setFace(Face::Normal)) << "already the overlay";
    EXPECT_EQ(control->face(), Face::Normal);
    EXPECT_TRUE(control->setFace(Face::Hover));
    EXPECT_EQ(control->face(), Face::Hover);
    EXPECT_EQ(Pixel(draw(control), 205, 20), QColor(Qt::green));
    EXPECT_FALSE(control->setFace(Face::Hover));
    // The result follows the change of face, not of picture: with no image for Disabled the face
    // is still recorded, while the green of Hover stays on show.
    EXPECT_TRUE(control->setFace(Face::Disabled)); // empty slot: overlay unchanged
    EXPECT_EQ(control->face(), Face::Disabled);
    EXPECT_EQ(Pixel(draw(control), 205, 20), QColor(Qt::green));
}

TEST_F(ControlTest, HoverSwapsTheFaceAndBack)
{
    SkinElement *control = makeControl({200, 16, 211, 26}, ElementKind::Button);
    // Filling the normal slot as well is what gives the leave event a red image to go back to.
    control->setOverlayImage(skin.file(QStringLiteral("res/image/face/默认/Min.png")));
    control->setFaceImage(Face::Hover, skin.file(QStringLiteral("res/image/face/默认/MinH.png")));
    int recompositions = 0;
    QObject::connect(control, &SkinElement::recomposeRequested, [&] { ++recompositions; });

    // The local point (5, 5) plus the element's origin (200, 16) gives (205, 21). sendEvent
    // delivers at once, so face and count can be checked without running an event loop.
    QEnterEvent enter(QPointF(5, 5), QPointF(205, 21), QPointF(205, 21));
    QApplication::sendEvent(control, &enter);
    EXPECT_EQ(Pixel(draw(control), 205, 20), QColor(Qt::green));
    EXPECT_EQ(recompositions, 1);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(control, &leave);
    EXPECT_EQ(Pixel(draw(control), 205, 20), QColor(Qt::red));
    EXPECT_EQ(control->face(), Face::Normal);
    EXPECT_EQ(recompositions, 2);
}

TEST_F(ControlTest, SetupWithMissingImageReportsTwiceAndChangesNothing)
{
    MessageBoxRecorder boxes;
    SkinElement *control = makeControl({10, 10, 50, 30}, ElementKind::Text, false);
    const QString missing = skin.file(QStringLiteral("nope/bk.png"));
    EXPECT_FALSE(control->setUp(missing, QStringLiteral("text")));
    // Two boxes for one failure, in this order: the message, then the path that was not found.
    EXPECT_EQ(boxes.texts, (QStringList{QStringLiteral("图片不存在！"), missing}));
    // The geometry comes from the constructor, so it holds even though setUp failed: 50 - 10 = 40
    // wide, 30 - 10 = 20 high.
    EXPECT_EQ(control->geometry(), QRect(10, 10, 40, 20));
    EXPECT_TRUE(control->text().isEmpty());
    QImage picture = NewPicture(253, 185);
    control->draw(&picture, {10, 10, 50, 30});
    EXPECT_EQ(Pixel(picture, 20, 20).alpha(), 0) << "no main image: nothing drawn";
}

TEST_F(ControlTest, TextBandNarrowsToTheFontHeightWhenDrawn)
{
    // The second halving works on what the first left, so the band ends up higher than the font.
    // For 30 and 12, top is 18 / 2 = 9, leaving 21 rows; bottom rises by 9 / 2 = 4 to 26, and 17
    // rows remain. A band lower than the font, 10 against 12, is not widened.
    const struct
    {
        int bandHeight, fontHeight, top, bottom;
    } cases[] = {
        {13, 12, 0, 13}, // one pixel more than the font: unchanged
        {17, 12, 2, 16}, // top down by (17 - 12) / 2, then bottom up by ((17 - 2) - 12) / 2
        {30, 12, 9, 26},
        {10, 12, 0, 10},
    };
    for (const auto &c : cases) {
        SkinElement *control = makeControl({0, 0, 100, c.bandHeight}, ElementKind::Text, false);
        control->setTextFont(MakeSkinFont(c.fontHeight, 400, QStringLiteral("宋体")));
        control->setUp(skin.file(QStringLiteral("res/image/face/默认/bk.png")), QStringLiteral("农历"));
        EXPECT_EQ(control->textRect(), (Rect{0, 0, 100, c.bandHeight})) << "not before drawing";
        draw(control);
        EXPECT_EQ(control->textRect(), (Rect{0, c.top, 100, c.bottom})) << c.bandHeight;
    }
}

class HighlightTest : public ControlTest
{
protected:
    // The colour the element is expected to choose for the box by itself; the tests never hand it
    // over.
    static inline const QColor kBox{22, 96, 40};

    SkinElement *windLine(const QString &text)
    {
        const Rect rect{59, 160, 246, 175};
        auto *control = new SkinElement(QStringLiteral("WindAndQuaL"), ElementKind::Text, rect, &parent);
        control->setTextFont(MakeSkinFont(12, 400, QStringLiteral("宋体")));
        control->setAlignment(Qt::AlignLeft);
        control->setTextColour(QColor(109, 109, 109));
        control->setUp(skin.file(QStringLiteral("res/image/face/默认/bk.png")), QStringLiteral("&"));
        control->setText(text);
        return control;
    }
};

TEST_F(HighlightTest, BoxStandsBehindTheLastCharacter)
{
    const QString text = QStringLiteral("北风3-4级  空气质量:良");
    SkinElement *control = windLine(text);
    const int n = int(text.size());
    // The range is half open, start included and end not, so n - 1 to n is the last character
    // alone.
    control->setHighlightRange(n - 1, n);
    const QImage picture = draw(control);

    // Read after drawing, because drawing narrows it: 15 rows with a 12-pixel font become rows 1
    // to 13. The band counts from the element's own corner, hence the 59 and 160 added below.
    const Rect band = control->textRect();
    const SkinFont font = MakeSkinFont(12, 400, QStringLiteral("宋体"));
    // Where the last glyph starts: the element's left, the band's left, an inset of 6, then the
    // width of the text before it. The box reaches 2 pixels past the glyph on both sides, so a
    // glyph 12 wide gets a box 16 wide starting at x2 - 2.
    const int x2 = 59 + band.left + 6 + TextWidth(font, text.left(n - 1));
    const int boxWidth = TextWidth(font, text.right(1)) + 4;
    // The box's top-left corner lies above the glyph; its left edge is where it begins.
    EXPECT_TRUE(Near(Pixel(picture, x2 - 2, 160 + band.top - 1), kBox)) << x2;
    EXPECT_FALSE(Near(Pixel(picture, x2 - 4, 160 + band.top - 1), kBox));
    EXPECT_TRUE(Near(Pixel(picture, x2 - 2 + boxWidth - 1, 160 + band.top - 1), kBox));
    // Light text inside the box: far brighter than the box's red channel.
    int light = 0;
    // The threshold of 140 lies above both the box's red of 22 and the line's usual grey of 109,
    // so a match means the character was drawn in a lighter colour.
    for (int y = 160 + band.top; y < 160 + band.bottom; ++y)
        for (int x = x2 - 2; x < x2 - 2 + boxWidth; ++x)
            light += Pixel(picture, x, y).red() > 140;
    EXPECT_GT(light, 3);
}

TEST_F(HighlightTest, NoBoxForEmptyRangeOrCentredLine)
{
    const QString text = QStringLiteral("微风  空气质量:良");
    const int n = int(text.size());
    // Ten rows more than the element above and below, down to the picture's last row, 184, so a
    // misplaced box is counted too.
    const QRect line(59, 150, 187, 35);

    SkinElement *off = windLine(text);
    off->setHighlightRange(n - 1, n);
    off->setHighlightRange(0, 0);
    EXPECT_EQ(CountNear(draw(off), line, kBox, 10), 0);

    SkinElement *centred = windLine(text);
    centred->setAlignment(Qt::AlignHCenter);
    centred->setHighlightRange(n - 1, n);
    EXPECT_EQ(CountNear(draw(centred), line, kBox, 10), 0);

    SkinElement *invalid = windLine(text);
    invalid->setHighlightRange(n - 1, n);
    // Unlike the empty range (0, 0), which removes the box, a start beyond the end leaves the
    // earlier range in force.
    invalid->setHighlightRange(5, 2); // ignored: keeps the last character
    EXPECT_EQ(invalid->highlightStart(), n - 1);
    EXPECT_GT(CountNear(draw(invalid), line, kBox, 10), 20);
}

TEST_F(ControlTest, ShadowedTextCentredOrFromTheBandsLeft)
{
    const Rect rect{40, 9, 190, 38};
    const auto yearMonth = [&](const QString &text) {
        auto *control = new SkinElement(QStringLiteral("YM"), ElementKind::Text, rect, &parent);
        control->setTextFont(MakeSkinFont(25, 700, QStringLiteral("黑体")));
        // Left alignment is asked for, yet a shadowed line that fits is still expected in the
        // middle.
        control->setAlignment(Qt::AlignLeft);
        control->setShadow(true);
        control->setUp(skin.file(QStringLiteral("res/image/face/默认/bk.png")), text);
        return control;
    };
    // With a tolerance of 0, even a faintly smoothed glyph edge in these 4 x 29 = 116 pixels fails
    // the check.
    const QRect leftColumns(40, 9, 4, 29);
    // A short line is centred: the band's first columns stay background.
    EXPECT_EQ(
        CountNear(draw(yearMonth(QStringLiteral("2026年 1月"))), leftColumns, SolidSkin::kBackground, 0),
        leftColumns.width() * leftColumns.height());
    // A line wider than the band is made smaller, and cut at last, to stay inside it: its last
    // columns stay background (the shadow, a pixel to the right, included).
    const QImage wide = draw(yearMonth(QStringLiteral("2026年 12月 2026年 12月")));
    // Columns 188 and 189, the last two before the right edge at 190.
    const QRect rightColumns(188, 9, 2, 29);
    EXPECT_EQ(CountNear(wide, rightColumns, SolidSkin::kBackground, 0),
              rightColumns.width() * rightColumns.height());
    // Without this, a line that was not drawn at all would pass the check above.
    EXPECT_LT(CountNear(wide, QRect(40, 9, 150, 29), SolidSkin::kBackground, 0), 150 * 29) << "drawn";
}

class AccentTest : public ControlTest
{
protected:
    static inline const QColor kAccent{200, 50, 43};
    static inline const Rect kLine{118, 55, 247, 70};

    SkinElement *lunarLine(const QString &text, const QString &accent)
    {
        auto *control = new SkinElement(QStringLiteral("NMD"), ElementKind::Text, kLine, &parent);
        control->setTextFont(MakeSkinFont(12, 400, QStringLiteral("宋体")));
        control->setAlignment(Qt::AlignHCenter);
        control->setTextColour(QColor(109, 109, 109));
        control->setUp(skin.file(QStringLiteral("res/image/face/默认/bk.png")), text);
        control->setAccent(accent, kAccent);
        return control;
    }

    // The leftmost and rightmost columns holding the accent's colour, smoothed into the blue
    // background or not (the grey text and the background are never this red); {-1, -1} without any.
    static std::pair<int, int> AccentColumns(const QImage &picture)
    {
        std::pair<int, int> columns{-1, -1};
        for (int x = 0; x < picture.width(); ++x) {
            for (int y = 0; y < picture.height(); ++y) {
                const QColor pixel = Pixel(picture, x, y);
                // The accent itself passes, 200 against 50 + 40, while the grey text fails, having
                // equal channels. Columns run left to right, so first is set once and second moves
                // on with each match.
                if (pixel.alpha() > 0 && pixel.red() > pixel.green() + 40 && pixel.red() > pixel.blue()) {
                    columns.first = columns.first < 0 ? x : columns.first;
                    columns.second = x;
                    break;
                }
            }
        }
        return columns;
    }
};

// The accent follows the text half a character on, the pair centred, and the longest lunar date
// leaves room for a two-character term; a long one is cut to the line and
// never runs over the text, and one that cannot fit even cut is left out.
TEST_F(AccentTest, FollowsTheTextWithinTheLine)
{
    const SkinFont font = MakeSkinFont(12, 400, QStringLiteral("宋体"));
    const QString text = QStringLiteral("农历  十一月廿二");
    const int textWidth = TextWidth(font, text);
    const int gap = 6; // half the font's height

    const auto [first, last] = AccentColumns(draw(lunarLine(text, QStringLiteral("冬至"))));
    const int width = textWidth + gap + TextWidth(font, QStringLiteral("冬至"));
    // Text, gap and accent are centred as one piece. If the text measured 84 and the term 24, the
    // width would be 114, left 118 + 15 / 2 = 125, and the accent would start near 125 + 84 + 6 =
    // 215.
    const int left = kLine.left + (kLine.width() - width) / 2;
    EXPECT_GE(first, left + textWidth + gap - 1);
    EXPECT_LE(last, left + width);

    // A long accent: the line gives up 农历 first, then the accent is cut, after the text's last grey.
    const QImage longLine = draw(lunarLine(text, QStringLiteral("一个名字很长很长很长很长的节日")));
    const auto [longFirst, longLast] = AccentColumns(longLine);
    int lastGrey = -1;
    for (int x = kLine.left; x < kLine.right; ++x)
        for (int y = kLine.top; y < kLine.bottom; ++y)
            if (Near(Pixel(longLine, x, y), QColor(109, 109, 109), 30))
                lastGrey = x;
    // Guards the next check: with no grey found, lastGrey would still be -1 and any accent would
    // count as after the text.
    EXPECT_GT(lastGrey, kLine.left);
    EXPECT_GT(longFirst, lastGrey) << "after the text";
    EXPECT_LT(longLast, kLine.right) << "inside the line";

    const QString full = QStringLiteral("农历  十一月廿二农历  十一月廿二");
    // The doubled text leaves no room, so -1 is expected: no column holds the accent's colour.
    EXPECT_EQ(AccentColumns(draw(lunarLine(full, QStringLiteral("冬至")))).first, -1);
}

TEST_F(ControlTest, BadgeAtTheFiguresTopRightCrispAtTwiceThePixels)
{
    const QColor red(0xd9, 0x30, 0x25);
    auto *day = new SkinElement(QStringLiteral("D"), ElementKind::Text, {1, 41, 119, 128}, &parent);
    day->setTextFont(MakeSkinFont(82, 700, QStringLiteral("Arial")));
    day->setAlignment(Qt::AlignLeft);
    day->setUp(skin.file(QStringLiteral("res/image/face/默认/bk.png")), QStringLiteral("28"));
    const QRect element(1, 41, 118, 87);
    // None of this red without a badge, so what is counted later comes from the badge.
    EXPECT_EQ(CountNear(draw(day), element, red, 10), 0);

    day->setBadge(QStringLiteral("休"), red);
    const QImage once = draw(day);
    const int atOnce = CountNear(once, element, red, 10);
    EXPECT_GT(atOnce, 60);
    // Right of the figures' middle, in the upper half.
    EXPECT_EQ(CountNear(once, QRect(1, 41, 60, 87), red, 10), 0);
    // Rows 85 to 127, the lower half of the element's 87 rows; the check before covers its left 60
    // columns.
    EXPECT_EQ(CountNear(once, QRect(1, 85, 118, 43), red, 10), 0);

    QImage twice = NewPicture(253, 185, 2);
    // The rectangle stays in window units although the picture has twice the pixels each way; only
    // the area counted below is doubled, from (1, 41) and 118 x 87 to (2, 82) and 236 x 174.
    day->draw(&twice, Rect::FromQRect(day->geometry()));
    const int atTwice = CountNear(twice, QRect(2, 82, 236, 174), red, 10);
    EXPECT_GT(atTwice, atOnce * 3) << "four times the pixels, not a scaled copy";
}

} // namespace
