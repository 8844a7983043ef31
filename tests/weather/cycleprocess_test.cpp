// The widget's weather cycles, each run by the real zavu binary (`zavu cycle --for-widget`) in a process
// of its own, as WeatherUpdater starts them.
#include "../gateway/fakeupstream.h"
#include "../net/simulator.h"
#include "core/messagebox.h"
#include "net/fetch.h"
#include "places/citydirectory.h"
#include "support/coreapplication.h"
#include "support/fakeclock.h"
#include "support/serveuntil.h"
#include "testserver.h"
#include "weather/cyclereport.h"
#include "weather/cyclesettings.h"
#include "weather/weatherupdater.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The processes this one starts read the clock libfaketime sets, in Beijing time, while it lives.
class ClockedEnvironment
{
public:
    ClockedEnvironment()
    {
        const QProcessEnvironment clocked = FakeClockEnvironment();
        for (const QString &name : clocked.keys())
            qputenv(qPrintable(name), clocked.value(name).toUtf8());
    }
    ~ClockedEnvironment()
    {
        for (const QString &name : FakeClockEnvironment().keys()) {
            if (m_before.contains(name))
                qputenv(qPrintable(name), m_before.value(name).toUtf8());
            else
                qunsetenv(qPrintable(name));
        }
    }
    ClockedEnvironment(const ClockedEnvironment &) = delete;
    ClockedEnvironment &operator=(const ClockedEnvironment &) = delete;

private:
    QProcessEnvironment m_before = QProcessEnvironment::systemEnvironment();
};

class CycleProcessTest : public testing::Test
{
protected:
    CycleProcessTest() { qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8()); } // no settings of the user's
    ~CycleProcessTest() override
    {
        SetMessageBoxHandler({});
        SetNoticeHandler({});
    }

    // The widget's command for services all at base.
    static CycleCommand ServicesAt(const QString &base)
    {
        return {QStringLiteral(ZAVU_BINARY),
                {"--ip-lookup-base-url", base, "--forecast-base-url", base, "--weather-base-url", base,
                 "--air-quality-base-url", base, "--probe-urls", base, "cycle", "--for-widget"}};
    }

    // Runs one cycle to its end; the reports handed over.
    QList<WeatherRecord> runCycle(WeatherUpdater &updater)
    {
        QList<WeatherRecord> reports;
        const auto weather = QObject::connect(&updater, &WeatherUpdater::weatherReported,
                                              [&](const WeatherRecord &record) { reports << record; });
        const auto air = QObject::connect(&updater, &WeatherUpdater::airQualityReported,
                                          [&](const WeatherRecord &record) { reports << record; });
        updater.startCycle();
        EXPECT_TRUE(updater.cycleRunning());
        ServeUntil([&] { return !updater.cycleRunning(); });
        EXPECT_FALSE(updater.cycleRunning()) << "the cycle's process did not end";
        QObject::disconnect(weather);
        QObject::disconnect(air);
        return reports;
    }

private:
    std::unique_ptr<QCoreApplication> m_app = EnsureCoreApplication();
    QTemporaryDir m_config;
};

TEST_F(CycleProcessTest, ReportsComeOverAndTheNextCycleIsScheduled)
{
    QFile data(QStringLiteral(ZAVU_SOURCE_DIR "/tools/simulator/data.json"));
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    Simulator simulator(QJsonDocument::fromJson(data.readAll()).object());
    WeatherUpdater updater(std::chrono::minutes(10));
    updater.setCycleCommand(ServicesAt(simulator.base()));
    const QList<WeatherRecord> reports = runCycle(updater);
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[0].city, u"深圳");
    EXPECT_EQ(reports[0].weather, u"多云");
    EXPECT_EQ(reports[0].temperature, u"22℃~15℃");
    EXPECT_EQ(reports[0].airQuality, u"");
    EXPECT_EQ(reports[1].airQuality, u"优");
    EXPECT_EQ(reports[1].lunarMonth + reports[1].lunarDay, u"十一初七");
    EXPECT_GT(updater.msUntilNextCycle(), 500'000);
}

// As the widget runs a cycle: the settings in force come on the process's input, and the settings
// file is not read (here it names another place and services that refuse every connection).
TEST_F(CycleProcessTest, TheSettingsOnTheInputAreTheOnesInForce)
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/zavu");
    ASSERT_TRUE(QDir().mkpath(config));
    QFile file(config + QStringLiteral("/zavu.conf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[services]\nIpLookupBaseUrl=http://127.0.0.1:1\nForecastBaseUrl=http://127.0.0.1:1\n"
               "WeatherBaseUrl=http://127.0.0.1:1\nAirQualityBaseUrl=http://127.0.0.1:1\n"
               "[widget]\nProvince=北京\nCity=北京\n");
    file.close();
    QFile data(QStringLiteral(ZAVU_SOURCE_DIR "/tools/simulator/data.json"));
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    Simulator simulator(QJsonDocument::fromJson(data.readAll()).object());
    Settings settings;
    settings.urls = {
        simulator.base(), simulator.base(), simulator.base(), simulator.base(), {simulator.base()}};
    WeatherUpdater updater(std::chrono::minutes(10));
    updater.setCycleCommand({QStringLiteral(ZAVU_BINARY),
                             {QStringLiteral("cycle"), QStringLiteral("--for-widget")},
                             CycleSettingsJson(settings)});
    const QList<WeatherRecord> reports = runCycle(updater);
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[0].city, u"深圳");
    EXPECT_EQ(reports[0].weather, u"多云");
    EXPECT_EQ(reports[1].airQuality, u"优");
}

// Settings on the input that are not CycleSettingsJson's end the process at once, saying why: no cycle
// runs on a guess.
TEST_F(CycleProcessTest, UnusableSettingsOnTheInputAreRefused)
{
    const QByteArray good = QJsonDocument(CycleSettingsJson(Settings())).toJson(QJsonDocument::Compact);
    const struct
    {
        const char *what;
        QByteArray input;
        QStringList options;
        int code;
        const char *said;
    } cases[] = {
        {"not JSON", "{}\n{\"City\":\n", {}, 1, "zavu: cycle: the settings on the input are not usable: "},
        {"a field of the wrong type",
         "{}\n" + QByteArray(good).replace("\"City\":\"\"", "\"City\":7") + "\n",
         {},
         1,
         "zavu: cycle: the settings on the input are not usable: City is not a text\n"},
        {"an option besides",
         "{}\n" + good + "\n",
         {"--city", "北京"},
         2,
         "zavu: cycle: the settings came on the input; '--city' would change them\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QProcess process;
        process.start(QStringLiteral(ZAVU_BINARY), c.options + QStringList{"cycle", "--for-widget"});
        process.write(c.input);
        process.closeWriteChannel();
        ASSERT_TRUE(process.waitForFinished(30'000));
        EXPECT_EQ(process.exitCode(), c.code);
        EXPECT_TRUE(process.readAllStandardError().startsWith(c.said));
        EXPECT_EQ(process.readAllStandardOutput(), "") << "no cycle ran";
    }
}

// What the built-in gateway of one cycle's process learnt, the next one goes on from: its answers are
// young, so the second cycle asks the live sources nothing.
TEST_F(CycleProcessTest, TheGatewayOfOneCycleHandsItsAnswersToTheNext)
{
    FakeUpstream upstream;
    upstream.answer(FakeUpstream::Endpoint::IpApi, IpApiAnswer(39.9042, 116.4074));
    upstream.answer(FakeUpstream::Endpoint::Forecast, 39.9050, 116.4053,
                    TestServer::Response(200, Recorded(QStringLiteral("om-forecast-beijing-kunxos.json"))));
    const QString live = upstream.urls().forecast;
    WeatherUpdater updater(std::chrono::minutes(10));
    // On the recording's day (libfaketime): the processes inherit this one's environment.
    const QProcessEnvironment before = QProcessEnvironment::systemEnvironment();
    const QProcessEnvironment clocked = FakeClockEnvironment();
    for (const QString &name : clocked.keys())
        qputenv(qPrintable(name), clocked.value(name).toUtf8());
    updater.setCycleCommand({QStringLiteral("faketime"),
                             {"-f", "@2026-08-27 19:05:00", ZAVU_BINARY, "--ip-location-api-url", live,
                              "--forecast-api-url", live, "--air-quality-api-url", live,
                              "--air-quality-retry-seconds", "0.01", "cycle", "--for-widget"}});
    const QList<WeatherRecord> first = runCycle(updater);
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first[1].weather, u"阴");
    // The recording has no air quality near Beijing: that is asked for at every attempt.
    const auto placeAndForecast = [&upstream] {
        const QList<FakeUpstream::Request> requests = upstream.requests();
        return std::count_if(requests.begin(), requests.end(), [](const FakeUpstream::Request &r) {
            return r.endpoint != FakeUpstream::Endpoint::AirQuality;
        });
    };
    const auto asked = placeAndForecast();
    EXPECT_EQ(asked, 2) << "the location and the forecast";

    const QList<WeatherRecord> second = runCycle(updater);
    for (const QString &name : clocked.keys()) {
        if (before.contains(name))
            qputenv(qPrintable(name), before.value(name).toUtf8());
        else
            qunsetenv(qPrintable(name));
    }
    ASSERT_EQ(second.size(), 2);
    EXPECT_EQ(second[1].weather, u"阴");
    EXPECT_EQ(placeAndForecast(), asked);
}

// A message for the user comes over as a notice, once however often it comes; the cycle does not wait
// for it to be read, and goes on: a service that refuses every page, and the city directory gone
// from res/ under a running widget (a package upgrade), cycle after cycle.
TEST_F(CycleProcessTest, AMessageIsToldOnceAndTheCycleGoesOn)
{
    TestServer refusing([](TestServer::Connection &c) { c.send(TestServer::Response(401, "no")); });
    // The program beside a res/ without its city directory.
    QTemporaryDir upgraded(QFileInfo(QStringLiteral(ZAVU_BINARY)).absolutePath() +
                           QStringLiteral("/upgradeXXXXXX"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZAVU_BINARY), upgraded.filePath(QStringLiteral("zavu"))));
    QFile::setPermissions(upgraded.filePath(QStringLiteral("zavu")), QFile::ReadOwner | QFile::ExeOwner);
    QDir(upgraded.path()).mkdir(QStringLiteral("res"));
    const QDir shipped(QFileInfo(QStringLiteral(ZAVU_BINARY)).absolutePath() + QStringLiteral("/res"));
    for (const QString &entry : shipped.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (entry != u"CityID.xml")
            QFile::link(shipped.filePath(entry), upgraded.filePath(QStringLiteral("res/") + entry));
    }
    QFile data(QStringLiteral(ZAVU_SOURCE_DIR "/tools/simulator/data.json"));
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    Simulator simulator(QJsonDocument::fromJson(data.readAll()).object());
    CycleCommand withoutDirectory = ServicesAt(simulator.base());
    withoutDirectory.program = upgraded.filePath(QStringLiteral("zavu"));

    const struct
    {
        const char *what;
        CycleCommand command;
        const char16_t *message;
    } cases[] = {
        {"a service that refuses", ServicesAt(QString::fromLatin1(refusing.url(""))), kAccessDeniedText},
        {"no city directory", withoutDirectory, kCityDirectoryMissingText},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QStringList told;
        SetNoticeHandler([&](const QString &text) { told << text; });
        // A modal box would hold the cycle up: none may be asked for.
        SetMessageBoxHandler(
            [](const QString &text) { ADD_FAILURE() << "a modal box: " << text.toStdString(); });
        WeatherUpdater updater(std::chrono::minutes(10));
        updater.setCycleCommand(c.command);
        for (int cycle = 0; cycle < 2; ++cycle) {
            const QList<WeatherRecord> reports = runCycle(updater);
            EXPECT_EQ(reports.size(), 2) << "the cycle went on to its end";
        }
        SetNoticeHandler({});
        EXPECT_EQ(told, QStringList{QString::fromUtf16(c.message)});
    }
}

// The environment's own proxy, as offices have one: the cycle asks its gateway on 127.0.0.1 directly
// whatever the proxy variables say (nothing of it reaches the proxy), while the gateway's requests to
// the live sources go through the proxy; a proxy that gives no answer is the cause the widget is told.
TEST_F(CycleProcessTest, AProxyCarriesOnlyTheGatewaysRequests)
{
    // A proxy that records each request and answers none.
    TestServer proxy([](TestServer::Connection &) {});
    const QString proxyUrl = QString::fromLatin1(proxy.url(""));
    FakeUpstream upstream;
    upstream.answer(FakeUpstream::Endpoint::IpApi, IpApiAnswer(39.9042, 116.4074));
    upstream.answer(FakeUpstream::Endpoint::Forecast, 39.9050, 116.4053,
                    TestServer::Response(200, Recorded(QStringLiteral("om-forecast-beijing-kunxos.json"))));
    const QString live = upstream.urls().forecast;
    const QString elsewhere = QStringLiteral("http://upstream.invalid");
    const auto sources = [](const QString &url) {
        return QStringList{"--ip-location-api-url", url, "--forecast-api-url", url,
                           "--air-quality-api-url", url};
    };
    const struct
    {
        const char *what;
        QStringList environment;
        QStringList sources;
        bool weather;            // the weather comes
        const char *detail = ""; // else the proxy's failure, named
    } cases[] = {
        {"http_proxy", {"http_proxy=" + proxyUrl}, sources(live), true},
        {"all_proxy, socks",
         {"all_proxy=socks5://" + QString::fromLatin1(proxy.hostAndPort())},
         sources(live),
         true},
        {"no_proxy without 127.0.0.1",
         {"http_proxy=" + proxyUrl, "all_proxy=" + proxyUrl, "no_proxy=localhost"},
         sources(live),
         true},
        {"the live sources through the proxy",
         {"http_proxy=" + proxyUrl},
         sources(elsewhere),
         false,
         "(http_proxy)"},
        {"a proxy on a closed port",
         {"http_proxy=http://127.0.0.1:1"},
         sources(elsewhere),
         false,
         "no answer through the proxy http://127.0.0.1:1 (http_proxy)"},
    };
    const ClockedEnvironment clocked;
    for (const char *name :
         {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(name);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &pair : c.environment)
            qputenv(qPrintable(pair.section(u'=', 0, 0)), pair.section(u'=', 1).toUtf8());
        const int proxiedBefore = int(proxy.requests().size());
        WeatherUpdater updater(std::chrono::minutes(10));
        updater.setCycleCommand({QStringLiteral("faketime"),
                                 QStringList{"-f", "@2026-08-27 19:05:00", ZAVU_BINARY, "--province", "北京",
                                             "--city", "北京", "--air-quality-retry-seconds", "0.01"}
                                     << c.sources << "cycle"
                                     << "--for-widget"});
        QList<WeatherProblem> problems;
        QString detail;
        QObject::connect(&updater, &WeatherUpdater::problemReported,
                         [&](WeatherProblem problem, const QString &why) {
                             problems << problem;
                             detail = why;
                         });
        const QList<WeatherRecord> reports = runCycle(updater);
        for (const QString &pair : c.environment)
            qunsetenv(qPrintable(pair.section(u'=', 0, 0)));
        ASSERT_EQ(reports.size(), 2);
        const QList<TestServer::Request> proxied = proxy.requests().mid(proxiedBefore);
        for (const TestServer::Request &request : proxied) {
            EXPECT_FALSE(request.head.contains("127.0.0.1") || request.head.contains("localhost"))
                << "a request for this machine reached the proxy: " << request.head.constData();
        }
        if (c.weather) {
            EXPECT_EQ(reports[0].weather, u"阴");
            EXPECT_TRUE(problems.isEmpty());
            continue;
        }
        EXPECT_TRUE(reports[0].weather.isEmpty());
        EXPECT_EQ(problems, QList<WeatherProblem>{WeatherProblem::Proxy});
        EXPECT_TRUE(detail.contains(QLatin1StringView(c.detail))) << detail.toStdString();
        if (QLatin1StringView(c.what) == u"the live sources through the proxy") {
            ASSERT_FALSE(proxied.isEmpty()) << "the gateway follows the user's proxy";
            EXPECT_TRUE(proxied[0].target.startsWith("http://upstream.invalid/"))
                << proxied[0].target.constData();
        }
    }
}

// A process that never starts, writes what is not a report or dies before its last report hands
// nothing over, and the next cycle comes all the same.
TEST_F(CycleProcessTest, AFailedProcessStillLeadsToTheNextCycle)
{
    const CycleCommand failures[] = {
        {QStringLiteral("/nonexistent/zavu"), {}},
        {QStringLiteral("/bin/sh"), {"-c", "echo not a report; echo '{\"code\":9}'; exit 3"}},
        {QStringLiteral("/bin/sh"), {"-c", "kill -9 $$"}},
    };
    for (const CycleCommand &command : failures) {
        SCOPED_TRACE(command.arguments.join(u' ').toStdString());
        WeatherUpdater updater(std::chrono::minutes(10));
        updater.setCycleCommand(command);
        EXPECT_TRUE(runCycle(updater).isEmpty());
        EXPECT_GT(updater.msUntilNextCycle(), 500'000);
    }
}

// A cycle without weather says why before its weather report, and the widget is told: no network
// when no source can be reached, a place abroad (Montréal, as ip-api answered it), a source's refusal
// with its reason (Open-Meteo's recorded 400), an answer for another day (the clock two days on), no
// weather when the place is known but the user's own services give none.
TEST_F(CycleProcessTest, ACycleWithoutWeatherSaysWhy)
{
    FakeUpstream upstream;
    upstream.answer(FakeUpstream::Endpoint::IpApi,
                    TestServer::Response(200, Recorded(QStringLiteral("ipapi-montreal-zhcn-bkrs.json"))));
    FakeUpstream refusing;
    refusing.answer(FakeUpstream::Endpoint::Forecast, 39.9050, 116.4053,
                    TestServer::Response(400, Recorded(QStringLiteral("om-error-400-docs.json"))));
    const QString live = upstream.urls().forecast;
    const QString refusal = refusing.urls().forecast;
    const QString closed = QStringLiteral("http://127.0.0.1:1");
    // A service of the user's own that answers every page with nothing.
    TestServer blank([](TestServer::Connection &c) { c.send(TestServer::Response(200, "")); });
    const QString own = QString::fromLatin1(blank.url(""));
    const QStringList beijing = {"--province", "北京", "--city", "北京", "--ip-location-api-url", closed};
    const struct
    {
        const char *what;
        QStringList options;
        WeatherProblem expected;
        const char *detail; // a part of it
        const char *now = "@2026-12-15 10:00:00";
    } cases[] = {
        {"no network",
         {"--ip-location-api-url", closed, "--forecast-api-url", closed, "--air-quality-api-url", closed},
         WeatherProblem::Offline,
         "Failed to connect"},
        {"a place abroad",
         {"--ip-location-api-url", live, "--forecast-api-url", live, "--air-quality-api-url", live},
         WeatherProblem::Abroad,
         "country CA"},
        {"a refusal",
         QStringList(beijing) << "--forecast-api-url" << refusal << "--air-quality-api-url" << refusal,
         WeatherProblem::Refused, "Cannot initialize WeatherVariable"},
        {"an answer for another day",
         QStringList(beijing) << "--forecast-api-url" << live << "--air-quality-api-url" << live,
         WeatherProblem::NotToday, "", "@2026-12-17 10:00:00"},
        {"services of the user's own that give no weather",
         {"--province", "广东", "--city", "深圳", "--ip-lookup-base-url", own, "--forecast-base-url", own,
          "--weather-base-url", own, "--air-quality-base-url", own, "--probe-urls", own},
         WeatherProblem::NoWeather,
         ""},
    };
    const ClockedEnvironment clocked;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WeatherUpdater updater(std::chrono::minutes(10));
        updater.setCycleCommand({QStringLiteral("faketime"), QStringList{"-f", c.now, ZAVU_BINARY}
                                                                 << c.options << "--air-quality-retry-seconds"
                                                                 << "0.01"
                                                                 << "cycle"
                                                                 << "--for-widget"});
        QList<WeatherProblem> problems;
        QString detail;
        bool reportedWeather = false;
        QObject::connect(&updater, &WeatherUpdater::problemReported,
                         [&](WeatherProblem problem, const QString &why) {
                             problems << problem;
                             detail = why;
                         });
        QObject::connect(&updater, &WeatherUpdater::cycleEnded,
                         [&](bool reported) { reportedWeather = reported; });
        const QList<WeatherRecord> reports = runCycle(updater);
        ASSERT_EQ(reports.size(), 2);
        EXPECT_TRUE(reports[0].weather.isEmpty());
        EXPECT_EQ(problems, QList<WeatherProblem>{c.expected});
        EXPECT_TRUE(detail.contains(QLatin1StringView(c.detail))) << detail.toStdString();
        EXPECT_TRUE(reportedWeather) << "its weather report came, without weather";
    }
}

// A new place stops the cycle running for the old one: its reports never arrive, the new cycle's do.
TEST_F(CycleProcessTest, ARestartDropsTheOldCyclesReports)
{
    WeatherRecord old;
    old.city = QStringLiteral("深圳");
    old.weather = QStringLiteral("多云");
    WeatherUpdater updater(std::chrono::minutes(10));
    // The old place's cycle reports only after a while, like a slow network.
    updater.setCycleCommand({QStringLiteral("/bin/sh"),
                             {"-c", "sleep 2; printf '%s' \"$0\"",
                              QString::fromUtf8(ReportLine(ReportCode::Weather, old) +
                                                ReportLine(ReportCode::AirQuality, old))}});
    QList<WeatherRecord> reports;
    QList<bool> ends;
    QObject::connect(&updater, &WeatherUpdater::weatherReported,
                     [&](const WeatherRecord &r) { reports << r; });
    QObject::connect(&updater, &WeatherUpdater::cycleEnded, [&](bool reported) { ends << reported; });
    updater.startCycle();
    WeatherRecord now = old;
    now.city = QStringLiteral("广州");
    updater.setCycleCommand({QStringLiteral("/bin/sh"),
                             {"-c", "printf '%s' \"$0\"",
                              QString::fromUtf8(ReportLine(ReportCode::Weather, now) +
                                                ReportLine(ReportCode::AirQuality, now))}});
    updater.restartCycle();
    ServeUntil([&] { return !updater.cycleRunning(); });
    ServeUntil([] { return false; }, 2'500); // past when the old cycle would have reported
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].city, u"广州");
    EXPECT_EQ(ends, QList<bool>{true}) << "only the new cycle's end is told";
    EXPECT_GT(updater.msUntilNextCycle(), 500'000);
}

// Whether a process of this user runs the command line given.
bool Running(const QByteArray &commandLine)
{
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (file.open(QIODevice::ReadOnly) && file.readAll() == commandLine)
            return true;
    }
    return false;
}

TEST_F(CycleProcessTest, StopEndsTheRunningProcess)
{
    const QByteArray sleeping("/bin/sleep\0"
                              "3017\0",
                              16);
    WeatherUpdater updater(std::chrono::minutes(10));
    updater.setCycleCommand({QStringLiteral("/bin/sleep"), {"3017"}});
    updater.startCycle();
    ServeUntil([&] { return Running(sleeping); });
    ASSERT_TRUE(Running(sleeping));
    updater.stop();
    EXPECT_FALSE(updater.cycleRunning());
    EXPECT_FALSE(Running(sleeping));
    EXPECT_EQ(updater.msUntilNextCycle(), -1);
}

} // namespace
