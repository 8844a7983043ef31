#pragma once

#include "settings/settings.h"

#include <QStringList>

#include <cstdio>

// The window's own code, run off screen (no display needed):
//   zavu --snapshot FILE.png [--once] [--preset FIELD=VALUE ...]   the composed picture
//   zavu --snapshot FILE.png --month [YYYY-MM] [...]                the month view of that month
//   zavu --snapshot FILE.png --settings                             the settings dialog
//   zavu --once --print                                           the state of every element, as JSON
// --once first runs one weather cycle against the configured services and applies its reports as
// the window does; presets (fields of the weather record) are applied as a weather report and an
// air-quality report would be. args start after the program name, settings options taken out.
int RunOffscreen(const QStringList &args, const Settings &settings, std::FILE *out = stdout,
                 std::FILE *err = stderr);

// Whether a display is named (an X11 or Wayland display, or a platform chosen explicitly).
bool HasDisplay();
// Whether the window can be shown on the display the environment names, tried the way Qt will try it
// (Wayland first in a Wayland session, then X); also true when QT_QPA_PLATFORM names a platform other
// than those two. False, with the reason in error, when none answers: Qt's own failure there aborts
// the process.
bool DisplayAnswers(QString *error);
