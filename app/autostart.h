#pragma once

#include <QString>

// The user's XDG autostart entry for zavu: $XDG_CONFIG_HOME/autostart/io.github.zavu.Zavu.desktop.

QString AutostartFile();

// Writes the entry, starting the program at executable; false with the reason in error.
bool EnableAutostart(const QString &executable, QString *error);

// Removes the entry; true when there is none afterwards. existed tells whether there was one.
bool DisableAutostart(bool *existed, QString *error);

// A path quoted for the Exec key of a desktop entry.
QString DesktopExecQuote(const QString &path);
