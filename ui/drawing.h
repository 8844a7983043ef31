#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>

#include <optional>

// The drawing operations the widget's look is built from, over Qt's raster engine. Every picture is
// premultiplied ARGB, so per-pixel alpha survives every copy.

inline constexpr QImage::Format kPictureFormat = QImage::Format_ARGB32_Premultiplied;

// A rectangle as left, top, right and bottom (right and bottom exclusive), the form the layout's
// integer arithmetic is written in.
struct Rect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    QRect toQRect() const { return {left, top, width(), height()}; }
    static Rect FromQRect(const QRect &r)
    {
        return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }
    friend bool operator==(const Rect &, const Rect &) = default;
};

// Decodes a PNG or GIF file (the first frame) at its own size with its alpha; a null image when the
// file cannot be decoded.
QImage LoadImageFile(const QString &path);

// A new picture of width x height (logical pixels) with image scaled into it by a high-quality
// filter, at the given device pixel ratio (2: twice the pixels each way, for a HiDPI screen).
QImage ScaleImage(const QImage &image, int width, int height, qreal ratio = 1);

// The picture to read for path at a device pixel ratio: above 1, its "@2x" sibling (bk@2x.png for
// bk.png) when the skin has one; else path itself.
QString HighResolutionVariant(const QString &path, qreal ratio);

// ScaleImage(LoadImageFile(HighResolutionVariant(path, ratio)), width, height, ratio), remembered for
// the next call with the same file (unchanged since) and size: the window and each of its elements
// draw parts of the same skin background, which is then decoded and scaled once and shared (QImage
// copies share their pixels). A picture already of the size asked is not scaled.
QImage LoadScaledImage(const QString &path, int width, int height, qreal ratio = 1);

// A new, fully transparent picture of width x height logical pixels at the given device pixel ratio.
QImage NewPicture(int width, int height, qreal ratio = 1);

// A length in logical pixels as device pixels at ratio.
inline int DevicePixels(int logical, qreal ratio)
{
    return qRound(logical * ratio);
}

// A font as the layout names it: a height in pixels of the whole character cell (ascent plus descent,
// as a Windows font of that height has), a weight (400 normal, 700 bold) and a family, which
// fontconfig substitutes when it is not installed.
struct SkinFont
{
    QFont font;
    int height = 0;
    int weight = 0;
};
SkinFont MakeSkinFont(int height, int weight, const QString &family);

// Registers installed families for the Chinese family names the layout uses. Needs the GUI
// application object; call once at start-up.
void RegisterFontSubstitutes();

// Width of text in font, in pixels.
int TextWidth(const SkinFont &font, const QString &text);

// font at another cell height (in pixels), of the same family and weight.
SkinFont ResizedFont(const SkinFont &font, int height);

// The font, from font down to a cell of minimumHeight pixels, in which text's advance is at most
// width: font itself when the text fits it, else the largest smaller one that fits; none when even
// the smallest does not.
std::optional<SkinFont> FontToFit(const SkinFont &font, const QString &text, int width, int minimumHeight);

// A festival's name as calendars shorten it where room is short: without the 节 that ends it, when
// two characters or more remain ("中秋节" gives "中秋", "春节" stays); other names as they are.
QString ShortFestivalName(const QString &name);

// Draws text from a top-left point, on one line, without clipping.
void DrawTextAt(QPainter &painter, QPointF topLeft, const QString &text, const SkinFont &font, QColor colour);

// Draws text inside a layout rectangle (top aligned, wrapped at spaces and clipped to the rectangle)
// with the given horizontal alignment. A rectangle of width 0 is unbounded: one line from its left.
void DrawTextInRect(QPainter &painter, const QRectF &layout, const QString &text, const SkinFont &font,
                    QColor colour, Qt::Alignment horizontal);

// The badges of a statutory holiday and a make-up working day, in the colours calendars print them.
inline const QColor kRestBadgeColour(0xd9, 0x30, 0x25);
inline const QColor kWorkBadgeColour(0x40, 0x40, 0x40);

// A small label: text centred in white on a rounded box of fill (the 休 and 班 of a day).
void DrawBadge(QPainter &painter, const QRectF &box, const QString &text, const SkinFont &font, QColor fill);

// The relative luminance of a colour as WCAG 2 defines it, 0 (black) to 1 (white); alpha is ignored.
double RelativeLuminance(QColor colour);
// The contrast ratio of two colours, 1 to 21 (WCAG 2): 4.5 is the least for text to be read easily,
// 3 for large or secondary text.
double ContrastRatio(QColor a, QColor b);
// colour moved towards black (or, on a dark background, towards white) until it has at least ratio
// to background, keeping its hue; colour itself when it has that already.
QColor WithContrast(QColor colour, QColor background, double ratio);
// The colour a painter leaves when it draws ink at opacity (0 to 1) over background.
QColor Blend(QColor ink, QColor background, double opacity);

// Sets or clears anti-aliased text on painter.
void SetTextAntialias(QPainter &painter, bool on);
