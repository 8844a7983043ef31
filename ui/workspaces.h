#pragma once

#include <QPoint>

#include <optional>

class QWidget;

// How a top-level window sits among the desktop's windows, asked of the window manager directly
// where Qt has no way to say it or would make the native window anew to say it. On X11 these are the
// EWMH properties, set on the window for the window manager to read when it maps it, and asked of the
// window manager for a window already shown. Elsewhere (Wayland has no such requests) they do nothing.

// Whether the functions below reach a window manager: the display is X11.
bool HasX11Desktop();

// Shows the window on every workspace (virtual desktop) or on the current one only: its
// _NET_WM_DESKTOP (0xFFFFFFFF: all).
void SetOnAllWorkspaces(QWidget *window, bool on);

// Keeps the window below other windows, or lets it come up among them: _NET_WM_STATE_BELOW. Qt's own
// flag for it (Qt::WindowStaysOnBottomHint) makes the native window anew at its next show, a new
// window to the window manager, which places it and puts it on a workspace anew.
void SetBelowOthers(QWidget *window, bool below);

// Where the top left of the window really is on the desktop, asked of the X server; none when the
// window has no native side yet or the display is not X11. A window manager reparents a window into
// a frame and may place the frame without telling the window when the place is the one it asked
// for, so Qt's own idea (QWidget::pos, frameGeometry) can be stale: (0,0) after some starts.
std::optional<QPoint> WindowPlace(const QWidget *window);
