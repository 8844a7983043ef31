// One weather cycle through the built-in gateway with a warm cache (every page answered from it),
// and the resident memory the gateway adds: its server thread, the place list and the cached
// answers. bench/run prints both beside their targets.
#include "../tests/gateway/fakeupstream.h"
#include "core/appdir.h"
#include "net/weathercycle.h"
#include "places/citydirectory.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace {

double ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6));
    }
    return 0;
}

void BM_GatewayCycleWarm(benchmark::State &state)
{
    FakeUpstream upstream;
    upstream.answer(FakeUpstream::Endpoint::IpApi, IpApiAnswer(39.905, 116.4053));
    WeatherCycleInputs inputs;
    inputs.cityDirectoryFile = CityDirectoryFile(QStringLiteral(ZAVU_SOURCE_DIR));
    inputs.iconDirs = {}; // no icon is fetched: the shipped set covers every number
    inputs.airQualityWait = std::chrono::milliseconds(0);
    int reports = 0;
    const auto count = [&reports](ReportCode, const WeatherRecord &) { ++reports; };
    // A cycle against a closed port first, so that what any cycle loads (libcurl, iconv, the city
    // directory) is in the baseline.
    const QString closed = QStringLiteral("http://127.0.0.1:1");
    inputs.urls = {closed, closed, closed, closed, {closed, closed}};
    RunWeatherCycle(inputs, count);
    const double before = ResidentKiB();
    // The day of the written answers.
    const WallClock clock = [] {
        return QDateTime::fromString(QStringLiteral("2026-12-15T10:00:00+08:00"), Qt::ISODate);
    };
    Gateway gateway(upstream.urls(), CityDirectoryFile(QStringLiteral(ZAVU_SOURCE_DIR)), clock);
    const QString base = gateway.start();
    inputs.urls = {base, base, base, base, {base, base}};
    RunWeatherCycle(inputs, count); // fills the cache
    for (auto _ : state)
        RunWeatherCycle(inputs, count);
    state.counters["extra_resident_KiB"] = ResidentKiB() - before;
    state.counters["upstream_requests"] = double(upstream.requests().size());
    benchmark::DoNotOptimize(reports);
}
BENCHMARK(BM_GatewayCycleWarm)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // the gateway's thread runs an event loop
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
