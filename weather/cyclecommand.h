#pragma once

#include "settings/settings.h"

#include <QByteArray>
#include <QJsonObject>

#include <functional>

// One run of the cycle command (`zavu cycle`).
struct CycleRun
{
    // As the widget runs each cycle: a weather report without weather comes after a problem line
    // saying why, what the user is to be told comes as lines instead of boxes, and the gateway's state
    // is the last line.
    bool forWidget = false;
    QJsonObject gatewayState; // for the widget: what the last cycle's gateway left
};

// The body of the cycle command: one weather cycle for settings, with the program's files in appDir,
// the built-in gateway started for the services settings leave unset. Each line (cyclereport.h) is
// given to writeLine, one at a time, from the gateway's threads too. What the user is to be told goes
// to tell, unless the run is for the widget. The caller has made the process's HTTP defaults and an
// application object, whose event loop the gateway's threads need.
void RunCycle(Settings settings, const QString &appDir, const CycleRun &run,
              const std::function<void(const QByteArray &line)> &writeLine,
              const std::function<void(const QString &text)> &tell);
