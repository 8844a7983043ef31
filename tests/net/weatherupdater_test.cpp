#include "net/weatherupdater.h"

#include "calendar/citydirectory.h"
#include "net/http.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>

#include "support/coreapplication.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The updater hands reports over through the event loop of the thread it lives on.
class UpdaterTest : public testing::Test
{
protected:
    UpdaterTest()
    {
        // No services: a cycle reports at once from the local clock.
        inputs.cityDirectoryFile = CityDirectoryFile(QStringLiteral(ZAVU_SOURCE_DIR));
        inputs.airQualityAttempts = 1;
    }
    ~UpdaterTest() override { ResumeTransfers(); }

    // Serves the event loop until done() or ten seconds have passed.
    template <typename Done> static void ServeUntil(Done done)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    WeatherCycleInputs inputs;

private:
    std::unique_ptr<QCoreApplication> m_app = EnsureCoreApplication();
};

TEST_F(UpdaterTest, CyclesArePacedByTheRefreshInterval)
{
    WeatherUpdater updater(inputs, std::chrono::seconds(600));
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
    EXPECT_EQ(weather.year, QString::number(QDate::currentDate().year()));
    EXPECT_EQ(airQuality.year, weather.year);
}

// The settings dialog changes the interval and the place while the updater runs: the scheduled cycle
// moves, and the next cycle asks for the new place.
TEST_F(UpdaterTest, ANewIntervalReschedulesAndNewInputsServeTheNextCycle)
{
    WeatherUpdater updater(inputs, std::chrono::hours(2));
    EXPECT_FALSE(updater.cycleRunning());
    updater.startCycle();
    EXPECT_TRUE(updater.cycleRunning());
    ServeUntil([&] { return updater.msUntilNextCycle() >= 0 && !updater.cycleRunning(); });
    ASSERT_GT(updater.msUntilNextCycle(), 3'600'000);
    updater.setRefreshInterval(std::chrono::minutes(10));
    EXPECT_LE(updater.msUntilNextCycle(), 630'000);
    EXPECT_GT(updater.msUntilNextCycle(), 500'000);

    WeatherCycleInputs moved = inputs;
    moved.province = QStringLiteral("广东");
    moved.city = QStringLiteral("深圳");
    updater.setInputs(moved);
    WeatherRecord weather;
    QObject::connect(&updater, &WeatherUpdater::weatherReported,
                     [&](const WeatherRecord &record) { weather = record; });
    updater.startCycle();
    ServeUntil([&] { return !weather.city.isEmpty(); });
    EXPECT_EQ(weather.city, u"深圳");
}

TEST_F(UpdaterTest, AfterStopNothingIsHandedOverOrScheduled)
{
    WeatherUpdater updater(inputs, std::chrono::milliseconds(10));
    int reports = 0;
    QObject::connect(&updater, &WeatherUpdater::weatherReported, [&] { ++reports; });
    QObject::connect(&updater, &WeatherUpdater::airQualityReported, [&] { ++reports; });
    updater.startCycle();
    updater.stop();
    EXPECT_EQ(updater.msUntilNextCycle(), -1);
    updater.startCycle(); // refused once stopped
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(updater.msUntilNextCycle(), -1);
}

} // namespace
