#include "skinelement.h"

#include "core/messagebox.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QMouseEvent>

namespace {

const QColor kShadowColour(8, 1, 3, 190);
const QColor kHighlightBox(68, 172, 83, 254);
const QColor kHighlightText(255, 255, 255, 254);

// Copies the pixels of source (from its origin) into target at `at`, replacing what was there.
void CopyPixels(const QImage &source, QImage &target, QPoint at, QSize size)
{
    const QRect area = QRect(at, size).intersected(target.rect()).intersected(source.rect().translated(at));
    if (area.isEmpty())
        return;
    const auto bytes = std::size_t(area.width()) * 4;
    for (int y = area.top(); y <= area.bottom(); ++y)
        std::memcpy(target.scanLine(y) + std::size_t(area.left()) * 4,
                    source.constScanLine(y - at.y()) + std::size_t(area.left() - at.x()) * 4, bytes);
}

} // namespace

bool CheckImageExists(const QString &path)
{
    if (QFileInfo::exists(path))
        return true;
    ShowMessageBox(QString::fromUtf16(kImageMissingText));
    return false;
}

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
    if (!faceImage(Face::Normal))
        faceImage(Face::Normal) = m_overlay;
    return true;
}

bool SkinElement::setFaceImage(Face face, const QString &path)
{
    if (!CheckImageExists(path))
        return false;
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

void SkinElement::setHighlightRange(int start, int end)
{
    if (start >= 0 && start <= end) {
        m_highlightStart = start;
        m_highlightEnd = end;
    }
    m_highlightOn = true;
}

bool SkinElement::setFace(Face face)
{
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
        QPainter painter(&buffer);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const qreal imageRatio = m_background->devicePixelRatio();
        const Rect &p = m_placement;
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
            const int cx = TextWidth(font, m_text);
            const int x = r.right - cx - r.left > 0 ? r.left + (r.right - cx - r.left) / 2 : r.left;
            const QColor textColour(m_textColour.red(), m_textColour.green(), m_textColour.blue(), 254);

            if (m_shadow) {
                // The shadow is drawn into a band-sized picture of its own, so it is cut at the
                // band's right edge; the text itself is centred by measurement.
                QImage shadow = NewPicture(std::max(r.right - x, 0), r.height(), ratio);
                if (!shadow.isNull()) {
                    QPainter shadowPainter(&shadow);
                    SetTextAntialias(shadowPainter, true);
                    shadowPainter.translate(1, 1);
                    DrawTextAt(shadowPainter, QPointF(0.4, 1.0), m_text, font, kShadowColour);
                }
                SetTextAntialias(painter, true);
                painter.drawImage(QPoint(x, r.top), shadow);
                QColor opaque = m_textColour;
                opaque.setAlpha(255);
                DrawTextAt(painter, QPointF(x, r.top), m_text, font, opaque);
            } else if (m_highlightOn && m_alignment == Qt::AlignLeft && m_highlightEnd != m_highlightStart) {
                const int bandH = r.height();
                const int s = std::min<int>(m_highlightStart, int(m_text.size()));
                const int e = std::min<int>(m_highlightEnd, int(m_text.size()));
                const QString before = m_text.left(s);
                const QString inside = m_text.mid(s, e - s);
                const QString after = m_text.mid(e);
                const int cx1 = TextWidth(font, before);
                DrawTextInRect(painter, QRectF(r.left, r.top, cx1 + 10, bandH), before, font, textColour,
                               m_alignment);
                const int x2 = r.left + 6 + cx1;
                const int cx2 = TextWidth(font, inside);
                painter.fillRect(QRect(x2 - 2, r.top - 2, cx2 + 4, bandH + 4), kHighlightBox);
                DrawTextInRect(painter, QRectF(x2 - 2, r.top, cx2 + 4, bandH), inside, font, kHighlightText,
                               m_alignment);
                DrawTextInRect(painter, QRectF(x2 + cx2 + 2, r.top, 0, bandH), after, font, kHighlightText,
                               m_alignment);
            } else if (!m_accent.isEmpty()) {
                drawAccentedText(painter, r, textColour);
            } else {
                if (font.height > 50 && font.weight == 700)
                    SetTextAntialias(painter, true);
                DrawTextInRect(painter, QRectF(r.toQRect()), m_text, font, textColour, m_alignment);
            }
            if (!m_badge.isEmpty())
                drawBadge(painter, r);
        }
    }
    CopyPixels(buffer, *target, QPoint(device(dest.left), device(dest.top)),
               QSize(device(dest.width()), device(dest.height())));
}

void SkinElement::drawAccentedText(QPainter &painter, const Rect &band, QColor textColour)
{
    const SkinFont &font = *m_font;
    const int textWidth = TextWidth(font, m_text);
    const int gap = font.height / 2; // narrower than two spaces: 农历  十一月廿二 and 冬至 fit the line
    // The accent gives way to the line: cut with an ellipsis, or left out when not even that fits.
    const QString accent = QFontMetrics(font.font).elidedText(m_accent, Qt::ElideRight,
                                                              std::max(band.width() - textWidth - gap, 0));
    const bool shown = !accent.isEmpty() && accent != QStringLiteral("…");
    const int width = textWidth + (shown ? gap + TextWidth(font, accent) : 0);
    const int left =
        m_alignment & Qt::AlignHCenter ? band.left + std::max(band.width() - width, 0) / 2 : band.left;
    DrawTextAt(painter, QPointF(left, band.top), m_text, font, textColour);
    if (shown) {
        const QColor colour(m_accentColour.red(), m_accentColour.green(), m_accentColour.blue(), 254);
        DrawTextAt(painter, QPointF(left + textWidth + gap, band.top), accent, font, colour);
    }
}

void SkinElement::drawBadge(QPainter &painter, const Rect &band)
{
    // Beside the top of the figures, as wall calendars print it; inside the element.
    static const SkinFont kBadgeFont = MakeSkinFont(12, 700, QStringLiteral("黑体"));
    constexpr int kSide = 15;
    const SkinFont &font = *m_font;
    const QFontMetrics metrics(font.font);
    const int textLeft = m_alignment & Qt::AlignHCenter
                             ? band.left + std::max(band.width() - TextWidth(font, m_text), 0) / 2
                             : band.left;
    const int left = std::min(textLeft + TextWidth(font, m_text) + 1, width() - kSide);
    const int top = std::max(band.top + metrics.ascent() - metrics.capHeight(), 0);
    DrawBadge(painter, QRectF(left, top, kSide, kSide), m_badge, kBadgeFont, m_badgeFill);
}

void SkinElement::paintEvent(QPaintEvent *) {}

void SkinElement::onMouseOver()
{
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
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}
