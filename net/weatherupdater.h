#pragma once

#include "weathercycle.h"

#include "core/transferoptions.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <vector>

class QThread;

// Keeps the weather coming: runs weather cycles, each on a thread of its own, one refresh interval
// apart (counted from the start of the previous one), and hands their reports over on its own
// thread. The cycle waits until the receivers of the report have returned.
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
    bool cycleRunning() const { return !m_cycles.empty(); }
    // The inputs of the cycles that start from now on (a cycle running keeps its own).
    void setInputs(WeatherCycleInputs inputs) { m_inputs = std::move(inputs); }
    // A new refresh interval; a scheduled cycle is moved to the last start plus the new interval.
    void setRefreshInterval(Milliseconds interval);

signals:
    void weatherReported(const WeatherRecord &record);
    void airQualityReported(const WeatherRecord &record);

private:
    void handOver(ReportCode code, const WeatherRecord &record);
    void scheduleNextCycle();

    WeatherCycleInputs m_inputs;
    Milliseconds m_refreshInterval;
    QTimer m_nextCycle;
    std::chrono::steady_clock::time_point m_lastCycleStart{};
    std::vector<QThread *> m_cycles;
    bool m_stopped = false;
};
