#pragma once

#include <QCoreApplication>

#include <memory>

// An application object for tests whose timers and sockets need one (the test programs without one
// of their own); null when one exists already. Keep it for the test's length.
inline std::unique_ptr<QCoreApplication> EnsureCoreApplication()
{
    if (QCoreApplication::instance())
        return nullptr;
    static int argc = 1;
    static char name[] = "zavu-tests";
    static char *argv[] = {name, nullptr};
    return std::make_unique<QCoreApplication>(argc, argv);
}
