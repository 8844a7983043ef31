#pragma once

#include "settings/settings.h"

// The program as a desktop widget: one instance per user session, running the calendar window with
// its weather updater, tray icon, menu and date watcher until the window is closed or quit from the
// menu.
class WidgetApp
{
public:
    // Runs the widget and returns the exit code. A second start finds the first instance, makes it
    // show itself and returns at once. settingsFile is where the settings dialog and the widget's
    // remembered place are written. settings are those in force (the file's, with the command line's
    // options over them): each weather cycle's process is handed them and reads no file.
    int run(int argc, char **argv, const Settings &settings, const QString &settingsFile);
};
