#include "cyclecommand.h"

#include "builtingateway.h"
#include "cycleinputs.h"
#include "cyclereport.h"

#include "net/http.h"
#include "net/weathercycle.h"

#include <mutex>
#include <optional>

namespace {

struct WhyNot
{
    WeatherProblem problem;
    QString detail;
};

// Why a cycle's weather report has no weather: what the built-in gateway saw of the source of the
// step that gave nothing (the place, else the forecast), or else no network when none of the sources
// accepts a connection (asked only then, briefly), else the step that gave nothing. A source that
// could not be reached through the proxy the environment names is the proxy's failure, not the
// network's.
WhyNot WhyNoWeather(Gateway *gateway, const QStringList &sources, const UpstreamUrls &live,
                    const WeatherRecord &record)
{
    const bool placed = !record.city.isEmpty();
    const UpstreamProblem::Source step =
        placed ? UpstreamProblem::Source::Forecast : UpstreamProblem::Source::IpLocation;
    for (const UpstreamProblem &seen : gateway ? gateway->problems() : QList<UpstreamProblem>{}) {
        if (seen.source != step)
            continue;
        switch (seen.kind) {
        case UpstreamProblem::Kind::Unreachable:
            if (ProxyFor((placed ? live.forecast : live.ipLocation).toUtf8()))
                return {WeatherProblem::Proxy, seen.detail};
            return {WeatherProblem::Offline, seen.detail};
        case UpstreamProblem::Kind::Refused:
            return {WeatherProblem::Refused, seen.detail};
        case UpstreamProblem::Kind::NotUsable:
            return placed ? WhyNot{WeatherProblem::NotToday, {}}
                          : WhyNot{WeatherProblem::NoPlace, seen.detail};
        case UpstreamProblem::Kind::Elsewhere:
            return {WeatherProblem::Abroad, seen.detail};
        }
    }
    constexpr Milliseconds kConnectWait{5'000};
    bool reachable = false;
    std::optional<WhyNot> proxyFailed;
    for (const QString &source : sources) {
        HttpGet probe;
        probe.url = source.toUtf8();
        probe.connectOnly = true;
        probe.options = {{kConnectWait, kConnectWait, kConnectWait, kConnectWait}, kDefaultMaxBodyBytes};
        if (Perform(probe)) {
            reachable = true;
            break;
        }
        if (probe.proxy && !proxyFailed)
            proxyFailed = WhyNot{WeatherProblem::Proxy, probe.error};
    }
    if (!reachable)
        return proxyFailed.value_or(WhyNot{WeatherProblem::Offline, {}});
    return {placed ? WeatherProblem::NoWeather : WeatherProblem::NoPlace, {}};
}

} // namespace

void RunCycle(Settings settings, const QString &appDir, const CycleRun &run,
              const std::function<void(const QByteArray &line)> &writeLine,
              const std::function<void(const QString &text)> &tell)
{
    std::mutex writing; // messages may come from the gateway's threads
    const auto write = [&](const QByteArray &line) {
        const std::lock_guard lock(writing);
        writeLine(line);
    };
    const QStringList sources = WeatherSources(settings);
    const auto gateway = StartBuiltInGateway(settings, appDir);
    if (run.forWidget && gateway)
        gateway->restoreState(run.gatewayState);
    const auto report = [&](ReportCode code, const WeatherRecord &record) {
        if (run.forWidget && code == ReportCode::Weather && record.weather.isEmpty()) {
            const WhyNot why = WhyNoWeather(gateway.get(), sources, settings.upstream, record);
            write(ProblemLine(why.problem, why.detail));
        }
        write(ReportLine(code, record));
    };
    const auto notice = [&](const QString &text) {
        if (run.forWidget)
            write(MessageLine(text));
        else if (tell)
            tell(text);
    };
    RunWeatherCycle(CycleInputsFor(settings, appDir), report, notice);
    if (run.forWidget) {
        if (gateway) {
            // A state longer than the widget reads is left behind: the next gateway asks again.
            const QByteArray state = GatewayStateLine(gateway->state());
            write(state.size() <= kLongestStateLine + 1 ? state : GatewayStateLine({}));
        }
    }
}
