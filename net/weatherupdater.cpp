#include "weatherupdater.h"

#include "cyclereport.h"
#include "http.h"

#include "core/messagebox.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QProcess>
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
    if (m_command)
        startProcessCycle();
    else
        startThreadCycle();
}

void WeatherUpdater::startThreadCycle()
{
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

void WeatherUpdater::startProcessCycle()
{
    auto *process = new QProcess(this);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer cannot follow the clone() QProcess starts a child with; with a modifier set it
    // uses a plain fork().
    process->setChildProcessModifier([] {});
#endif
    m_processes[process] = false;
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] { readCycleLines(process); });
    connect(process, &QProcess::finished, this, [this, process] { processEnded(process); });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            std::fprintf(stderr, "zavu: the weather cycle did not start: %s\n",
                         qUtf8Printable(process->errorString()));
            processEnded(process);
        }
    });
    process->start(m_command->program, m_command->arguments);
    process->write(QJsonDocument(m_gatewayState).toJson(QJsonDocument::Compact) + '\n');
}

void WeatherUpdater::readCycleLines(QProcess *process)
{
    while (m_processes.contains(process) && process->canReadLine()) {
        const std::optional<CycleLine> line = ReadCycleLine(process->readLine());
        if (!line) {
            std::fprintf(stderr, "zavu: the weather cycle wrote a line that is not a report; ignored\n");
            continue;
        }
        switch (line->kind) {
        case CycleLine::Kind::Report:
            if (line->code == ReportCode::AirQuality)
                m_processes[process] = true;
            handOver(line->code, line->record);
            break;
        case CycleLine::Kind::Message:
            ShowMessageBox(line->message);
            if (!m_processes.contains(process))
                return;           // stopped while the box was open
            process->write("\n"); // read: the cycle goes on
            break;
        case CycleLine::Kind::GatewayState:
            m_gatewayState = line->gatewayState;
            break;
        }
    }
}

void WeatherUpdater::processEnded(QProcess *process)
{
    if (!m_processes.contains(process))
        return; // stop() has ended it, or this is the second word of its end
    readCycleLines(process);
    const auto found = m_processes.find(process);
    if (found == m_processes.end())
        return;
    const bool reportedAll = found->second;
    m_processes.erase(found);
    process->deleteLater();
    if (HttpVerbose())
        std::fprintf(stderr, "zavu: weather cycle ended\n");
    // A process that ended before its last report (it crashed, or was killed) schedules nothing:
    // the next cycle comes all the same.
    if (!reportedAll && !m_stopped)
        scheduleNextCycle();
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
    for (const auto &[process, reportedAll] : m_processes) {
        process->disconnect(this);
        process->kill(); // it holds nothing that must be saved
        process->waitForFinished(1000);
        process->deleteLater(); // its signal may be on the way up the stack
    }
    m_processes.clear();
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
