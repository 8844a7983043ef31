#include "weatherupdater.h"

#include "cyclereport.h"
#include "net/http.h"

#include "core/messagebox.h"
#include "core/printable.h"

#include <QJsonDocument>
#include <QProcess>

#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <limits>

namespace {

using namespace std::chrono_literals;

// What is read of the process's output at a time: the widget never holds more than this and the start
// of one line.
constexpr qint64 kReadBlock = qint64(64) * 1024;
// A killed process is gone at once; this wait is only for a process the kernel holds up.
constexpr int kReapWaitMs = 2000;
// The messages told in a run: a process cannot open box after box.
constexpr qsizetype kMostMessages = 16;

void Say(const QString &text)
{
    const QByteArray line = "zavu: " + text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

} // namespace

Milliseconds CycleDeadline(Milliseconds refreshInterval)
{
    return std::clamp<Milliseconds>(refreshInterval / 2, 5s, 2min);
}

WeatherUpdater::WeatherUpdater(Milliseconds refreshInterval, QObject *parent)
    : QObject(parent), m_refreshInterval(refreshInterval)
{
    m_nextCycle.setSingleShot(true);
    connect(&m_nextCycle, &QTimer::timeout, this, &WeatherUpdater::startCycle);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        Say(QStringLiteral("the weather cycle did not end within %1 s; its process is ended and the next "
                           "cycle comes on time")
                .arg(double(CycleDeadline(m_refreshInterval).count()) / 1000));
        endCycle(true);
    });
}

WeatherUpdater::~WeatherUpdater()
{
    stop();
}

void WeatherUpdater::startCycle()
{
    if (m_stopped)
        return;
    if (m_process) {
        m_startWhenEnded = true; // one cycle at a time
        return;
    }
    m_nextCycle.stop(); // this is the next cycle
    m_lastCycleStart = std::chrono::steady_clock::now();
    m_lines = 0;
    m_reportedWeather = m_reportedAirQuality = m_stateRead = false;
    m_partLine = QByteArray();
    auto *process = new QProcess(this);
    m_process = process;
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The process dies with the widget, however the widget ends (SIGKILL included). The forking thread
    // is this one, the window's, which lives as long as the widget.
    const pid_t widget = ::getpid();
    process->setChildProcessModifier([widget] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != widget)
            ::_exit(127); // the widget ended before the line above
    });
    connect(process, &QProcess::readyReadStandardOutput, this, &WeatherUpdater::readOutput);
    connect(process, &QProcess::finished, this, [this, process] { processEnded(process); });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            Say(QStringLiteral("the weather cycle did not start: %1").arg(process->errorString()));
            processEnded(process);
        }
    });
    m_deadline.start(CycleDeadline(m_refreshInterval));
    process->start(m_command.program, m_command.arguments);
    if (m_process != process)
        return; // it failed to start at once
    QByteArray input = QJsonDocument(m_gatewayState).toJson(QJsonDocument::Compact) + '\n';
    if (!m_command.settings.isEmpty())
        input += QJsonDocument(m_command.settings).toJson(QJsonDocument::Compact) + '\n';
    process->write(input);
    process->closeWriteChannel(); // nothing more: the process never waits for the widget
}

void WeatherUpdater::readOutput()
{
    QProcess *const process = m_process;
    while (process && m_process == process && process->bytesAvailable() > 0) {
        m_partLine += process->read(kReadBlock);
        qsizetype from = 0;
        for (qsizetype end = 0; (end = m_partLine.indexOf('\n', from)) >= 0; from = end + 1) {
            if (!takeLine(QByteArrayView(m_partLine).sliced(from, end - from)) || m_process != process)
                return; // ended: for breaking the protocol, or by a receiver of a report
        }
        m_partLine.remove(0, from);
        if (m_partLine.size() > LongestCycleLine(m_partLine)) {
            breakProtocol(QStringLiteral("a line longer than %1 bytes").arg(LongestCycleLine(m_partLine)));
            return;
        }
    }
}

bool WeatherUpdater::takeLine(QByteArrayView line)
{
    if (++m_lines > kMostCycleLines) {
        breakProtocol(QStringLiteral("more than %1 lines").arg(kMostCycleLines));
        return false;
    }
    const std::optional<CycleLine> read = ReadCycleLine(line);
    if (!read) {
        breakProtocol(
            QStringLiteral("a line that is not a report (%1)")
                .arg(Printable(QString::fromUtf8(line.first(std::min<qsizetype>(line.size(), 200))))));
        return false;
    }
    if (m_stateRead || (m_reportedAirQuality && read->kind != CycleLine::Kind::GatewayState)) {
        breakProtocol(QStringLiteral("a line after its last"));
        return false;
    }
    switch (read->kind) {
    case CycleLine::Kind::Report:
        (read->code == ReportCode::AirQuality ? m_reportedAirQuality : m_reportedWeather) = true;
        handOver(read->code, read->record);
        break;
    case CycleLine::Kind::Message:
        // Said once, without waiting: the same missing file would otherwise be told at every cycle.
        if (!m_toldMessages.contains(read->message) && m_toldMessages.size() < kMostMessages) {
            m_toldMessages << read->message;
            ShowNotice(read->message);
        }
        break;
    case CycleLine::Kind::GatewayState:
        m_gatewayState = read->gatewayState;
        m_stateRead = true;
        break;
    case CycleLine::Kind::Problem:
        if (!m_stopped)
            emit problemReported(read->problem, read->problemDetail);
        break;
    }
    return true;
}

void WeatherUpdater::breakProtocol(const QString &reason)
{
    Say(QStringLiteral("the weather cycle wrote %1; its process is ended and the next cycle comes on time")
            .arg(reason));
    endCycle(true);
}

void WeatherUpdater::processEnded(QProcess *process)
{
    if (process != m_process)
        return; // ended already (stopped, restarted, or a failed start followed by its end)
    readOutput();
    if (process != m_process)
        return;
    if (!m_partLine.isEmpty()) {
        breakProtocol(QStringLiteral("a last line without its end"));
        return;
    }
    endCycle(true);
}

void WeatherUpdater::endCycle(bool tell)
{
    QProcess *const process = std::exchange(m_process, nullptr);
    if (!process)
        return;
    process->disconnect(this);
    m_deadline.stop();
    if (process->state() != QProcess::NotRunning) {
        process->kill(); // it holds nothing that must be saved
        process->waitForFinished(kReapWaitMs);
    }
    process->deleteLater(); // its signal may be on the way up the stack
    m_partLine = QByteArray();
    if (HttpVerbose())
        std::fprintf(stderr, "zavu: weather cycle ended\n");
    if (m_stopped)
        return;
    // A process that ended before its last report (it crashed, or was ended) scheduled nothing: the
    // next cycle comes all the same. One asked for while it ran is due already.
    if (!m_reportedAirQuality || std::exchange(m_startWhenEnded, false))
        scheduleNextCycle();
    if (tell)
        emit cycleEnded(m_reportedWeather);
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
    m_nextCycle.start(int(std::clamp<long long>(wait.count(), 0, std::numeric_limits<int>::max())));
}

void WeatherUpdater::restartCycle()
{
    if (m_stopped)
        return;
    m_startWhenEnded = false;
    endCycle(false);
    startCycle();
}

void WeatherUpdater::stop()
{
    m_stopped = true;
    m_nextCycle.stop();
    endCycle(false);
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
