#pragma once

class QWidget;

// Shows a top-level window on every workspace (virtual desktop) or on the current one only. On X11
// this is the window's _NET_WM_DESKTOP (0xFFFFFFFF: all), set on the window for the window manager to
// read when it maps it, and asked of the window manager for a window already shown. Elsewhere (Wayland
// has no such request) it does nothing.
void SetOnAllWorkspaces(QWidget *window, bool on);
