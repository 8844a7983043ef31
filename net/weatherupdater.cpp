/*
 * Runs each weather cycle as a child process and turns what it prints into signals, all on the
 * updater's own thread. startCycle launches the process and writes it the last gateway state;
 * readCycleLines acts on its lines one by one, and processEnded settles what is left. The last
 * report, or an early end, sets the timer that calls startCycle again. m_processes holds the live
 * processes: one no longer in it must not be touched, and a signal receiver may empty the map by
 * calling stop() or restartCycle().
 */
#include "weatherupdater.h"

#include "cyclereport.h"
#include "http.h"

#include "core/messagebox.h"

#include <QJsonDocument>
#include <QProcess>

#include <cstdio>

WeatherUpdater::WeatherUpdater(Milliseconds refreshInterval, QObject *parent)
    : QObject(parent), m_refreshInterval(refreshInterval)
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
    auto *process = new QProcess(this);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Listed before start(), which can report a failure at once: processEnded ignores a process
    // that is not in the map.
    m_processes[process] = {};
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] { readCycleLines(process); });
    connect(process, &QProcess::finished, this, [this, process] { processEnded(process); });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // Only a failed start is handled here: after a crash QProcess emits finished as well,
        // after a failed start it does not.
        if (error == QProcess::FailedToStart) {
            std::fprintf(stderr, "zavu: the weather cycle did not start: %s\n",
                         qUtf8Printable(process->errorString()));
            processEnded(process);
        }
    });
    process->start(m_command.program, m_command.arguments);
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
        // Marked before handing over: a receiver may stop the updater, and operator[] would then
        // put the ended process back into the map.
        case CycleLine::Kind::Report:
            (line->code == ReportCode::AirQuality ? m_processes[process].airQuality
                                                  : m_processes[process].weather) = true;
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
        case CycleLine::Kind::Problem:
            if (!m_stopped)
                emit problemReported(line->problem, line->problemDetail);
            break;
        }
    }
}

void WeatherUpdater::processEnded(QProcess *process)
{
    if (!m_processes.contains(process))
        return; // stop() has ended it, or its end was seen already (a failed start, then finished)
    readCycleLines(process);
    // Looked up afresh, since the lines just read may have run receivers or a message box during
    // which the entry was removed.
    const auto found = m_processes.find(process);
    if (found == m_processes.end())
        return;
    // Copied, then erased before cycleEnded goes out, so that cycleRunning() no longer counts this
    // process when its receivers ask.
    const Reported reported = found->second;
    m_processes.erase(found);
    process->deleteLater();
    if (HttpVerbose())
        std::fprintf(stderr, "zavu: weather cycle ended\n");
    // A process that ended before its last report (it crashed, or was killed) schedules nothing:
    // the next cycle comes all the same.
    if (!reported.airQuality && !m_stopped)
        scheduleNextCycle();
    if (!m_stopped)
        emit cycleEnded(reported.weather);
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
    // Counted from the start: with a 10-minute interval and a last report 20 seconds into the
    // cycle, the wait is 9 minutes 40 seconds. A cycle longer than the interval gives a negative
    // wait, which is raised to 0.
    const auto due = m_lastCycleStart + m_refreshInterval;
    const auto wait =
        std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
    m_nextCycle.start(int(std::max<long long>(0, wait.count())));
}

void WeatherUpdater::restartCycle()
{
    if (m_stopped)
        return;
    endProcesses();
    startCycle();
}

void WeatherUpdater::stop()
{
    m_stopped = true;
    m_nextCycle.stop();
    endProcesses();
}

void WeatherUpdater::endProcesses()
{
    for (const auto &[process, reported] : m_processes) {
        // Cut off first: waitForFinished can emit finished, and processEnded would then erase from
        // the map this loop is walking.
        process->disconnect(this);
        process->kill(); // it holds nothing that must be saved
        process->waitForFinished(1000);
        process->deleteLater(); // its signal may be on the way up the stack
    }
    m_processes.clear();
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
