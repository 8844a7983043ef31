/*
 * Runs whole weather cycles against a simulator process and checks the sequence of reports, the
 * fields of the records, the requests made and the icon files left on disk. A typical test alters
 * the data from BaseData(), starts a Simulator with it and passes that to run(), which collects
 * the reports until the cycle returns. Weather reports come first and an AirQuality report closes
 * a cycle that is not stopped. The icon folder belongs to the fixture, so it is empty at the start
 * of a test but shared by the cycles within it.
 */
#include "net/weathercycle.h"

#include "calendar/datetexts.h"
#include "core/gifcheck.h"
#include "core/weathericon.h"
#include "net/http.h"
#include "places/citydirectory.h"
#include "simulator.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

// The arguments fill only the forecast. The cityinfo and sk values are the same for every city and
// differ from the forecasts on purpose of telling the sources apart: a temperature of 15℃~22℃ can
// only come from cityinfo, while 深圳's forecast has 22℃~15℃.
QJsonObject City(const char *name, const char *temp, const char *weather, const char *icon, const char *wind)
{
    return QJsonObject{
        {"name", QString::fromUtf8(name)},
        {"forecast", QJsonObject{{"temp1", QString::fromUtf8(temp)},
                                 {"weather1", QString::fromUtf8(weather)},
                                 {"img1", QString::fromUtf8(icon)},
                                 {"wind1", QString::fromUtf8(wind)}}},
        {"cityinfo", QJsonObject{{"temp1", "15℃"}, {"temp2", "22℃"}, {"weather", "阴"}, {"img1", "d2.gif"}}},
        {"sk", QJsonObject{{"WD", "东北风"}, {"WS", "3级"}}},
    };
}

// The simulator's usual answers: 广东 深圳, a service date, the forecast page, a reading of 42.
QJsonObject BaseData()
{
    // The aqi keys have to match the cityPinyin the cycle reports, which for 深圳 is "shenzuo";
    // under another spelling the reading would not be found and the cycle would retry.
    return QJsonObject{
        {"province", "广东"},
        {"city", "深圳"},
        {"date", "2013年5月22日"},
        {"cities", QJsonObject{{"101280601", City("深圳", "22℃~15℃", "多云", "1", "东北风3级")},
                               {"101280101", City("广州", "21℃~13℃", "晴", "0", "微风")}}},
        {"aqi", QJsonObject{{"shenzuo", 42}, {"guangzhou", 87}}},
    };
}

// One call of the report callback, with the record copied so that it can be checked after the
// cycle has ended.
struct Report
{
    ReportCode code;
    WeatherRecord record;
};

class WeatherCycleTest : public testing::Test
{
protected:
    WeatherCycleInputs inputsFor(const Simulator &simulator) const
    {
        // EXPECT and not ASSERT, since ASSERT can only be used in a function returning void.
        EXPECT_FALSE(simulator.base().isEmpty()) << "the simulator did not start";
        WeatherCycleInputs inputs;
        const QString base = simulator.base();
        // One simulator plays all the services, which it tells apart by path, so every URL is the
        // same base.
        inputs.urls = {base, base, base, base, {base, base}};
        inputs.cityDirectoryFile = CityDirectoryFile(QStringLiteral(ZAVU_SOURCE_DIR));
        inputs.iconDirs = {m_icons.path()};
        // The wait between air quality attempts; kept tiny so that tests with failing attempts
        // finish quickly.
        inputs.airQualityWait = 10ms;
        return inputs;
    }

    // Runs one cycle to its end and returns its reports in order. The adjust function sees the
    // finished inputs, so what it sets overrides the defaults of inputsFor().
    std::vector<Report> run(Simulator &simulator,
                            const std::function<void(WeatherCycleInputs &)> &adjust = {})
    {
        WeatherCycleInputs inputs = inputsFor(simulator);
        if (adjust)
            adjust(inputs);
        std::vector<Report> reports;
        RunWeatherCycle(inputs, [&](ReportCode code, const WeatherRecord &record) {
            reports.push_back({code, record});
        });
        return reports;
    }
    // Hidden files are listed too, so a leftover whose name starts with a dot would also fail the
    // comparisons.
    QStringList iconFiles() const { return QDir(m_icons.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir m_icons;
};

TEST_F(WeatherCycleTest, ForecastPathReportsTwiceWithEveryField)
{
    Simulator simulator(BaseData());
    const std::vector<Report> reports = run(simulator);
    ASSERT_EQ(reports.size(), 2U);
    EXPECT_EQ(reports[0].code, ReportCode::Weather);
    EXPECT_EQ(reports[1].code, ReportCode::AirQuality);
    const WeatherRecord &r = reports[1].record;
    EXPECT_EQ(QStringList({r.year, r.month, r.day, r.lunarMonth, r.lunarDay, r.weekdayCn, r.weekdayEn}),
              QStringList({"2013", "5", "22", "四", "十三", "三", "Wednesday"})); // the service's date
    EXPECT_EQ(QStringList({r.cityPinyin, r.province, r.city}), QStringList({"shenzuo", "广东", "深圳"}));
    EXPECT_EQ(QStringList({r.temperature, r.weather, r.iconCode, r.wind}),
              QStringList({"22℃~15℃", "多云", "1", "东北风3级"}));
    // The reading of 42 becomes the grade 优. The first report has no grade yet, because it goes
    // out before the air quality is known.
    EXPECT_EQ(r.airQuality, u"优");
    EXPECT_TRUE(reports[0].record.airQuality.isEmpty());
    EXPECT_TRUE(r.spare7.isEmpty() && r.spare15.isEmpty());
    // The icon's file name is built from the code: "1" gives d1.gif.
    EXPECT_EQ(iconFiles(), QStringList{"d1.gif"});
}

TEST_F(WeatherCycleTest, FallbackPagesAndLocalDate)
{
    QJsonObject data = BaseData();
    // Without the forecast the record is put together from the other two answers: 15℃ and 22℃ join
    // into the temperature, d2.gif becomes code 2, and 东北风 and 3级 join into the wind.
    data["forecast_available"] = false;
    data.remove("date");
    Simulator simulator(data);
    const std::vector<Report> reports = run(simulator);
    ASSERT_EQ(reports.size(), 2U);
    const WeatherRecord &r = reports[0].record;
    EXPECT_EQ(QStringList({r.temperature, r.weather, r.iconCode, r.wind}),
              QStringList({"15℃~22℃", "阴", "2", "东北风3级"}));
    // With no date from the service, the fields have to equal those made from this computer's
    // date.
    const DateTexts today = DateTextsFor(QDate::currentDate());
    EXPECT_EQ(QStringList({r.year, r.month, r.day, r.weekdayEn}),
              QStringList({today.year, today.month, today.day, today.weekdayEn}));
}

TEST_F(WeatherCycleTest, NoNetworkReportsTheLocalDateAtOnce)
{
    // The URLs stay unset, so no service can be asked; the city directory is a local file and
    // still available.
    WeatherCycleInputs inputs;
    inputs.cityDirectoryFile = CityDirectoryFile(QStringLiteral(ZAVU_SOURCE_DIR));
    inputs.iconDirs = {m_icons.path()};
    inputs.airQualityWait = 60s; // never waited for: there is no pinyin without a location
    std::vector<ReportCode> codes;
    WeatherRecord last;
    RunWeatherCycle(inputs, [&](ReportCode code, const WeatherRecord &record) {
        codes.push_back(code);
        last = record;
    });
    // Both reports come even with nothing fetched, so a receiver waiting for the final one is not
    // left hanging.
    EXPECT_EQ(codes, (std::vector<ReportCode>{ReportCode::Weather, ReportCode::AirQuality}));
    EXPECT_EQ(last.year, QString::number(QDate::currentDate().year()));
    EXPECT_FALSE(last.lunarDay.isEmpty());
    EXPECT_TRUE(last.province.isEmpty() && last.cityPinyin.isEmpty() && last.temperature.isEmpty());
    EXPECT_TRUE(iconFiles().isEmpty());
}

TEST_F(WeatherCycleTest, LocationChangingBetweenAttemptsStartsOver)
{
    QJsonObject data = BaseData();
    // The first lookup gives 深圳, which has no reading, so the cycle looks the place up again after
    // the failed attempt and gets 广州. That makes it start over with a second Weather report; 广州's
    // 87 is then graded 良.
    data["locations"] = QJsonArray{QJsonArray{"广东", "深圳"}, QJsonArray{"广东", "广州"}};
    data["aqi"] = QJsonObject{{"guangzhou", 87}}; // no reading for the first place
    Simulator simulator(data);
    const std::vector<Report> reports = run(simulator);
    ASSERT_EQ(reports.size(), 3U);
    EXPECT_EQ(reports[0].code, ReportCode::Weather);
    EXPECT_EQ(reports[0].record.city, u"深圳");
    EXPECT_EQ(reports[1].code, ReportCode::Weather);
    EXPECT_EQ(reports[1].record.city, u"广州");
    EXPECT_EQ(reports[1].record.weather, u"晴");
    EXPECT_EQ(reports[2].code, ReportCode::AirQuality);
    EXPECT_EQ(reports[2].record.airQuality, u"良");
}

TEST_F(WeatherCycleTest, RestartsAtMostThreeTimes)
{
    QJsonArray alternating;
    // Neighbouring entries differ, so a repeated lookup finds a new place. With no readings at
    // all, only the limit on restarts can end the cycle.
    for (int i = 0; i < 20; ++i)
        alternating.append(i % 2 ? QJsonArray{"广东", "广州"} : QJsonArray{"广东", "深圳"});
    QJsonObject data = BaseData();
    data["locations"] = alternating;
    data["aqi"] = QJsonObject{};
    Simulator simulator(data);
    const std::vector<Report> reports = run(simulator);
    // The first pass and three restarts give 1 + 3 = 4 Weather reports, and the AirQuality report
    // makes 5.
    ASSERT_EQ(reports.size(), 5U); // four passes, then the final report
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(reports[std::size_t(i)].code, ReportCode::Weather);
    EXPECT_EQ(reports[4].code, ReportCode::AirQuality);
}

TEST_F(WeatherCycleTest, ThreeFailedAttempts)
{
    QJsonObject data = BaseData();
    data["aqi"] = QJsonObject{{"shenzuo", QJsonValue::Null}}; // a page without a reading
    Simulator simulator(data);
    const std::vector<Report> reports = run(simulator);
    ASSERT_EQ(reports.size(), 2U);
    EXPECT_TRUE(reports[1].record.airQuality.isEmpty());
    // Every fetch asks twice: three attempts, and a location request after each.
    EXPECT_EQ(simulator.count(QStringLiteral("/?city=shenzuo")), 6);
    // The 1 is the lookup that opens the cycle, so 2 * 4 = 8 requests are expected.
    EXPECT_EQ(simulator.count(QStringLiteral("/iplookup/")), 2 * (1 + 3));
}

TEST_F(WeatherCycleTest, IconIsFetchedOnceAndNeverAgain)
{
    Simulator simulator(BaseData());
    run(simulator);
    // The second cycle finds d1.gif in the folder the first one filled. The count covers both, as
    // they share one simulator and its log.
    run(simulator);
    EXPECT_EQ(simulator.count(QStringLiteral("/m/i/weatherpic/29x20/d1.gif")), 1);
    EXPECT_EQ(iconFiles(), QStringList{"d1.gif"});
}

TEST_F(WeatherCycleTest, HostileIconCodesChangeNothingOnDisk)
{
    for (const char *code : {"../../x", "1/2", "123456789", "..", "d1.gif?x=1", "%2e%2e"}) {
        QJsonObject data = BaseData();
        // QJsonObject values are copies, so the changed code has to be written back level by
        // level, from the forecast out to the data.
        QJsonObject cities = data["cities"].toObject();
        QJsonObject city = cities["101280601"].toObject();
        QJsonObject forecast = city["forecast"].toObject();
        forecast["img1"] = QString::fromLatin1(code);
        city["forecast"] = forecast;
        cities["101280601"] = city;
        data["cities"] = cities;
        Simulator simulator(data);
        const std::vector<Report> reports = run(simulator);
        ASSERT_EQ(reports.size(), 2U);
        EXPECT_TRUE(reports[0].record.iconCode.isEmpty()) << code;
        // Icon paths begin with /m/, so a count of 0 means a refused code does not even lead to a
        // request.
        EXPECT_EQ(simulator.count(QStringLiteral("/m/")), 0) << code;
    }
    EXPECT_TRUE(iconFiles().isEmpty());
    // A code such as ".." must not affect the folder above the icons either.
    EXPECT_TRUE(QDir(m_icons.path() + QStringLiteral("/..")).exists());
}

TEST_F(WeatherCycleTest, StoppingEndsTheCycleWithoutFurtherReports)
{
    QJsonObject data = BaseData();
    data["aqi"] = QJsonObject{{"shenzuo", QJsonValue::Null}}; // the cycle will wait between attempts
    Simulator simulator(data);
    WeatherCycleInputs inputs = inputsFor(simulator);
    // Far longer than the test may take, so the cycle can only end in time if the stop interrupts
    // the wait.
    inputs.airQualityWait = 60s;
    std::vector<ReportCode> codes;
    std::thread stopper;
    QElapsedTimer timer;
    timer.start();
    RunWeatherCycle(inputs, [&](ReportCode code, const WeatherRecord &) {
        codes.push_back(code);
        // The stop has to come from another thread, as this one is busy inside RunWeatherCycle.
        // The callback may run only once: assigning to a thread that is still joinable would
        // terminate the process.
        stopper = std::thread([] {
            std::this_thread::sleep_for(200ms);
            StopAllTransfers(); // as the widget does when it closes
        });
    });
    stopper.join();
    // The stop applies to the whole process, so it is lifted for the tests that follow. Joining
    // first makes sure the stop cannot arrive after this.
    ResumeTransfers();
    EXPECT_EQ(codes, std::vector<ReportCode>{ReportCode::Weather});
    EXPECT_LT(timer.elapsed(), 30'000) << "not the three waits of 60 s";
}

TEST_F(WeatherCycleTest, PlaceFromTheSettingsIsUsedWithoutAsking)
{
    Simulator simulator(BaseData());
    const std::vector<Report> reports = run(simulator, [](WeatherCycleInputs &inputs) {
        inputs.province = QStringLiteral("广东省");
        inputs.city = QStringLiteral("广州市");
    });
    ASSERT_EQ(reports.size(), 2U);
    // The record keeps the name as set, with its 市, yet the weather is that of 广州 in the data, so
    // the lookup copes with the suffixes.
    EXPECT_EQ(reports[1].record.city, u"广州市");
    EXPECT_EQ(reports[1].record.weather, u"晴");
    EXPECT_EQ(simulator.count(QStringLiteral("/iplookup/")), 0);
}

// Whatever a service answers, the cycle ends with its final report and keeps only whole icons.
TEST_F(WeatherCycleTest, FaultyServicesStillEndTheCycle)
{
    // The defaults are shared by the whole process; these copies are put back at the end.
    const HttpOptions fetch = DefaultFetchOptions();
    const HttpOptions download = DefaultDownloadOptions();
    HttpOptions shortOnes = fetch;
    // Shorter than the 5 seconds the simulator is told to stall, so a stalled answer runs into the
    // timeout.
    shortOnes.timeouts = {1s, 1s, 1s, 1s};
    SetDefaultFetchOptions(shortOnes);
    SetDefaultDownloadOptions(shortOnes);
    const struct
    {
        const char *path;
        const char *kind;
    } cases[] = {
        {"/", "404"},
        {"/", "500"},
        {"/", "redirect-loop"},
        {"/", "garbage"},
        {"/data/", "huge"},
        {"/data/", "stall"},
        {"/data/", "cut"},
        {"/data/", "hostile-icon"},
        {"/iplookup/", "moving"},
        {"/?city=", "cut"},
        {"/m/i/weatherpic/", "garbage"},
        {"/m/i/weatherpic/", "cut"},
        {"/m/i/weatherpic/", "stall"},
    };
    // Each case puts one fault on one path and leaves the other services answering as usual.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.kind);
        QJsonObject data = BaseData();
        data["faults"] = QJsonObject{{c.path, c.kind}};
        Simulator simulator(data, {QStringLiteral("--stall-seconds"), QStringLiteral("5"),
                                   QStringLiteral("--seed"), QStringLiteral("1")});
        const std::vector<Report> reports = run(simulator);
        // An assertion, because back() on an empty vector is undefined.
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back().code, ReportCode::AirQuality);
        EXPECT_TRUE(reports.back().record.iconCode.isEmpty() ||
                    IsSafeIconCode(reports.back().record.iconCode));
        for (const QString &name : iconFiles()) {
            QFile icon(m_icons.filePath(name));
            ASSERT_TRUE(icon.open(QIODevice::ReadOnly));
            EXPECT_TRUE(IsCompleteGif(icon.readAll())) << name.toStdString();
            // Removed so that the next case has to fetch the icon again; a file already present
            // would keep its fault from being exercised.
            icon.remove();
        }
    }
    SetDefaultFetchOptions(fetch);
    SetDefaultDownloadOptions(download);
}

} // namespace
