#pragma once

#include "weathercycle.h"

#include "core/transferoptions.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <map>
#include <optional>
#include <vector>

class QProcess;
class QThread;

// A program that runs one weather cycle for the widget (`zavu cycle --for-widget`, cyclereport.h).
struct CycleCommand
{
    QString program;
    QStringList arguments;
};

// Keeps the weather coming: runs weather cycles one refresh interval apart (counted from the start of
// the previous one), each on a thread of its own or, given a command, in a process of its own, and
// hands their reports over on its own thread. The cycle waits until the receivers of the report have
// returned.
class WeatherUpdater : public QObject
{
    Q_OBJECT

public:
    WeatherUpdater(WeatherCycleInputs inputs, Milliseconds refreshInterval, QObject *parent = nullptr);
    ~WeatherUpdater() override;

    // Starts a cycle now; its air-quality report schedules the next.
    void startCycle();
    // Ends every cycle in flight (within a second) and starts none after: for the end of the program.
    void stop();
    // When the next cycle is due, from now; negative when none is scheduled.
    int msUntilNextCycle() const;
    // Whether a cycle is running now.
    bool cycleRunning() const { return !m_cycles.empty() || !m_processes.empty(); }
    // The inputs of the cycles that start from now on (a cycle running keeps its own).
    void setInputs(WeatherCycleInputs inputs) { m_inputs = std::move(inputs); }
    // A new refresh interval; a scheduled cycle is moved to the last start plus the new interval.
    void setRefreshInterval(Milliseconds interval);
    // The cycles that start from now on run as command, a process each, and no longer on a thread
    // with the inputs: this process then never holds the HTTP library, a built-in gateway or a large
    // page. A message the process passes on is shown with ShowMessageBox; the state of its gateway
    // goes to the next one.
    void setCycleCommand(CycleCommand command) { m_command = std::move(command); }

signals:
    void weatherReported(const WeatherRecord &record);
    void airQualityReported(const WeatherRecord &record);

private:
    void startThreadCycle();
    void startProcessCycle();
    // Takes the complete lines process has written.
    void readCycleLines(QProcess *process);
    // A process has ended, or never started.
    void processEnded(QProcess *process);
    void handOver(ReportCode code, const WeatherRecord &record);
    void scheduleNextCycle();

    WeatherCycleInputs m_inputs;
    Milliseconds m_refreshInterval;
    QTimer m_nextCycle;
    std::chrono::steady_clock::time_point m_lastCycleStart{};
    std::vector<QThread *> m_cycles;
    std::optional<CycleCommand> m_command;
    std::map<QProcess *, bool> m_processes; // with whether it has made its last report
    QJsonObject m_gatewayState;             // as the last process left it
    bool m_stopped = false;
};
