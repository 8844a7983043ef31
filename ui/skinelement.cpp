/*
 * Composes a piece of the skin into a picture the caller passes to draw(); the widget itself
 * paints nothing and serves for position, state and mouse input. draw() copies what lies under the
 * piece, adds its cut of the window's background, the overlay image and the text, and writes the
 * result back. The text goes through fitted(), which keeps what FitLine() found for the last
 * width, text and accent. Hovering swaps the overlay between face images and emits
 * recomposeRequested() to ask for a new picture. setUp() has to succeed first: without a
 * background draw() returns at once.
 */
#include "skinelement.h"

#include "core/messagebox.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QMouseEvent>

namespace {

const QColor kShadowColour(8, 1, 3, 190);
// Dark enough for its small white word to be read: 7.7:1.
const QColor kHighlightBox(22, 96, 40, 254);
const QColor kHighlightText(255, 255, 255, 254);

// Copies the pixels of source (from its origin) into target at `at`, replacing what was there.
void CopyPixels(const QImage &source, QImage &target, QPoint at, QSize size)
{
    // Clipped to both pictures, in target coordinates, so the raw copy below stays inside their
    // rows. At x = -5 the area starts at 0 and reading starts at source column 5. Both pictures
    // must have 4 bytes per pixel.
    const QRect area = QRect(at, size).intersected(target.rect()).intersected(source.rect().translated(at));
    if (area.isEmpty())
        return;
    const auto bytes = std::size_t(area.width()) * 4;
    for (int y = area.top(); y <= area.bottom(); ++y)
        std::memcpy(target.scanLine(y) + std::size_t(area.left()) * 4,
                    source.constScanLine(y - at.y()) + std::size_t(area.left() - at.x()) * 4, bytes);
}

// The lunar line's label, which a calendar leaves out first where the date is long.
constexpr auto kLunarLabel = u"农历";

// "农历 八月" becomes "八月". A text that is nothing but the label is returned whole, so the line does
// not turn empty.
QString WithoutLabel(const QString &text)
{
    const QString label = QString::fromUtf16(kLunarLabel);
    if (!text.startsWith(label))
        return text;
    const QString rest = text.mid(label.size()).trimmed();
    return rest.isEmpty() ? text : rest;
}

int Gap(const SkinFont &font)
{
    return font.height / 2; // narrower than two spaces
}

} // namespace

int FittedLine::width() const
{
    const int textWidth = TextWidth(font, text);
    return accent.isEmpty() ? textWidth : textWidth + gap + TextWidth(font, accent);
}

// Gives things up in a fixed order until the line fits: the label, the accent's long name, font
// height pixel by pixel, the accent, and at last the end of the text. The first form that fits is
// returned, so a line with room enough stays as it is.
FittedLine FitLine(const SkinFont &font, const QString &text, const QString &accent, int width)
{
    const auto line = [](const SkinFont &f, const QString &t, const QString &a) {
        return FittedLine{t, a, f, Gap(f)};
    };
    // Shorter and shorter forms, each kept only when it differs from the one before.
    std::vector<std::pair<QString, QString>> forms{{text, accent}};
    const auto add = [&forms](const QString &t, const QString &a) {
        if (forms.back() != std::pair(t, a))
            forms.emplace_back(t, a);
    };
    add(WithoutLabel(text), accent);
    add(WithoutLabel(text), ShortFestivalName(accent));
    for (const auto &[t, a] : forms) {
        if (FittedLine fitted = line(font, t, a); fitted.width() <= width)
            return fitted;
    }
    const auto &[shortText, shortAccent] = forms.back();
    // Three quarters of the height but not below 10, and never above the font's own: 20 gives 15,
    // 12 gives 10 instead of 9, and 8 stays 8, where the loop below does not run at all.
    const int smallest = std::min(font.height, std::max(10, font.height * 3 / 4));
    for (int height = font.height - 1; height >= smallest; --height) {
        if (FittedLine fitted = line(ResizedFont(font, height), shortText, shortAccent);
            fitted.width() <= width)
            return fitted;
    }
    // Even the smallest font is too wide: the accent gives way, then the text is cut.
    FittedLine fitted = line(ResizedFont(font, smallest), shortText, QString());
    const QFontMetrics metrics(fitted.font.font);
    const int textWidth = TextWidth(fitted.font, shortText);
    // The accent gets what the text leaves: with a width of 100, text of 70 and a gap of 7 that is
    // 23 pixels. A cut that leaves the bare ellipsis is dropped.
    if (!shortAccent.isEmpty() && textWidth + fitted.gap < width) {
        const QString cut = metrics.elidedText(shortAccent, Qt::ElideRight, width - textWidth - fitted.gap);
        if (!cut.isEmpty() && cut != QStringLiteral("…"))
            fitted.accent = cut;
    }
    // Text that fits comes back from elidedText() unchanged. The width can be negative, since
    // draw() takes its margins off a band that may be very narrow.
    if (fitted.accent.isEmpty())
        fitted.text = metrics.elidedText(shortText, Qt::ElideRight, std::max(width, 0));
    return fitted;
}

bool CheckImageExists(const QString &path)
{
    if (QFileInfo::exists(path))
        return true;
    ShowMessageBox(QString::fromUtf16(kImageMissingText));
    return false;
}

// m_placement is in the window's coordinates and m_textRect in the element's own, from 0, 0.
// Buttons track the mouse so that hovering is noticed without a pressed button; other kinds let
// mouse events through to what lies behind them.
SkinElement::SkinElement(const QString &name, ElementKind kind, const Rect &rect, QWidget *parent)
    : QWidget(parent), m_placement(rect), m_textRect{0, 0, rect.width(), rect.height()}
{
    setObjectName(name);
    setGeometry(rect.toQRect());
    hide();
    if (kind == ElementKind::Button)
        setMouseTracking(true);
    else
        setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool SkinElement::setUp(const QString &backgroundPath, const QString &text)
{
    if (!QFileInfo::exists(backgroundPath)) {
        ShowMessageBox(QString::fromUtf16(kImageMissingText));
        ShowMessageBox(backgroundPath);
        return false;
    }
    const QWidget *window = parentWidget();
    // This is the whole window's picture, scaled to the parent's size and pixel ratio at this
    // moment; draw() cuts the element's part out of it. Without a parent the file keeps its own
    // size.
    QImage image = window ? LoadScaledImage(backgroundPath, window->width(), window->height(),
                                            window->devicePixelRatioF())
                          : LoadImageFile(backgroundPath);
    m_background = std::make_shared<const QImage>(std::move(image));
    m_text = text;
    return true;
}

bool SkinElement::setOverlayImage(const QString &path)
{
    if (!CheckImageExists(path))
        return false;
    m_overlay = std::make_shared<const QImage>(LoadImageFile(path));
    m_overlayPath = path;
    // The first overlay doubles as the normal face, which gives setFace() something to return to
    // after a hover.
    if (!faceImage(Face::Normal))
        faceImage(Face::Normal) = m_overlay;
    return true;
}

bool SkinElement::setFaceImage(Face face, const QString &path)
{
    if (!CheckImageExists(path))
        return false;
    // The first image set for a face stays. After setOverlayImage() the normal face is taken, so
    // the order of the two calls decides which picture it gets.
    if (!faceImage(face))
        faceImage(face) = std::make_shared<const QImage>(LoadImageFile(path));
    return true;
}

void SkinElement::setText(const QString &text)
{
    m_text = text;
    update();
}

void SkinElement::setAccent(const QString &text, QColor colour)
{
    m_accent = text;
    m_accentColour = colour;
    update();
}

void SkinElement::setBadge(const QString &text, QColor fill)
{
    m_badge = text;
    m_badgeFill = fill;
    update();
}

void SkinElement::setMark(QColor colour)
{
    m_mark = colour;
    update();
}

void SkinElement::setHighlightRange(int start, int end)
{
    // A start below 0 or beyond end leaves the former range in place, while highlighting is
    // switched on all the same. With start equal to end draw() shows no box.
    if (start >= 0 && start <= end) {
        m_highlightStart = start;
        m_highlightEnd = end;
    }
    m_highlightOn = true;
}

bool SkinElement::setFace(Face face)
{
    // Has to be read before m_overlay changes. The null test matters: a missing overlay and a
    // missing hover image would compare equal and pass for a hover.
    const bool wasHover = m_overlay && m_overlay == faceImage(Face::Hover);
    if (const ImagePtr &image = faceImage(face)) {
        if (image == m_overlay)
            return false;
        m_overlay = image;
    }
    m_face = face;
    if (!wasHover) {
        update();
        setEnabled(face != Face::Disabled);
    }
    return true;
}

void SkinElement::draw(QImage *target, const Rect &dest)
{
    if (!target || !m_background)
        return;
    const int w = width();
    const int h = height();
    // The target may have more pixels than logical units (a HiDPI picture): the buffer has as many.
    const qreal ratio = target->devicePixelRatio();
    const auto device = [ratio](int logical) { return DevicePixels(logical, ratio); };
    // Start from what lies under the element.
    QImage buffer = target->copy(device(dest.left), device(dest.top), device(w), device(h));
    buffer.setDevicePixelRatio(ratio);
    {
        // The enclosing block ends the painter before the finished buffer is copied into the
        // target.
        QPainter painter(&buffer);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const qreal imageRatio = m_background->devicePixelRatio();
        const Rect &p = m_placement;
        // The placement is in logical units and the source rectangle in the image's pixels: at a
        // ratio of 1.5, a left of 100 reads from column 150.
        painter.drawImage(
            QRectF(0, 0, p.width(), p.height()), *m_background,
            QRectF(p.left * imageRatio, p.top * imageRatio, p.width() * imageRatio, p.height() * imageRatio));
        if (m_overlay)
            painter.drawImage(QRect(0, 0, w, h), *m_overlay);

        if (!m_text.isEmpty() && m_font) {
            const SkinFont &font = *m_font;
            // Narrow the text band to the font's height, once.
            if (m_textRect.height() > font.height) {
                m_textRect.top += (m_textRect.height() - font.height) / 2;
                m_textRect.bottom -= ((m_textRect.bottom - m_textRect.top) - font.height) / 2;
            }
            const Rect r = m_textRect;
            const QColor textColour(m_textColour.red(), m_textColour.green(), m_textColour.blue(), 254);
            const bool highlight =
                m_highlightOn && m_alignment == Qt::AlignLeft && m_highlightEnd != m_highlightStart;
            // The box around the highlighted word takes 8 pixels more than the text; a glyph's ink
            // may stand a pixel beyond its advance.
            constexpr int kBoxExtra = 8;
            constexpr int kInkMargin = 2;
            const FittedLine &line = fitted(r.width() - kInkMargin - (highlight ? kBoxExtra : 0), m_accent);
            // A smaller font keeps the line's middle where it was.
            const int top = r.top + (font.height - line.font.height) / 2;
            // The shadowed line (the year and month) is centred by measurement, whatever its alignment.
            const int x = m_alignment & Qt::AlignHCenter || m_shadow
                              ? r.left + std::max(r.width() - line.width(), 0) / 2
                              : r.left;

            if (m_shadow) {
                // The shadow is drawn into a band-sized picture of its own, so it is cut at the
                // band's right edge; the text itself is centred by measurement.
                QImage shadow = NewPicture(std::max(r.right - x, 0), r.height(), ratio);
                if (!shadow.isNull()) {
                    QPainter shadowPainter(&shadow);
                    SetTextAntialias(shadowPainter, true);
                    // Together with the offsets in the next call, the shadow lies 1.4 units right
                    // of the text and 2 below it.
                    shadowPainter.translate(1, 1);
                    DrawTextAt(shadowPainter, QPointF(0.4, 1.0 + top - r.top), line.text, line.font,
                               kShadowColour);
                }
                SetTextAntialias(painter, true);
                painter.drawImage(QPoint(x, r.top), shadow);
                QColor opaque = m_textColour;
                opaque.setAlpha(255);
                DrawTextAt(painter, QPointF(x, top), line.text, line.font, opaque);
            } else if (highlight && line.text == m_text) {
                // Reached only with the text uncut, because the highlight's offsets count
                // characters of m_text and would mark the wrong ones in a shortened line.
                const SkinFont &lineFont = line.font;
                const int bandH = r.height();
                const int s = std::min<int>(m_highlightStart, int(m_text.size()));
                const int e = std::min<int>(m_highlightEnd, int(m_text.size()));
                const QString before = m_text.left(s);
                const QString inside = m_text.mid(s, e - s);
                const QString after = m_text.mid(e);
                const int cx1 = TextWidth(lineFont, before);
                DrawTextAt(painter, QPointF(r.left, top), before, lineFont, textColour);
                // With 30 pixels before the word and 12 for the word itself, at left 0, the word
                // starts at 36, its box spans 34 to 50 and the rest starts at 50. The added 6 and
                // 2 make up kBoxExtra; change them together.
                const int x2 = r.left + 6 + cx1;
                const int cx2 = TextWidth(lineFont, inside);
                painter.fillRect(QRect(x2 - 2, r.top - 2, cx2 + 4, bandH + 4), kHighlightBox);
                DrawTextAt(painter, QPointF(x2, top), inside, lineFont, kHighlightText);
                DrawTextAt(painter, QPointF(x2 + cx2 + 2, top), after, lineFont, kHighlightText);
            } else {
                if (line.font.height > 50 && line.font.weight == 700)
                    SetTextAntialias(painter, true);
                DrawTextAt(painter, QPointF(x, top), line.text, line.font, textColour);
                if (!line.accent.isEmpty()) {
                    const QColor colour(m_accentColour.red(), m_accentColour.green(), m_accentColour.blue(),
                                        254);
                    DrawTextAt(painter, QPointF(x + TextWidth(line.font, line.text) + line.gap, top),
                               line.accent, line.font, colour);
                }
            }
            // Badge and mark are placed by the text's font and width, so an element without text
            // or font shows neither.
            if (!m_badge.isEmpty())
                drawBadge(painter, r);
            if (m_mark.isValid()) {
                // Below the badge, centred under it: clear of it whether the day has one or not.
                constexpr qreal kDiameter = 7;
                // The box serves as an anchor even when no badge is drawn. If it ends at 19, the
                // dot spans 22 to 29.
                const QRectF badge = badgeBox(r);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(Qt::NoPen);
                painter.setBrush(m_mark);
                painter.drawEllipse(QPointF(badge.center().x(), badge.bottom() + 3 + kDiameter / 2),
                                    kDiameter / 2, kDiameter / 2);
            }
        }
    }
    CopyPixels(buffer, *target, QPoint(device(dest.left), device(dest.top)),
               QSize(device(dest.width()), device(dest.height())));
}

// Measuring and shrinking fonts is repeated only when an input differs from the last call or no
// font is set. The reference points to m_fitted, which the next refit overwrites, so it should not
// be kept.
const FittedLine &SkinElement::fitted(int width, const QString &accent)
{
    if (width != m_fittedWidth || m_text != m_fittedText || accent != m_fittedAccent || !m_font) {
        m_fitted = m_font ? FitLine(*m_font, m_text, accent, width) : FittedLine{m_text, accent, {}, 0};
        m_fittedText = m_text;
        m_fittedAccent = accent;
        m_fittedWidth = width;
    }
    return m_fitted;
}

QRectF SkinElement::badgeBox(const Rect &band) const
{
    // Beside the top of the figures, as wall calendars print it; inside the element.
    constexpr int kSide = 15;
    const SkinFont &font = *m_font;
    const QFontMetrics metrics(font.font);
    const int textLeft = m_alignment & Qt::AlignHCenter
                             ? band.left + std::max(band.width() - TextWidth(font, m_text), 0) / 2
                             : band.left;
    // Held inside the element: with text from 20 to 50 in a width of 60, the badge would start at
    // 51 and is moved to 45, overlapping the text's end.
    const int left = std::min(textLeft + TextWidth(font, m_text) + 1, width() - kSide);
    // Ascent minus cap height is the blank space above the figures, so the badge lines up with
    // their tops.
    const int top = std::max(band.top + metrics.ascent() - metrics.capHeight(), 0);
    return {qreal(left), qreal(top), kSide, kSide};
}

void SkinElement::drawBadge(QPainter &painter, const Rect &band)
{
    // Made when the first badge is drawn and shared from then on; at namespace scope it would be
    // built before the QGuiApplication that fonts need.
    static const SkinFont kBadgeFont = MakeSkinFont(12, 700, QStringLiteral("黑体"));
    DrawBadge(painter, badgeBox(band), m_badge, kBadgeFont, m_badgeFill);
}

void SkinElement::paintEvent(QPaintEvent *) {}

void SkinElement::onMouseOver()
{
    // Enter and move events both lead here; the flag lets one of them act for each stay of the
    // mouse, until leaveEvent() clears it.
    if (m_tracking)
        return;
    m_tracking = true;
    if (const ImagePtr &hover = faceImage(Face::Hover)) {
        if (m_overlay != hover) {
            m_overlay = hover;
            m_face = Face::Hover;
            update();
            setEnabled(true);
        }
        emit recomposeRequested();
    }
}

void SkinElement::mouseMoveEvent(QMouseEvent *event)
{
    onMouseOver();
    QWidget::mouseMoveEvent(event);
}

void SkinElement::enterEvent(QEnterEvent *event)
{
    onMouseOver();
    QWidget::enterEvent(event);
}

void SkinElement::leaveEvent(QEvent *event)
{
    m_tracking = false;
    if (faceImage(Face::Hover)) {
        // setFace() skips its own update when it leaves the hover face, so the signal below is
        // what gets the element drawn again.
        setFace(Face::Normal);
        emit recomposeRequested();
    }
    event->accept();
}

void SkinElement::mousePressEvent(QMouseEvent *event)
{
    event->accept(); // a button's press is its own: it does not drag the window
}

void SkinElement::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that took the press, even with the mouse elsewhere by
    // then. The position test lets the user cancel a click by sliding off the button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}
