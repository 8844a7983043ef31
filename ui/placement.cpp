#include "placement.h"

#include "workspaces.h"

#include <QGuiApplication>
#include <QRegion>
#include <QScreen>
#include <QWidget>

#include <algorithm>

QPoint DefaultPosition(const QRect &available, QSize window)
{
    constexpr int kMargin = 10;
    // Where the margins do not fit they go first; where the window does not fit, its top left stays
    // on the screen, as a drag keeps it.
    const int x = std::max(available.left(), available.right() + 1 - kMargin - window.width());
    const int y = std::max(available.top(),
                           std::min(available.top() + kMargin, available.bottom() + 1 - window.height()));
    return {x, y};
}

QPoint StartPosition(const std::optional<QPoint> &saved, const QList<QRect> &screens,
                     const QRect &primaryAvailable, QSize window)
{
    if (saved) {
        const QRect placed(*saved, window);
        for (const QRect &screen : screens) {
            if (screen.contains(placed))
                return *saved;
        }
    }
    return DefaultPosition(primaryAvailable, window);
}

QPoint ClampToScreens(QPoint wanted, const QRect &band, const QList<QRect> &available)
{
    QRegion desktop;
    for (const QRect &area : available)
        desktop += area;
    // Across two screens side by side the band may lie on both.
    if (available.isEmpty() || QRegion(band.translated(wanted)).subtracted(desktop).isEmpty())
        return wanted;
    QPoint nearest = wanted;
    qint64 nearestDistance = -1;
    for (const QRect &area : available) {
        // The top-left corners that put the band within this area; a band wider or taller than the
        // area keeps its left or top edge in it.
        const int left = area.left() - band.left();
        const int top = area.top() - band.top();
        const int right = std::max(left, area.right() - band.right());
        const int bottom = std::max(top, area.bottom() - band.bottom());
        const QPoint place(std::clamp(wanted.x(), left, right), std::clamp(wanted.y(), top, bottom));
        const QPoint offset = place - wanted;
        const qint64 distance = qint64(offset.x()) * offset.x() + qint64(offset.y()) * offset.y();
        if (nearestDistance < 0 || distance < nearestDistance) {
            nearest = place;
            nearestDistance = distance;
        }
    }
    return nearest;
}

QRect PrimaryAvailableArea()
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    return primary ? primary->availableGeometry() : QRect(0, 0, 1024, 768);
}

void PlaceAt(QWidget &window, QPoint topLeft)
{
    // The window's own top left, not its frame's (move()), which needs Qt's idea of a frame the
    // window manager may not have told yet.
    window.setGeometry(QRect(topLeft, window.size()));
}

QPoint PlaceOnDesktop(QWidget &window)
{
    const std::optional<QPoint> place = WindowPlace(&window);
    if (!place)
        return window.geometry().topLeft();
    // Asks the window manager for the place the window already has, which sets Qt's idea right: a
    // window shown again after a hide is put where Qt thinks it is, and Qt does not move a window to
    // where it thinks it is already.
    if (*place != window.geometry().topLeft())
        PlaceAt(window, *place);
    return *place;
}
