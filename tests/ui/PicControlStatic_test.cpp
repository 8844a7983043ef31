/*
 * Checks the control through its pixels: a test builds it on the fixture's parent, loads images
 * from the fixture's skin, changes a state, text or highlight, draws into a new picture and
 * compares colours, or compares the rectangles the control reports. Pictures have the parent's
 * size, so a control's coordinates in its parent are also its pixel coordinates. Tests that expect
 * a missing-file error put a MessageBoxRecorder in place first and then check its texts. Rect
 * holds left, top, right and bottom with the last two exclusive, while QRect holds a width and
 * height.
 */
#include "ui/PicControlStatic.h"

#include "uitest.h"

#include <QApplication>
#include <QEnterEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A parent of the window's size and one control on it, drawn over a transparent picture.
class ControlTest : public testing::Test
{
protected:
    ControlTest() { parent.resize(253, 185); }

    // Pass setup as false when the test must set the font first, or must see SetupControl itself
    // fail or run with other arguments.
    CPicControlStatic *makeControl(const Rect &rect, int style = CPicControlStatic::kStyleText,
                                   bool setup = true)
    {
        auto *control = new CPicControlStatic(QStringLiteral("test"), style, rect, &parent, 1);
        if (setup) {
            // EXPECT_TRUE records a failure without stopping, so the control is returned even when
            // setup fails.
            EXPECT_TRUE(control->SetupControl(skin.file(QStringLiteral("res/image/face/默认/bk.png")), false,
                                              QString(), 5, 1.0F, true, rect));
        }
        return control;
    }

    // Starts from a new picture on each call, so colours left by an earlier draw cannot satisfy a
    // later check.
    QImage draw(CPicControlStatic *control)
    {
        QImage picture = NewPicture(253, 185);
        control->Draw(&picture, Rect::fromQRect(control->geometry()));
        return picture;
    }

    // Pixels in area whose colour is near colour.
    static int CountNear(const QImage &image, const QRect &area, QColor colour, int tolerance = 3)
    {
        int count = 0;
        // QRect's bottom() and right() are the last row and column inside, hence <=: a top of 9
        // and a height of 29 run through row 37.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                count += Near(Pixel(image, x, y), colour, tolerance);
        return count;
    }

    // Declared before parent, so it is destroyed after it: members go in reverse order.
    SolidSkin skin;
    QWidget parent;
};

TEST_F(ControlTest, DrawsItsSliceOfTheBackgroundAndItsOverlay)
{
    CPicControlStatic *control = makeControl({200, 16, 211, 26});
    QImage picture = draw(control);
    EXPECT_EQ(Pixel(picture, 205, 20), SolidSkin::kBackground);
    EXPECT_EQ(Pixel(picture, 199, 20).alpha(), 0) << "nothing outside the control";

    EXPECT_TRUE(control->SetButtonImage(skin.file(QStringLiteral("res/image/face/默认/Min.png"))));
    picture = draw(control);
    EXPECT_EQ(Pixel(picture, 205, 20), QColor(Qt::red));
}

TEST_F(ControlTest, StateImagesAndTheirResults)
{
    CPicControlStatic *control = makeControl({200, 16, 211, 26}, CPicControlStatic::kStyleButton);
    const QString red = skin.file(QStringLiteral("res/image/face/默认/Min.png"));
    const QString green = skin.file(QStringLiteral("res/image/face/默认/MinH.png"));
    const QString yellow = skin.file(QStringLiteral("res/image/face/默认/close.png"));
    MessageBoxRecorder boxes;

    EXPECT_TRUE(control->SetButtonImage(red)); // also fills the normal slot
    EXPECT_TRUE(control->SetStateImage(green, CPicControlStatic::StateHover));
    EXPECT_TRUE(control->SetStateImage(yellow, CPicControlStatic::StateHover)); // the first one stays
    EXPECT_TRUE(control->SetStateImage(yellow, 7)); // no such state: nothing stored
    EXPECT_FALSE(control->SetStateImage(skin.file(QStringLiteral("missing.png")), 1));
    // Comparing the whole list also shows that the unknown state 7 and the second hover image
    // raised no box.
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("图片不存在！")});

    EXPECT_FALSE(control->SetState(CPicControlStatic::StateNormal)) << "already the overlay";
    EXPECT_EQ(control->state(), CPicControlStatic::StateNormal);
    EXPECT_TRUE(control->SetState(CPicControlStatic::StateHover));
    EXPECT_EQ(control->state(), CPicControlStatic::StateHover);
    // Green, not yellow, proves that the second hover image did not replace the first.
    EXPECT_EQ(Pixel(draw(control), 205, 20), QColor(Qt::green));
    EXPECT_FALSE(control->SetState(CPicControlStatic::StateHover));
    // An unknown state still returns true, but state() stays at hover.
    EXPECT_TRUE(control->SetState(9));
    EXPECT_EQ(control->state(), CPicControlStatic::StateHover);
    EXPECT_TRUE(control->SetState(CPicControlStatic::StateDisabled)); // empty slot: overlay unchanged
    EXPECT_EQ(control->state(), CPicControlStatic::StateDisabled);
    EXPECT_EQ(Pixel(draw(control), 205, 20), QColor(Qt::green));
}

TEST_F(ControlTest, HoverSwapsTheFaceAndBack)
{
    CPicControlStatic *control = makeControl({200, 16, 211, 26}, CPicControlStatic::kStyleButton);
    control->SetButtonImage(skin.file(QStringLiteral("res/image/face/默认/Min.png")));
    control->SetStateImage(skin.file(QStringLiteral("res/image/face/默认/MinH.png")),
                           CPicControlStatic::StateHover);
    // Counts the control's requests to have its parent painted again; the count runs on over both
    // events, so it is 1 after enter and 2 after leave.
    int recompositions = 0;
    QObject::connect(control, &CPicControlStatic::parentPaintRequested, [&] { ++recompositions; });

    // The positions are local, scene and global: local (5, 5) plus the control's origin (200, 16)
    // gives (205, 21). sendEvent delivers at once, so the next line can check the result without
    // an event loop.
    QEnterEvent enter(QPointF(5, 5), QPointF(205, 21), QPointF(205, 21));
    QApplication::sendEvent(control, &enter);
    EXPECT_EQ(Pixel(draw(control), 205, 20), QColor(Qt::green));
    EXPECT_EQ(recompositions, 1);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(control, &leave);
    EXPECT_EQ(Pixel(draw(control), 205, 20), QColor(Qt::red));
    EXPECT_EQ(control->state(), CPicControlStatic::StateNormal);
    EXPECT_EQ(recompositions, 2);
}

TEST_F(ControlTest, ChangeImage)
{
    CPicControlStatic *control = makeControl({10, 10, 50, 30});
    MessageBoxRecorder boxes;
    const QString background = skin.file(QStringLiteral("res/image/face/默认/bk.png"));
    EXPECT_FALSE(control->ChangeImage(background)) << "the image in use is not reloaded";
    EXPECT_FALSE(control->ChangeImage(skin.file(QStringLiteral("missing.png"))));
    // One box after two refusals: the image already in use is turned down silently, and the
    // missing file is what gets reported.
    EXPECT_EQ(boxes.texts.size(), 1);
    const QString other = SolidPng(skin.file(QStringLiteral("other.png")), {253, 185}, Qt::darkGreen);
    EXPECT_TRUE(control->ChangeImage(other));
    EXPECT_EQ(Pixel(draw(control), 20, 20), QColor(Qt::darkGreen));
}

TEST_F(ControlTest, SetupWithMissingImageReportsTwiceAndChangesNothing)
{
    MessageBoxRecorder boxes;
    CPicControlStatic *control = makeControl({10, 10, 50, 30}, CPicControlStatic::kStyleText, false);
    const QString missing = skin.file(QStringLiteral("nope/bk.png"));
    EXPECT_FALSE(
        control->SetupControl(missing, false, QStringLiteral("text"), 5, 1.0F, true, {0, 0, 100, 100}));
    // The message comes first and the path follows as a second box.
    EXPECT_EQ(boxes.texts, (QStringList{QStringLiteral("图片不存在！"), missing}));
    // Still the constructor's rectangle, 40 wide and 20 high; the 100 x 100 one given to the
    // failed setup was not taken over.
    EXPECT_EQ(control->geometry(), QRect(10, 10, 40, 20));
    EXPECT_TRUE(control->text().isEmpty());
    QImage picture = NewPicture(253, 185);
    control->Draw(&picture, {10, 10, 50, 30});
    EXPECT_EQ(Pixel(picture, 20, 20).alpha(), 0) << "no main image: nothing drawn";
}

TEST_F(ControlTest, TextBandNarrowsToTheFontHeightWhenDrawn)
{
    // For a band of 30, the top moves down by (30 - 12) / 2 = 9, then the bottom moves up by (21 -
    // 12) / 2 = 4, to 26. A band of 10 is lower than the font and stays whole, where the same sum
    // would put its top at -1.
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
        // Drawing rewrites the text band, so each case needs a control of its own.
        CPicControlStatic *control =
            makeControl({0, 0, 100, c.bandHeight}, CPicControlStatic::kStyleText, false);
        control->SetTextFont(c.fontHeight, 400, QStringLiteral("宋体"));
        control->SetupControl(skin.file(QStringLiteral("res/image/face/默认/bk.png")), false,
                              QStringLiteral("农历"), 5, 1.0F, true, {0, 0, 100, c.bandHeight});
        EXPECT_EQ(control->textRect(), (Rect{0, 0, 100, c.bandHeight})) << "not before drawing";
        draw(control);
        EXPECT_EQ(control->textRect(), (Rect{0, c.top, 100, c.bottom})) << c.bandHeight;
    }
}

TEST_F(ControlTest, TextPlacementAndFitImageRect)
{
    CPicControlStatic *control = makeControl({0, 0, 100, 40}, CPicControlStatic::kStyleText, false);
    const QString background = skin.file(QStringLiteral("res/image/face/默认/bk.png"));
    // With a share of 0.5, places 0 to 3 take the left, top, right and lower half of the 100 x 40
    // box. Place 4 ignores the share and takes it all, as does the unknown place 9.
    const struct
    {
        int place;
        Rect text;
    } placements[] = {{0, {0, 0, 50, 40}},   {1, {0, 0, 100, 20}}, {2, {50, 0, 100, 40}},
                      {3, {0, 20, 100, 40}}, {4, {0, 0, 100, 40}}, {9, {0, 0, 100, 40}}};
    for (const auto &p : placements) {
        control->SetupControl(background, false, QString(), p.place, 0.5F, true, {0, 0, 100, 40});
        EXPECT_EQ(control->textRect(), p.text) << p.place;
    }

    // A 253 x 185 image kept in aspect: wider than a tall box, taller than a wide box, or smaller.
    control->SetupControl(background, true, QString(), 5, 1.0F, false, {0, 0, 100, 40});
    // Fitting the width to 100 gives a height of 100 * 185 / 253 = 73, fraction dropped; fitting
    // the height to 100 gives a width of 100 * 253 / 185 = 136. The last box is not centred: the
    // image stays at (5, 5) and ends at 5 + 253 and 5 + 185.
    const struct
    {
        Rect in, out;
    } fits[] = {
        {{0, 0, 100, 200}, {0, 63, 100, 136}},  // height 73, moved down by (200 - 73) / 2
        {{0, 0, 400, 100}, {132, 0, 268, 100}}, // width 136, moved right by (400 - 136) / 2
        {{5, 5, 600, 600}, {5, 5, 258, 190}},   // larger box: the image's own size
    };
    for (const auto &f : fits) {
        // FitImageRect changes its argument in place, so rc is reset from f.in before the second
        // call.
        Rect rc = f.in;
        control->FitImageRect(rc, false);
        EXPECT_EQ(rc, f.out);
        rc = f.in;
        control->FitImageRect(rc, true);
        EXPECT_EQ(rc, f.in) << "stretched: unchanged";
    }
}

// Adds a left-aligned line of text whose last character can be given a coloured box.
class HighlightTest : public ControlTest
{
protected:
    static inline const QColor kBox{68, 172, 83};

    CPicControlStatic *windLine(const QString &text)
    {
        const Rect rect{59, 160, 246, 175};
        auto *control = new CPicControlStatic(QStringLiteral("WindAndQuaL"), CPicControlStatic::kStyleText,
                                              rect, &parent, 3007);
        control->SetTextFont(12, 400, QStringLiteral("宋体"));
        control->m_nAlign = 0;
        // Grey 109 and the box's red of 68 both lie below the 140 that counts as light, so
        // ordinary text or bare box cannot pass for the white character.
        control->m_nTextR = control->m_nTextG = control->m_nTextB = 109;
        control->SetupControl(skin.file(QStringLiteral("res/image/face/默认/bk.png")), false,
                              QStringLiteral("&"), 5, 1.0F, true, rect);
        // Replaces the "&" given at setup, so the ranges set later refer to this text.
        control->SetText(text);
        return control;
    }
};

TEST_F(HighlightTest, BoxStandsBehindTheLastCharacter)
{
    const QString text = QStringLiteral("北风3-4级  空气质量:良");
    CPicControlStatic *control = windLine(text);
    const int n = int(text.size());
    // The range is half open: with 14 characters, 13 to 14 covers the last one.
    control->SetHighlightRange(n - 1, n);
    control->SetHighlightTextColor(n - 1, n, 255, 255, 255);
    const QImage picture = draw(control);

    // Read after draw(), because drawing narrows the band: 15 rows with a 12 font become 1 to 14,
    // and a band read earlier would put the checks on the wrong rows.
    const Rect band = control->textRect();
    const LogFont font = CreateLogFont(12, 400, QStringLiteral("宋体"));
    // The control's left edge, the band's offset and a 6 pixel inset, then the width of the text
    // before the last character. The box starts 2 pixels left of this and ends 2 past the
    // character, hence the + 4 below.
    const int x2 = 59 + band.left + 6 + TextWidth(font, text.left(n - 1));
    const int boxWidth = TextWidth(font, text.right(1)) + 4;
    // The box's top-left corner lies above the glyph; its left edge is where it begins.
    EXPECT_TRUE(Near(Pixel(picture, x2 - 2, 160 + band.top - 1), kBox)) << x2;
    EXPECT_FALSE(Near(Pixel(picture, x2 - 4, 160 + band.top - 1), kBox));
    EXPECT_TRUE(Near(Pixel(picture, x2 - 2 + boxWidth - 1, 160 + band.top - 1), kBox));
    // Light text inside the box: far brighter than the box's red channel.
    int light = 0;
    for (int y = 160 + band.top; y < 160 + band.bottom; ++y)
        for (int x = x2 - 2; x < x2 - 2 + boxWidth; ++x)
            light += Pixel(picture, x, y).red() > 140;
    EXPECT_GT(light, 3);
}

TEST_F(HighlightTest, NoBoxForEmptyRangeOrCentredLine)
{
    const QString text = QStringLiteral("微风  空气质量:良");
    const int n = int(text.size());
    // The control's full width, with 10 rows above it and 9 below, so a box drawn outside the band
    // is found too.
    const QRect line(59, 150, 187, 35);

    CPicControlStatic *off = windLine(text);
    // Sets a real range first, so that the empty one has something to switch off.
    off->SetHighlightRange(n - 1, n);
    off->SetHighlightRange(0, 0);
    EXPECT_EQ(CountNear(draw(off), line, kBox, 10), 0);

    CPicControlStatic *centred = windLine(text);
    // The range is valid here; centring alone must keep the box away.
    centred->m_nAlign = 1;
    centred->SetHighlightRange(n - 1, n);
    EXPECT_EQ(CountNear(draw(centred), line, kBox, 10), 0);

    CPicControlStatic *invalid = windLine(text);
    invalid->SetHighlightRange(n - 1, n);
    invalid->SetHighlightRange(5, 2); // ignored: keeps the last character
    // A reversed range differs from the empty 0 to 0: it leaves the earlier range standing instead
    // of clearing it.
    EXPECT_EQ(invalid->highlightStart(), n - 1);
    EXPECT_GT(CountNear(draw(invalid), line, kBox, 10), 20);
}

TEST_F(ControlTest, ShadowedTextCentredOrFromTheBandsLeft)
{
    const Rect rect{40, 9, 190, 38};
    const auto yearMonth = [&](const QString &text) {
        auto *control =
            new CPicControlStatic(QStringLiteral("YM"), CPicControlStatic::kStyleText, rect, &parent, 3000);
        control->SetTextFont(25, 700, QStringLiteral("黑体"));
        // The wind line starts at the left with this same value; with the shadow on, a line that
        // fits is centred all the same.
        control->m_nAlign = 0;
        control->m_bShadow = true;
        control->SetupControl(skin.file(QStringLiteral("res/image/face/默认/bk.png")), false, text, 4, 1.0F,
                              true, rect);
        return control;
    };
    // Four columns by 29 rows, 116 pixels. At tolerance 0 a single pixel touched by text or shadow
    // lowers the count, so equality means untouched and less means the line begins here.
    const QRect leftColumns(40, 9, 4, 29);
    // A short line is centred: the band's first columns stay background.
    EXPECT_EQ(
        CountNear(draw(yearMonth(QStringLiteral("2026年 1月"))), leftColumns, SolidSkin::kBackground, 0),
        leftColumns.width() * leftColumns.height());
    // A line wider than the band starts at its left edge.
    const QImage wide = draw(yearMonth(QStringLiteral("2026年 12月 2026年 12月")));
    EXPECT_LT(CountNear(wide, leftColumns, SolidSkin::kBackground, 0),
              leftColumns.width() * leftColumns.height());
}

} // namespace
