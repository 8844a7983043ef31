#include "net/weatherupdater.h"

#include "net/cyclereport.h"

#include <QCoreApplication>

#include "support/coreapplication.h"
#include "support/serveuntil.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The updater's pacing and ending, with a cycle command that only writes its reports (the real cycle
// runs in tests/app/cycleprocess_test.cpp).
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

} // namespace
