#pragma once

#include "cyclereport.h"
#include "weathercycle.h"

#include "core/transferoptions.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <map>

class QProcess;

// A program that runs one weather cycle for the widget (`zavu cycle --for-widget`, cyclereport.h).
struct CycleCommand
{
    QString program;
    QStringList arguments;
};

// Keeps the weather coming: runs weather cycles one refresh interval apart (counted from the start of
// the previous one), each as the cycle command in a process of its own, and hands their reports over
// on its own thread. So the widget never holds the HTTP library, the built-in gateway or a large page:
// they come and go with each cycle. A message the process passes on is shown with ShowMessageBox, and
// the process waits until it has returned; the state of its gateway goes to the next one.
class WeatherUpdater : public QObject
{
    Q_OBJECT

public:
    explicit WeatherUpdater(Milliseconds refreshInterval, QObject *parent = nullptr);
    ~WeatherUpdater() override;

    // Starts a cycle now; its air-quality report, or the end of its process, schedules the next.
    void startCycle();
    // Ends the cycle in flight, whose reports would be for settings no longer in force (a new place),
    // and starts one now with the cycle command.
    void restartCycle();
    // Ends every cycle in flight and starts none after: for the end of the program.
    void stop();
    // When the next cycle is due, from now; negative when none is scheduled.
    int msUntilNextCycle() const;
    // Whether a cycle is running now.
    bool cycleRunning() const { return !m_processes.empty(); }
    // The command of the cycles that start from now on (a cycle running keeps its own).
    void setCycleCommand(CycleCommand command) { m_command = std::move(command); }
    // A new refresh interval; a scheduled cycle is moved to the last start plus the new interval.
    void setRefreshInterval(Milliseconds interval);

signals:
    void weatherReported(const WeatherRecord &record);
    void airQualityReported(const WeatherRecord &record);
    // A cycle found no weather, and says why (before its weather report).
    void problemReported(WeatherProblem problem, const QString &detail);
    // A cycle's process has ended; without its weather report when it crashed or was stopped.
    void cycleEnded(bool reportedWeather);

private:
    // Takes the complete lines process has written.
    void readCycleLines(QProcess *process);
    // A process has ended, or never started.
    void processEnded(QProcess *process);
    void handOver(ReportCode code, const WeatherRecord &record);
    void scheduleNextCycle();
    void endProcesses();

    CycleCommand m_command;
    Milliseconds m_refreshInterval;
    QTimer m_nextCycle;
    std::chrono::steady_clock::time_point m_lastCycleStart{};
    struct Reported
    {
        bool weather = false;
        bool airQuality = false; // its last report
    };
    std::map<QProcess *, Reported> m_processes;
    QJsonObject m_gatewayState; // as the last process left it
    bool m_stopped = false;
};
