#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

// Where a window of the given size goes on the desktop. The rules are plain functions of the screens'
// rectangles, which tests call without a display; PlaceOnDesktop and PlaceAt are the two that touch a
// window.

// The default place: the top right of the primary screen's available area (below a top panel), 10
// pixels from its top and right edges, closer where the area is too small for that. On an area
// narrower or lower than the window, the window's left or top edge is the area's, and the rest of the
// window lies beyond the area's right or bottom edge.
QPoint DefaultPosition(const QRect &available, QSize window);

// Where the window starts: the saved place when the whole window is on one of the screens there, else
// the default place.
QPoint StartPosition(const std::optional<QPoint> &saved, const QList<QRect> &screens,
                     const QRect &primaryAvailable, QSize window);

// Where a drag towards wanted puts the window's top left: wanted while the band (in the window's
// coordinates) lies within the screens' available areas, else the place nearest to wanted where it
// lies within one of them. Without areas, wanted.
QPoint ClampToScreens(QPoint wanted, const QRect &band, const QList<QRect> &available);

// The available area of the primary screen (1024 x 768 at the origin without one).
QRect PrimaryAvailableArea();

// Moves the window's top left (inside any frame) to topLeft.
void PlaceAt(QWidget &window, QPoint topLeft);

// Where the window's top left really is on the desktop, asked of the window system; when Qt's own idea
// (geometry()) differs, Qt is told. Qt's idea where the window system cannot be asked.
QPoint PlaceOnDesktop(QWidget &window);
