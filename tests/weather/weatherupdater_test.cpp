#include "weather/weatherupdater.h"

#include "weather/cyclereport.h"

#include "core/messagebox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include "support/coreapplication.h"
#include "support/serveuntil.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>

#include <unistd.h>

namespace {

// The updater's pacing and ending, with a cycle command that only writes its reports (the real cycle
// runs in tests/weather/cycleprocess_test.cpp).
class UpdaterTest : public testing::Test
{
protected:
    // A cycle that reports the city at once, as a cycle's process does.
    static CycleCommand ReportingCity(const QString &city)
    {
        WeatherRecord record;
        record.city = city;
        return {QStringLiteral("/bin/sh"),
                {"-c", "printf '%s' \"$0\"",
                 QString::fromUtf8(ReportLine(ReportCode::Weather, record) +
                                   ReportLine(ReportCode::AirQuality, record))}};
    }

private:
    std::unique_ptr<QCoreApplication> m_app = EnsureCoreApplication();
};

TEST_F(UpdaterTest, CyclesArePacedByTheRefreshInterval)
{
    WeatherUpdater updater(std::chrono::seconds(600));
    updater.setCycleCommand(ReportingCity(QStringLiteral("北京")));
    WeatherRecord weather;
    WeatherRecord airQuality;
    QObject::connect(&updater, &WeatherUpdater::weatherReported,
                     [&](const WeatherRecord &record) { weather = record; });
    QObject::connect(&updater, &WeatherUpdater::airQualityReported,
                     [&](const WeatherRecord &record) { airQuality = record; });
    EXPECT_LT(updater.msUntilNextCycle(), 0) << "nothing scheduled before the first cycle";
    updater.startCycle();
    ServeUntil([&] { return updater.msUntilNextCycle() >= 0; });
    ASSERT_GE(updater.msUntilNextCycle(), 0) << "the first cycle's final report schedules the next";
    EXPECT_GT(updater.msUntilNextCycle(), 590'000);
    EXPECT_LE(updater.msUntilNextCycle(), 630'000); // a coarse timer may fire up to 5 % late
    EXPECT_EQ(weather.city, u"北京");
    EXPECT_EQ(airQuality.city, u"北京");
}

// The settings dialog changes the interval and the place while the updater runs: the scheduled cycle
// moves, and the next cycle is the new command's.
TEST_F(UpdaterTest, ANewIntervalReschedulesAndANewCommandServesTheNextCycle)
{
    WeatherUpdater updater(std::chrono::hours(2));
    updater.setCycleCommand(ReportingCity(QStringLiteral("北京")));
    EXPECT_FALSE(updater.cycleRunning());
    updater.startCycle();
    EXPECT_TRUE(updater.cycleRunning());
    ServeUntil([&] { return updater.msUntilNextCycle() >= 0 && !updater.cycleRunning(); });
    ASSERT_GT(updater.msUntilNextCycle(), 3'600'000);
    updater.setRefreshInterval(std::chrono::minutes(10));
    EXPECT_LE(updater.msUntilNextCycle(), 630'000);
    EXPECT_GT(updater.msUntilNextCycle(), 500'000);

    updater.setCycleCommand(ReportingCity(QStringLiteral("深圳")));
    WeatherRecord weather;
    QObject::connect(&updater, &WeatherUpdater::weatherReported,
                     [&](const WeatherRecord &record) { weather = record; });
    updater.startCycle();
    ServeUntil([&] { return !weather.city.isEmpty(); });
    EXPECT_EQ(weather.city, u"深圳");
}

// A process's input: the state the last process's gateway left, then the settings in force when the
// command has them (without them, the process reads the settings file and the state comes alone).
TEST_F(UpdaterTest, TheProcessIsHandedTheGatewaysStateThenTheSettings)
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input"));
    WeatherRecord record;
    record.city = QStringLiteral("北京");
    const QString lines = QString::fromUtf8(ReportLine(ReportCode::Weather, record) +
                                            ReportLine(ReportCode::AirQuality, record) +
                                            GatewayStateLine(QJsonObject{{"answers", 1}}));
    WeatherUpdater updater(std::chrono::hours(1));
    updater.setCycleCommand({QStringLiteral("/bin/sh"), {"-c", "printf '%s' \"$0\"", lines}});
    updater.startCycle();
    ServeUntil([&] { return !updater.cycleRunning(); });
    const QString keeping = QStringLiteral("cat >\"$0\"; printf '%s' \"$1\"");
    for (const QJsonObject &settings : {QJsonObject{{"City", "广州"}}, QJsonObject()}) {
        updater.setCycleCommand({QStringLiteral("/bin/sh"), {"-c", keeping, input, lines}, settings});
        updater.startCycle();
        ServeUntil([&] { return !updater.cycleRunning(); });
        QFile file(input);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), settings.isEmpty() ? QByteArray("{\"answers\":1}\n")
                                                     : QByteArray("{\"answers\":1}\n{\"City\":\"广州\"}\n"));
    }
}

TEST_F(UpdaterTest, AfterStopNothingIsHandedOverOrScheduled)
{
    WeatherUpdater updater(std::chrono::milliseconds(10));
    updater.setCycleCommand(ReportingCity(QStringLiteral("北京")));
    int reports = 0;
    QObject::connect(&updater, &WeatherUpdater::weatherReported, [&] { ++reports; });
    QObject::connect(&updater, &WeatherUpdater::airQualityReported, [&] { ++reports; });
    updater.startCycle();
    updater.stop();
    EXPECT_FALSE(updater.cycleRunning());
    EXPECT_EQ(updater.msUntilNextCycle(), -1);
    updater.startCycle(); // refused once stopped
    EXPECT_FALSE(updater.cycleRunning());
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(updater.msUntilNextCycle(), -1);
}

// Standard error of this process, caught while this lives.
class CaughtStandardError
{
public:
    CaughtStandardError()
    {
        std::fflush(stderr);
        m_file.open();
        m_saved = ::dup(2);
        ::dup2(m_file.handle(), 2);
    }
    ~CaughtStandardError()
    {
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
    }
    CaughtStandardError(const CaughtStandardError &) = delete;
    CaughtStandardError &operator=(const CaughtStandardError &) = delete;

    QString text()
    {
        std::fflush(stderr);
        QFile file(m_file.fileName());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

// The processes this one has started that are still there, ended but not reaped included.
QStringList Children()
{
    QStringList children;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = file.readAll().split(')').value(1).trimmed().split(' ');
        if (fields.value(1).toInt() == ::getpid())
            children << QStringLiteral("%1 (%2)").arg(pid, QString::fromLatin1(fields.value(0)));
    }
    return children;
}

// The most this process has held in memory so far, in bytes.
qint64 PeakMemory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

CycleCommand Python(const QString &script, const QStringList &arguments = {})
{
    return {QStringLiteral("python3"), QStringList{"-c", script} << arguments};
}

// The complaints of the updater about a cycle on standard error.
qsizetype Complaints(const QString &caught)
{
    return caught.count(QStringLiteral("zavu: the weather cycle "));
}

// A cycle's process that breaks the protocol is killed and reaped at once, said once on standard
// error, nothing of what it wrote is handed over, the widget's memory stays small, and the next cycle
// is scheduled on time.
TEST_F(UpdaterTest, AProcessThatBreaksTheProtocolIsEndedAndTheNextCycleComes)
{
    WeatherRecord good;
    good.city = QStringLiteral("北京");
    good.weather = QStringLiteral("晴");
    good.iconCode = QStringLiteral("1");
    const QByteArray report = ReportLine(ReportCode::Weather, good);
    const auto replaced = [&report](const char *from, const QByteArray &to) {
        return QString::fromUtf8(QByteArray(report).replace(from, to));
    };
    const QString printing = QStringLiteral("import sys\nsys.stdout.write(sys.argv[1])\nsys.stdout.flush()\n"
                                            "import time\ntime.sleep(600)");
    const struct
    {
        const char *what;
        CycleCommand command;
        const char *reason; // in the complaint
    } cases[] = {
        {"400 MB without a line end",
         Python(QStringLiteral("import os\nb = b'x' * (1 << 20)\nfor _ in range(400): os.write(1, b)")),
         "a line longer than 4096 bytes"},
        {"a report with a huge field",
         Python(QStringLiteral("import os\nos.write(1, b'{\"code\":0,\"weather\":\"' + b'x' * (50 << 20) + "
                               "b'\"}\\n')")),
         "a line longer than 4096 bytes"},
        {"15,804 lines that are not reports",
         Python(QStringLiteral("import sys\nsys.stdout.write('not a report\\n' "
                               "* 15804)")),
         "a line that is not a report (not a report)"},
        {"a weather line with an escape sequence", Python(printing, {replaced("\"晴\"", "\"\\u001b[2J晴\"")}),
         "a line that is not a report"},
        {"an icon code that names another file", Python(printing, {replaced("\"1\"", "\"../../x\"")}),
         "a line that is not a report"},
        {"a field the protocol does not have", Python(printing, {replaced("{", "{\"extra\":\"x\",")}),
         "a line that is not a report"},
        {"a report without its line end, then the end of the process",
         Python(QStringLiteral("import sys\nsys.stdout.write(sys.argv[1])"),
                {QString::fromUtf8(report.chopped(1))}),
         "a last line without its end"},
        {"more lines than a cycle writes",
         Python(printing,
                {QString::fromUtf8(ProblemLine(WeatherProblem::NoWeather).repeated(kMostCycleLines + 1))}),
         "more than 64 lines"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 peakBefore = PeakMemory();
        CaughtStandardError caught;
        WeatherUpdater updater(std::chrono::minutes(10));
        updater.setCycleCommand(c.command);
        int handedOver = 0;
        QList<bool> ends;
        QObject::connect(&updater, &WeatherUpdater::weatherReported, [&] { ++handedOver; });
        QObject::connect(&updater, &WeatherUpdater::airQualityReported, [&] { ++handedOver; });
        QObject::connect(&updater, &WeatherUpdater::cycleEnded, [&](bool reported) { ends << reported; });
        updater.startCycle();
        ServeUntil([&] { return !updater.cycleRunning(); }, 60'000);
        EXPECT_FALSE(updater.cycleRunning());
        EXPECT_EQ(Children(), QStringList()) << "killed and reaped";
        EXPECT_EQ(ends, QList<bool>{false});
        const QString said = caught.text();
        EXPECT_EQ(Complaints(said), 1) << said.left(2000).toStdString();
        EXPECT_TRUE(said.contains(QLatin1StringView(c.reason))) << said.left(2000).toStdString();
        EXPECT_LE(said.size(), 1000) << "a short complaint, whatever the process wrote";
        EXPECT_GT(updater.msUntilNextCycle(), 590'000) << "the next cycle is scheduled as usual";
        EXPECT_LT(PeakMemory() - peakBefore, qint64(64) << 20) << "no large buffer";
        // Only the good lines before the fault are handed over: none here but the problems.
        EXPECT_EQ(handedOver, 0);
    }
}

// A cycle that runs past its deadline, hung or trickling a byte at a time, is killed and reaped, and
// the next one starts one refresh interval after it did.
TEST_F(UpdaterTest, ACycleEndsAtItsDeadline)
{
    EXPECT_EQ(CycleDeadline(std::chrono::minutes(10)), std::chrono::minutes(2));
    EXPECT_EQ(CycleDeadline(std::chrono::minutes(3)), std::chrono::seconds(90));
    EXPECT_EQ(CycleDeadline(std::chrono::seconds(10)), std::chrono::seconds(5));
    EXPECT_EQ(CycleDeadline(std::chrono::milliseconds(50)), std::chrono::seconds(5));

    const CycleCommand cases[] = {
        {QStringLiteral("/bin/sleep"), {"3019"}},
        Python(QStringLiteral("import os, time\nwhile True:\n    os.write(1, b' ')\n    time.sleep(0.2)")),
    };
    for (const CycleCommand &command : cases) {
        SCOPED_TRACE(command.program.toStdString());
        CaughtStandardError caught;
        WeatherUpdater updater(std::chrono::seconds(10)); // a deadline of 5 s
        updater.setCycleCommand(command);
        QList<bool> ends;
        QObject::connect(&updater, &WeatherUpdater::cycleEnded, [&](bool reported) { ends << reported; });
        updater.startCycle();
        ServeUntil([&] { return !updater.cycleRunning(); }, 30'000);
        EXPECT_FALSE(updater.cycleRunning());
        EXPECT_EQ(Children(), QStringList()) << "killed and reaped";
        EXPECT_EQ(ends, QList<bool>{false});
        EXPECT_EQ(Complaints(caught.text()), 1) << caught.text().toStdString();
        EXPECT_TRUE(caught.text().contains(QStringLiteral("did not end within 5 s")));
        EXPECT_GE(updater.msUntilNextCycle(), 0);
        EXPECT_LE(updater.msUntilNextCycle(), 5'500) << "due one refresh interval after the last start";
        ServeUntil([&] { return updater.cycleRunning(); }, 10'000);
        EXPECT_TRUE(updater.cycleRunning()) << "the next cycle started";
        updater.stop();
        EXPECT_EQ(Children(), QStringList());
    }
}

// A cycle asked for while one runs waits for its end: never two processes at once.
TEST_F(UpdaterTest, OneCycleAtATime)
{
    QTemporaryDir dir;
    const QString starts = dir.filePath(QStringLiteral("starts"));
    WeatherUpdater updater(std::chrono::seconds(10));
    updater.setCycleCommand(
        {QStringLiteral("/bin/sh"), {"-c", "echo $$ >> \"$0\"; exec sleep 3021", starts}});
    const auto started = [&starts] {
        QFile file(starts);
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromLatin1(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                   : QStringList();
    };
    updater.startCycle();
    updater.startCycle();
    updater.startCycle();
    ServeUntil([&] { return started().size() == 1; });
    ServeUntil([&] { return started().size() > 1; }, 2'000);
    EXPECT_EQ(started().size(), 1);
    EXPECT_EQ(Children().size(), 1);
    // At the deadline the first ends, and the one asked for starts.
    ServeUntil([&] { return started().size() > 1; }, 15'000);
    ASSERT_EQ(started().size(), 2);
    EXPECT_NE(::kill(started()[0].toInt(), 0), 0) << "the first had ended";
    EXPECT_EQ(Children().size(), 1);
    updater.stop();
    EXPECT_EQ(Children(), QStringList());
}

// The process passes messages on and goes on at once; each text is told once however many cycles
// send it, and not at all after the protocol ends.
TEST_F(UpdaterTest, AMessageIsToldOnceWithoutWaiting)
{
    QStringList told;
    const MessageBoxHandler previous = SetNoticeHandler([&](const QString &text) { told << text; });
    WeatherRecord record;
    record.city = QStringLiteral("北京");
    const QByteArray lines =
        MessageLine(QStringLiteral("更新标志文件不存在！")) + ReportLine(ReportCode::Weather, record) +
        MessageLine(QStringLiteral("更新标志文件不存在！")) + ReportLine(ReportCode::AirQuality, record);
    WeatherUpdater updater(std::chrono::minutes(10));
    // It reads nothing: a process that waited for an answer would never end.
    updater.setCycleCommand(
        {QStringLiteral("/bin/sh"), {"-c", "printf '%s' \"$0\"", QString::fromUtf8(lines)}});
    int reports = 0;
    QObject::connect(&updater, &WeatherUpdater::airQualityReported, [&] { ++reports; });
    for (int cycle = 0; cycle < 3; ++cycle) {
        updater.startCycle();
        ServeUntil([&] { return !updater.cycleRunning(); });
    }
    SetNoticeHandler(previous);
    EXPECT_EQ(reports, 3);
    EXPECT_EQ(told, QStringList{QStringLiteral("更新标志文件不存在！")});
}

} // namespace
