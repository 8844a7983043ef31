/*
 * Loads and scales skin images, sizes fonts by cell height, paints text and badges, and computes
 * colours that stay readable. For an image, LoadScaledImage picks the file by pixel ratio, decodes
 * it, scales it to device pixels and keeps the result in one mutex-guarded slot, the only state
 * held here. MakeSkinFont resolves a family through Qt's substitution table, so
 * RegisterFontSubstitutes has to run first for its entries to count; FontToFit then tries smaller
 * cells through ResizedFont. WithContrast steps a colour with Blend and measures each step with
 * ContrastRatio.
 */
#include "drawing.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <mutex>

QImage LoadImageFile(const QString &path)
{
    QImageReader reader(path);
    const QImage image = reader.read(); // the first frame of a GIF
    return image.isNull() ? QImage() : image.convertToFormat(kPictureFormat);
}

QImage ScaleImage(const QImage &image, int width, int height, qreal ratio)
{
    // A null image still yields a transparent picture of the asked size, so callers can draw the
    // result unchecked; negative sizes count as 0.
    if (image.isNull() || width <= 0 || height <= 0)
        return NewPicture(std::max(width, 0), std::max(height, 0), ratio);
    QImage scaled = image
                        .scaled(DevicePixels(width, ratio), DevicePixels(height, ratio),
                                Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(kPictureFormat);
    // The pixels are already device pixels; the ratio makes a painter lay them out as width x
    // height logical units.
    scaled.setDevicePixelRatio(ratio);
    return scaled;
}

QString HighResolutionVariant(const QString &path, qreal ratio)
{
    if (ratio <= 1)
        return path;
    const qsizetype dot = path.lastIndexOf(u'.');
    const qsizetype slash = path.lastIndexOf(u'/');
    // Covers a path with no dot, a dot in a folder name ("a.d/bk": dot 1, slash 3) and a name that
    // starts with its only dot, none of which has a suffix to put "@2x" before.
    if (dot <= slash + 1)
        return path;
    const QString variant = path.left(dot) + QStringLiteral("@2x") + path.mid(dot);
    return QFileInfo::exists(variant) ? variant : path;
}

QImage LoadScaledImage(const QString &named, int width, int height, qreal ratio)
{
    const QString path = HighResolutionVariant(named, ratio);
    struct Remembered
    {
        QString path;
        QDateTime modified;
        qint64 size = -1;
        int width = 0, height = 0;
        qreal ratio = 0;
        QImage image;
    };
    // Held through decoding and scaling too, so a second thread asking for the same picture waits
    // for it instead of decoding it again.
    static std::mutex mutex;
    static Remembered last;
    const QFileInfo file(path);
    const std::lock_guard lock(mutex);
    // The initial size of -1 matches no file, so the first call loads. There is one slot:
    // alternating between two files or sizes decodes each time.
    if (last.path != path || last.modified != file.lastModified() || last.size != file.size() ||
        last.width != width || last.height != height || last.ratio != ratio) {
        last = {path,
                file.lastModified(),
                file.size(),
                width,
                height,
                ratio,
                ScaleImage(LoadImageFile(path), width, height, ratio)};
    }
    return last.image;
}

QImage NewPicture(int width, int height, qreal ratio)
{
    QImage picture(DevicePixels(width, ratio), DevicePixels(height, ratio), kPictureFormat);
    picture.setDevicePixelRatio(ratio);
    // A new QImage's pixels are uninitialised, so without the fill stray memory would show
    // through.
    picture.fill(Qt::transparent);
    return picture;
}

namespace {

// The family to ask Qt for: the one named when it is installed, else its first installed substitute,
// spelt as installed. Qt does find a substitute itself, but only after asking fontconfig to rank every
// font as a fallback for the missing family, for each size and script (about a millisecond each).
QString InstalledFamily(const QString &family)
{
    const QStringList installed = QFontDatabase::families();
    for (const QString &name : QStringList{family} + QFont::substitutes(family)) {
        const auto found =
            std::find_if(installed.begin(), installed.end(), [&](const QString &installedName) {
                return installedName.compare(name, Qt::CaseInsensitive) == 0;
            });
        if (found != installed.end())
            return *found;
    }
    // Nothing matched: the name goes on unchanged and Qt's own font matching decides.
    return family;
}

} // namespace

SkinFont MakeSkinFont(int height, int weight, const QString &family)
{
    QFont font(InstalledFamily(family));
    font.setWeight(QFont::Weight(weight));
    font.setPixelSize(std::max(height, 1));
    // Qt sizes a font by its em; the layout's heights are whole cells, so shrink by the family's
    // cell-to-em ratio.
    const QFontMetricsF metrics(font);
    const qreal cell = metrics.ascent() + metrics.descent();
    // For height 20, if the cell measures 29 at em 20, the em becomes 400 / 29, rounded to 14. The
    // SkinFont keeps 20 as its height, which ResizedFont scales from.
    if (cell > 0)
        font.setPixelSize(std::max(1, int(std::lround(height * height / cell))));
    return {font, height, weight};
}

void RegisterFontSubstitutes()
{
    QFont::insertSubstitutions(QStringLiteral("宋体"),
                               {QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC")});
    QFont::insertSubstitutions(QStringLiteral("黑体"),
                               {QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC")});
    QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans")});
}

int TextWidth(const SkinFont &font, const QString &text)
{
    return QFontMetrics(font.font).horizontalAdvance(text);
}

void DrawTextAt(QPainter &painter, QPointF topLeft, const QString &text, const SkinFont &font, QColor colour)
{
    painter.setFont(font.font);
    painter.setPen(colour);
    const QFontMetricsF metrics(font.font);
    // drawText takes the baseline, so the ascent is added to make topLeft the top of the cell.
    painter.drawText(QPointF(topLeft.x(), topLeft.y() + metrics.ascent()), text);
}

void DrawTextInRect(QPainter &painter, const QRectF &layout, const QString &text, const SkinFont &font,
                    QColor colour, Qt::Alignment horizontal)
{
    painter.setFont(font.font);
    painter.setPen(colour);
    if (layout.width() <= 0) {
        DrawTextAt(painter, layout.topLeft(), text, font, colour);
        return;
    }
    painter.save();
    // Intersecting keeps a narrower clip the caller has set.
    painter.setClipRect(layout, Qt::IntersectClip);
    painter.drawText(layout, int(horizontal | Qt::AlignTop | Qt::TextWordWrap), text);
    painter.restore();
}

void DrawBadge(QPainter &painter, const QRectF &box, const QString &text, const SkinFont &font, QColor fill)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 3, 3);
    painter.setFont(font.font);
    // The box was filled with no pen; text is drawn with the pen, so it needs one again.
    painter.setPen(Qt::white);
    painter.drawText(box, int(Qt::AlignCenter), text);
    painter.restore();
}

void SetTextAntialias(QPainter &painter, bool on)
{
    painter.setRenderHint(QPainter::TextAntialiasing, on);
}

SkinFont ResizedFont(const SkinFont &font, int height)
{
    // A height of 0 or less would spoil the division below.
    if (height == font.height || font.height <= 0)
        return font;
    SkinFont resized = font;
    // The cell-to-em ratio MakeSkinFont found holds for every size of the family.
    const int em = font.font.pixelSize() > 0 ? font.font.pixelSize() : font.height;
    // A cell of 20 with em 14, resized to 10, gets em 7.
    resized.font.setPixelSize(std::max(1, int(std::lround(double(em) * height / font.height))));
    resized.height = height;
    return resized;
}

std::optional<SkinFont> FontToFit(const SkinFont &font, const QString &text, int width, int minimumHeight)
{
    // A minimum above the font's own height is lowered to it, so a font of positive height is
    // tried at least once.
    const int lowest = std::clamp(minimumHeight, 1, std::max(font.height, 1));
    for (int height = font.height; height >= lowest; --height) {
        SkinFont candidate = ResizedFont(font, height);
        if (TextWidth(candidate, text) <= width)
            return candidate;
    }
    return std::nullopt;
}

QString ShortFestivalName(const QString &name)
{
    // The count includes the 节 itself, hence 3 for two characters left.
    if (name.size() >= 3 && name.endsWith(u'节'))
        return name.chopped(1);
    return name;
}

double RelativeLuminance(QColor colour)
{
    const auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    // Converted first, as the colour may be held in another model such as HSV.
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

double ContrastRatio(QColor a, QColor b)
{
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    // Sorting by luminance makes the argument order irrelevant; 0.05 keeps the divisor above zero.
    // White on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor WithContrast(QColor colour, QColor background, double ratio)
{
    if (ContrastRatio(colour, background) >= ratio)
        return colour;
    // Towards the end of the scale that can give the ratio: black on light paper, white on dark.
    const QColor end = RelativeLuminance(background) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
    // Near luminance 0.18 black and white contrast about equally, at roughly 4.6. A higher ratio
    // may be out of reach on such a background, and the result is then plain black or white.
    QColor moved = colour;
    // Each step blends from the original colour, not the last result, so the first that passes is
    // the smallest change in hundredths.
    for (int step = 1; step <= 100; ++step) {
        moved = Blend(end, colour, step / 100.0);
        if (ContrastRatio(moved, background) >= ratio)
            break;
    }
    // Blend returns an opaque colour, so the original alpha is put back; the contrast was measured
    // without it.
    moved.setAlpha(colour.alpha());
    return moved;
}

QColor Blend(QColor ink, QColor background, double opacity)
{
    // Ink 0 over background 200 at opacity 0.25 gives 150. Opacity must stay within 0 to 1 or a
    // channel can leave 0 to 255.
    const auto mix = [opacity](int a, int b) { return int(std::lround(a * opacity + b * (1 - opacity))); };
    return QColor(mix(ink.red(), background.red()), mix(ink.green(), background.green()),
                  mix(ink.blue(), background.blue()));
}
