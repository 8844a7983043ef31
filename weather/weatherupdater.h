#pragma once

#include "cyclereport.h"
#include "net/weathercycle.h"

#include "core/transferoptions.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>

class QProcess;

// A program that runs one weather cycle for the widget (`zavu cycle --for-widget`, cyclereport.h).
struct CycleCommand
{
    QString program;
    QStringList arguments;
    // The settings in force (CycleSettingsJson), written on the process's input after the gateway's
    // state; without them the process reads the settings file.
    QJsonObject settings = {};
};

// How long a cycle may run before its process is ended: half the refresh interval, at most two
// minutes (a cycle takes seconds, and its transfers give up long before), at least five seconds (a
// process needs some to start; only a refresh interval set by hand in the settings file is that short).
Milliseconds CycleDeadline(Milliseconds refreshInterval);

// Keeps the weather coming: runs weather cycles one refresh interval apart (counted from the start of
// the previous one), each as the cycle command in a process of its own, one at a time, and hands their
// reports over on its own thread. So the widget never holds the HTTP library, the built-in gateway or a
// large page: they come and go with each cycle. The process is held to the protocol of cyclereport.h:
// a line that is too long, never ended or not one of its lines, more lines than a cycle writes, or a
// cycle past its deadline (CycleDeadline) ends the process (killed and reaped, its later lines
// unread), said once on standard error, and the next cycle comes on time. A process dies with the
// widget. A message the process passes on is shown with ShowNotice, each text once, and the process
// does not wait for it; the state of its gateway goes to the next one, on its input, with the settings
// of the cycle command.
class WeatherUpdater : public QObject
{
    Q_OBJECT

public:
    explicit WeatherUpdater(Milliseconds refreshInterval, QObject *parent = nullptr);
    ~WeatherUpdater() override;

    // Starts a cycle now, or as soon as the one running has ended; its air-quality report, or the end
    // of its process, schedules the next.
    void startCycle();
    // Ends the cycle in flight, whose reports would be for settings no longer in force (a new place),
    // and starts one now with the cycle command.
    void restartCycle();
    // Ends the cycle in flight and starts none after: for the end of the program.
    void stop();
    // When the next cycle is due, from now; negative when none is scheduled.
    int msUntilNextCycle() const;
    // Whether a cycle is running now.
    bool cycleRunning() const { return m_process != nullptr; }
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
    // Takes what the process has written, line by line, within the protocol's bounds.
    void readOutput();
    // Takes one complete line; false when it broke the protocol (the cycle has been ended then).
    bool takeLine(QByteArrayView line);
    // Ends the cycle for breaking the protocol, with the reason on standard error.
    void breakProtocol(const QString &reason);
    // The process has ended, or never started.
    void processEnded(QProcess *process);
    // Ends the cycle: its process killed and reaped when still running, the next one scheduled.
    void endCycle(bool tell);
    void handOver(ReportCode code, const WeatherRecord &record);
    void scheduleNextCycle();

    CycleCommand m_command;
    Milliseconds m_refreshInterval;
    QTimer m_nextCycle;
    QTimer m_deadline;
    std::chrono::steady_clock::time_point m_lastCycleStart{};
    QProcess *m_process = nullptr; // the cycle running
    QByteArray m_partLine;         // the start of a line not ended yet
    int m_lines = 0;               // of the cycle running
    bool m_reportedWeather = false;
    bool m_reportedAirQuality = false; // its last report
    bool m_stateRead = false;          // its last line
    bool m_startWhenEnded = false;
    QStringList m_toldMessages;
    QJsonObject m_gatewayState; // as the last process left it
    bool m_stopped = false;
};
