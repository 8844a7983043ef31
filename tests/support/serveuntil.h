#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

// Serves the event loop until done() holds or maxMs have passed.
template <typename Done> void ServeUntil(Done done, int maxMs = 20'000)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < maxMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}
