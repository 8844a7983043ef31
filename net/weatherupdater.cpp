#include "weatherupdater.h"

#include "http.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif

WeatherUpdater::WeatherUpdater(WeatherCycleInputs inputs, Milliseconds refreshInterval, QObject *parent)
    : QObject(parent), m_inputs(std::move(inputs)), m_refreshInterval(refreshInterval)
{
    m_nextCycle.setSingleShot(true);
    connect(&m_nextCycle, &QTimer::timeout, this, &WeatherUpdater::startCycle);
}

WeatherUpdater::~WeatherUpdater()
{
    stop();
}

void WeatherUpdater::startCycle()
{
    if (m_stopped)
        return;
    m_lastCycleStart = std::chrono::steady_clock::now();
    QThread *thread = QThread::create([this, inputs = m_inputs] {
        RunWeatherCycle(inputs, [this](ReportCode code, const WeatherRecord &record) {
            // Handed over on the updater's thread while this cycle waits.
            QMetaObject::invokeMethod(
                this, [&] { handOver(code, record); }, Qt::BlockingQueuedConnection);
        });
    });
    m_cycles.push_back(thread);
    connect(thread, &QThread::finished, this, [this, thread] {
        if (std::erase(m_cycles, thread) == 0)
            return; // stop() has ended it and deleted it already
        if (HttpVerbose())
            std::fprintf(stderr, "zavu: weather cycle ended\n");
        thread->deleteLater();
#ifdef __GLIBC__
        // A cycle may have read a page of several MiB on its own thread; glibc keeps freed memory in
        // that thread's arena unless asked to give it back, and the widget runs for days.
        malloc_trim(0);
#endif
    });
    thread->start();
}

void WeatherUpdater::handOver(ReportCode code, const WeatherRecord &record)
{
    if (m_stopped)
        return;
    if (code == ReportCode::Weather) {
        emit weatherReported(record);
    } else {
        emit airQualityReported(record);
        scheduleNextCycle();
    }
}

void WeatherUpdater::scheduleNextCycle()
{
    const auto due = m_lastCycleStart + m_refreshInterval;
    const auto wait =
        std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
    m_nextCycle.start(int(std::max<long long>(0, wait.count())));
}

void WeatherUpdater::stop()
{
    m_stopped = true;
    m_nextCycle.stop();
    if (m_cycles.empty())
        return;
    StopAllTransfers();
    // A cycle may be waiting to hand a report over: keep this thread serving it.
    QElapsedTimer waited;
    waited.start();
    while (!m_cycles.empty() && waited.elapsed() < 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        for (QThread *thread : std::vector<QThread *>(m_cycles)) {
            if (thread->wait(5)) {
                std::erase(m_cycles, thread);
                delete thread;
            }
        }
    }
}

void WeatherUpdater::setRefreshInterval(Milliseconds interval)
{
    m_refreshInterval = interval;
    if (m_nextCycle.isActive())
        scheduleNextCycle();
}

int WeatherUpdater::msUntilNextCycle() const
{
    return m_nextCycle.isActive() ? m_nextCycle.remainingTime() : -1;
}
