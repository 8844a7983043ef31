#include "PicControlStatic.h"

#include "core/messagebox.h"

#include <QFileInfo>
#include <QMouseEvent>

namespace {

// Text colours are three integers of which only the low byte counts.
QColor Colour(int r, int g, int b, int alpha)
{
    return QColor(r & 0xFF, g & 0xFF, b & 0xFF, alpha);
}

const QColor kShadowColour(8, 1, 3, 190);
const QColor kHighlightBox(68, 172, 83);

// The text area of a w x h control for a text placement and ratio.
Rect PlaceText(int w, int h, int textPlace, float ratio)
{
    switch (textPlace) {
    case 0:
        return {0, 0, int(float(w) * ratio), h};
    case 1:
        return {0, 0, w, int(float(h) * ratio)};
    case 2:
        return {int((1 - ratio) * float(w)), 0, w, h};
    case 3:
        return {0, int((1 - ratio) * float(h)), w, h};
    default:
        return {0, 0, w, h};
    }
}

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

CPicControlStatic::CPicControlStatic(const QString &name, int style, const Rect &rect, QWidget *parent,
                                     int id)
    : QWidget(parent), m_nId(id), m_nStyle(style)
{
    setObjectName(name);
    setGeometry(rect.toQRect());
    hide();
    if (style & 0x100) { // notify: a button
        setMouseTracking(true);
    } else {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

void CPicControlStatic::SetTextFont(int height, int weight, const QString &face)
{
    if (!m_pFont)
        m_pFont = CreateLogFont(height, weight, face);
}

CPicControlStatic::ImagePtr CPicControlStatic::loadMainImage(const QString &path) const
{
    QImage image = LoadImageFile(path);
    if (m_bStretch && parentWidget())
        image = ScaleImage(image, parentWidget()->width(), parentWidget()->height(),
                           parentWidget()->devicePixelRatioF());
    return std::make_shared<const QImage>(std::move(image));
}

bool CPicControlStatic::SetupControl(const QString &imagePath, bool keepAspect, const QString &text,
                                     int textPlace, float ratio, bool stretch, const Rect &placement)
{
    if (!QFileInfo::exists(imagePath)) {
        ShowMessageBox(QString::fromUtf16(kImageMissingText));
        ShowMessageBox(imagePath);
        return false;
    }
    m_strImagePath = imagePath;
    m_bStretch = stretch;
    m_pImage = loadMainImage(imagePath);
    m_rcPlacement = placement;
    m_bKeepAspect = keepAspect;

    Rect target = placement;
    if (keepAspect)
        FitImageRect(target, stretch);
    setGeometry(target.toQRect());
    m_rcClient = {0, 0, target.width(), target.height()};
    m_rcText = PlaceText(m_rcClient.width(), m_rcClient.height(), textPlace, ratio);

    if (!text.isEmpty()) {
        m_strText = text;
        if (!m_pFont)
            SetTextFont(int(float(m_rcClient.height()) * ratio), 700, QStringLiteral("宋体"));
    }
    return true;
}

bool CPicControlStatic::SetButtonImage(const QString &path)
{
    if (!CheckImageExists(path))
        return false;
    m_pOverlay = std::make_shared<const QImage>(LoadImageFile(path));
    m_strButtonImagePath = path;
    if (!m_pStateImages[StateNormal])
        m_pStateImages[StateNormal] = m_pOverlay;
    return true;
}

bool CPicControlStatic::SetStateImage(const QString &path, int state)
{
    if (!CheckImageExists(path))
        return false;
    if (state >= 0 && state < int(m_pStateImages.size()) && !m_pStateImages[std::size_t(state)])
        m_pStateImages[std::size_t(state)] = std::make_shared<const QImage>(LoadImageFile(path));
    return true;
}

bool CPicControlStatic::ChangeImage(const QString &path)
{
    if (!CheckImageExists(path) || path == m_strImagePath)
        return false;
    m_strImagePath = path;
    m_pImage = loadMainImage(path);
    Rect target = m_rcPlacement;
    if (m_bKeepAspect)
        FitImageRect(target, m_bStretch);
    setGeometry(target.toQRect());
    m_rcClient.right = m_rcClient.left + target.width();
    m_rcClient.bottom = m_rcClient.top + target.height();
    Redraw();
    return true;
}

void CPicControlStatic::SetText(const QString &text)
{
    m_strText = text;
    Redraw();
}

void CPicControlStatic::SetHighlightRange(int start, int end)
{
    if (start >= 0 && start <= end) {
        m_nHighlightStart = start;
        m_nHighlightEnd = end;
    }
    m_highlightBrush = kHighlightBox;
    m_nHiBackR = kHighlightBox.red();
    m_nHiBackG = kHighlightBox.green();
    m_nHiBackB = kHighlightBox.blue();
}

void CPicControlStatic::SetHighlightTextColor(int start, int end, int r, int g, int b)
{
    if (start >= 0 && start <= end) {
        m_nHighlightStart = start;
        m_nHighlightEnd = end;
    }
    m_nHiTextR = r;
    m_nHiTextG = g;
    m_nHiTextB = b;
}

bool CPicControlStatic::overlayIsStateImage(int state) const
{
    return state >= 0 && state < int(m_pStateImages.size()) && m_pStateImages[std::size_t(state)] &&
           m_pOverlay == m_pStateImages[std::size_t(state)];
}

bool CPicControlStatic::SetState(int state)
{
    if (state < 0 || state >= int(m_pStateImages.size()))
        return true;
    const bool wasHover = overlayIsStateImage(StateHover);
    if (const ImagePtr &image = m_pStateImages[std::size_t(state)]) {
        if (image == m_pOverlay)
            return false;
        m_pOverlay = image;
    }
    m_nState = state;
    if (!wasHover) {
        Redraw();
        setEnabled(state != StateDisabled);
    }
    return true;
}

void CPicControlStatic::Redraw()
{
    // The control's own widget shows nothing (see paintEvent); what is seen is the window's
    // composition, which the window runs after every change.
    update();
}

void CPicControlStatic::FitImageRect(Rect &rc, bool stretched) const
{
    if (stretched || !m_pImage || m_pImage->isNull())
        return;
    const float iw = float(m_pImage->width());
    const float ih = float(m_pImage->height());
    const float rw = float(rc.width());
    const float rh = float(rc.height());
    if (rh <= 0 || ih <= 0)
        return;
    if (iw / ih >= rw / rh) {
        if (iw > rw) {
            const int height = int((ih / iw) * rw);
            rc.top += (int(rh) - height) / 2;
            rc.bottom = rc.top + height;
        } else {
            rc.right = rc.left + int(iw);
            rc.bottom = rc.top + int(ih);
        }
    } else {
        if (ih > rh) {
            const int width = int((iw / ih) * rh);
            rc.left += (int(rw) - width) / 2;
            rc.right = rc.left + width;
        } else {
            rc.right = rc.left + int(iw);
            rc.bottom = rc.top + int(ih);
        }
    }
}

void CPicControlStatic::Draw(QImage *target, const Rect &dest)
{
    if (!target || !m_pImage)
        return;
    const int w = width();
    const int h = height();
    // The target may have more pixels than logical units (a HiDPI picture): the buffer has as many.
    const qreal ratio = target->devicePixelRatio();
    const auto device = [ratio](int logical) { return DevicePixels(logical, ratio); };
    // Start from what lies under the control.
    QImage buffer = target->copy(device(dest.left), device(dest.top), device(w), device(h));
    buffer.setDevicePixelRatio(ratio);
    {
        QPainter painter(&buffer);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (m_bStretch) {
            const qreal imageRatio = m_pImage->devicePixelRatio();
            const Rect &p = m_rcPlacement;
            painter.drawImage(QRectF(0, 0, p.width(), p.height()), *m_pImage,
                              QRectF(p.left * imageRatio, p.top * imageRatio, p.width() * imageRatio,
                                     p.height() * imageRatio));
            if (m_pOverlay)
                painter.drawImage(m_rcClient.toQRect(), *m_pOverlay);
        } else {
            painter.drawImage(m_rcClient.toQRect(), *m_pImage);
        }

        if (!m_strText.isEmpty() && m_pFont) {
            const LogFont &font = *m_pFont;
            // Narrow the text band to the font's height, once.
            if (m_rcText.height() > font.height) {
                m_rcText.top += (m_rcText.height() - font.height) / 2;
                m_rcText.bottom -= ((m_rcText.bottom - m_rcText.top) - font.height) / 2;
            }
            const Rect r = m_rcText;
            const int cx = TextWidth(font, m_strText);
            const int x = r.right - cx - r.left > 0 ? r.left + (r.right - cx - r.left) / 2 : r.left;
            const Qt::Alignment align = m_nAlign == 1 ? Qt::AlignHCenter : Qt::AlignLeft;

            if (m_bShadow) {
                // The shadow is drawn into a band-sized picture of its own, so it is cut at the
                // band's right edge; the text itself is centred by measurement.
                QImage shadow = NewPicture(std::max(r.right - x, 0), r.height(), ratio);
                if (!shadow.isNull()) {
                    QPainter shadowPainter(&shadow);
                    SetTextAntialias(shadowPainter, true);
                    shadowPainter.translate(1, 1);
                    DrawTextAt(shadowPainter, QPointF(0.4, 1.0), m_strText, font, kShadowColour);
                }
                SetTextAntialias(painter, true);
                painter.drawImage(QPoint(x, r.top), shadow);
                DrawTextAt(painter, QPointF(x, r.top), m_strText, font,
                           Colour(m_nTextR, m_nTextG, m_nTextB, 255));
            } else if (m_highlightBrush && m_nAlign == 0 && m_nHighlightEnd != m_nHighlightStart) {
                const int bandH = r.height();
                const int s = std::min<int>(m_nHighlightStart, int(m_strText.size()));
                const int e = std::min<int>(m_nHighlightEnd, int(m_strText.size()));
                const QString before = m_strText.left(s);
                const QString inside = m_strText.mid(s, e - s);
                const QString after = m_strText.mid(e);
                const QColor textColour = Colour(m_nTextR, m_nTextG, m_nTextB, 254);
                const QColor hiText = Colour(m_nHiTextR, m_nHiTextG, m_nHiTextB, 254);
                const int cx1 = TextWidth(font, before);
                DrawTextInRect(painter, QRectF(r.left, r.top, cx1 + 10, bandH), before, font, textColour,
                               align);
                const int x2 = r.left + 6 + cx1;
                const int cx2 = TextWidth(font, inside);
                painter.fillRect(QRect(x2 - 2, r.top - 2, cx2 + 4, bandH + 4),
                                 Colour(m_nHiBackR, m_nHiBackG, m_nHiBackB, 254));
                DrawTextInRect(painter, QRectF(x2 - 2, r.top, cx2 + 4, bandH), inside, font, hiText, align);
                DrawTextInRect(painter, QRectF(x2 + cx2 + 2, r.top, 0, bandH), after, font, hiText, align);
            } else {
                if (font.height > 50 && font.weight == 700)
                    SetTextAntialias(painter, true);
                DrawTextInRect(painter, QRectF(r.toQRect()), m_strText, font,
                               Colour(m_nTextR, m_nTextG, m_nTextB, 254), align);
            }
        }
    }
    CopyPixels(buffer, *target, QPoint(device(dest.left), device(dest.top)),
               QSize(device(dest.width()), device(dest.height())));
}

void CPicControlStatic::paintEvent(QPaintEvent *) {}

void CPicControlStatic::onMouseOver()
{
    if (m_bTracking)
        return;
    m_bTracking = true;
    if (const ImagePtr &hover = m_pStateImages[StateHover]) {
        if (m_pOverlay != hover) {
            m_pOverlay = hover;
            m_nState = StateHover;
            Redraw();
            setEnabled(true);
        }
        emit parentPaintRequested();
    }
}

void CPicControlStatic::mouseMoveEvent(QMouseEvent *event)
{
    onMouseOver();
    QWidget::mouseMoveEvent(event);
}

void CPicControlStatic::enterEvent(QEnterEvent *event)
{
    onMouseOver();
    QWidget::enterEvent(event);
}

void CPicControlStatic::leaveEvent(QEvent *event)
{
    m_bTracking = false;
    if (m_pStateImages[StateHover]) {
        SetState(StateNormal);
        emit parentPaintRequested();
    }
    event->accept();
}

void CPicControlStatic::mousePressEvent(QMouseEvent *event)
{
    event->accept(); // a button's press is its own: it does not drag the window
}

void CPicControlStatic::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked(m_nId);
    QWidget::mouseReleaseEvent(event);
}
