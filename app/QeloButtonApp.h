#pragma once

#include "settings.h"

#include <QString>

// The program as a desktop widget: one instance per user session, running the calendar window until
// it is closed.
class CQELOButtonApp
{
public:
    // Runs the widget and returns the exit code. A second start finds the first instance, makes it
    // show itself and returns at once.
    int Run(int argc, char **argv, const Settings &settings);

    // The directory of the executable, the base of every resource path.
    QString m_strAppDir;

    // Where the lock and the activation socket of the user's session live.
    static QString RuntimeDir();

private:
    // Tells the running instance to show itself: up to 11 tries, 100 ms apart.
    static bool FindFirstInstance(const QString &socketName);
};
