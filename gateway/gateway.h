#pragma once

#include "httpserver.h"
#include "places/placeindex.h"

#include "core/serviceurls.h"
#include "net/oldpages.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

// The built-in gateway: it answers the paths of the weather services a weather cycle reads, in their
// formats (net/oldpages.h), from live sources that need no key (ip-api.com for the location,
// Open-Meteo for the weather and the air quality). Upstream answers are cached per place, each asked
// by one request at a time, and a 429 or an exhausted ip-api allowance pauses that upstream; when an
// upstream fails, the last good answer is served, as long as it is still today's.

// The attribution the data's licence asks for wherever the weather it gave is shown.
inline constexpr auto kGatewayAttribution =
    u"Weather data by Open-Meteo.com (CC BY 4.0; air quality from CAMS)";

// How long an upstream answer is used before it is asked again.
struct CacheAges
{
    std::chrono::seconds location = std::chrono::hours(6);
    std::chrono::seconds forecast = std::chrono::minutes(30);
    std::chrono::seconds airQuality = std::chrono::minutes(60);
};

// The time of day the gateway judges answers by ("is this forecast today's?"); tests set it.
using WallClock = std::function<QDateTime()>;

// Why an upstream's last answer served nothing, as the gateway last saw it.
struct UpstreamProblem
{
    enum class Kind {
        Unreachable, // no connection: no network, or the host is blocked
        Refused,     // an answer other than 200, or an error answer: detail is the upstream's reason
        NotUsable,   // an answer that is not for today or not for the place (ip-api's "fail")
        Elsewhere,   // ip-api placed the address away from every listed place: detail says where
    };
    // The upstreams; the numbers are kept in the gateway's saved state (its pauses).
    enum class Source { IpLocation = 0, Forecast = 1, AirQuality = 2 };
    Source source = Source::IpLocation;
    Kind kind = Kind::Unreachable;
    QString detail;
};

class GatewayService
{
public:
    GatewayService(UpstreamUrls upstream, QList<Place> places, CacheAges ages = {},
                   WallClock clock = &QDateTime::currentDateTimeUtc);

    // The answer to a GET of target (path and query). Safe to call from any thread: an answer from
    // the cache never waits for an upstream request, and callers that need the same upstream answer
    // share one request.
    HttpAnswer answer(const QByteArray &target);

    // What the service has learnt (its upstream answers and when they came, its pauses of an upstream),
    // for a service in a later process to go on from: the widget runs each weather cycle, and its
    // gateway, in a process of its own. restoreState takes it back; what it cannot read, it leaves out.
    QJsonObject state() const;
    void restoreState(const QJsonObject &state);

    // The upstreams whose last request in this process served nothing, and why; a good answer
    // clears its upstream's.
    QList<UpstreamProblem> problems() const;

private:
    struct Cached
    {
        QJsonObject data;
        std::chrono::steady_clock::time_point fetched;
    };
    // An upstream request in progress, whose result the callers that wait for it take.
    struct Flight
    {
        bool landed = false;
        std::optional<QJsonObject> result;
    };

    HttpAnswer location();
    HttpAnswer forecastPage(const QString &code, CityPage page);
    HttpAnswer airQualityPage(const QString &pinyin);
    // The upstream's JSON answer to url, from the cache while younger than maxAge; a failed request
    // serves the last good answer. Only answers that usable accepts count as good, and a cached one
    // is asked again each time (a forecast stops being usable at midnight). An answer usable refuses
    // is remembered as long: the upstream is not asked again for that key until maxAge has passed.
    using Upstream = UpstreamProblem::Source;
    using Usable = std::function<bool(const QJsonObject &)>;
    std::optional<QJsonObject> upstreamJson(Upstream upstream, const QString &key, const QUrl &url,
                                            std::chrono::seconds maxAge, const Usable &usable);

    UpstreamUrls m_upstream;
    CacheAges m_ages;
    WallClock m_clock;
    PlaceIndex m_places;
    // Guards everything below; never held during an upstream request.
    mutable std::mutex m_mutex;
    // Decides between places that share a pinyin: the widget asks for its place's forecast before
    // its air quality.
    QString m_lastForecastCode;
    std::map<QString, Cached> m_cache;
    // When an upstream last gave an answer that usable refused (not today's, not for the place), by
    // cache key: it is not asked again while a good answer would still be fresh.
    std::map<QString, std::chrono::steady_clock::time_point> m_refused;
    std::map<Upstream, std::chrono::steady_clock::time_point> m_pausedUntil;
    std::map<Upstream, UpstreamProblem> m_problems;
    std::map<QString, std::shared_ptr<Flight>> m_flights; // by cache key
    std::condition_variable m_landed;
};

// The gateway as the widget's cycle and zavu serve run it: the service behind an HTTP server
// (HttpServer, whose rules it follows). The service is made by the first request that needs it, off
// the starting thread, as it reads the place list.
class Gateway : private HttpHandler
{
public:
    Gateway(UpstreamUrls upstream, const QString &cityDirectoryFile,
            WallClock clock = &QDateTime::currentDateTimeUtc);
    ~Gateway() override;

    // HttpServer::requireSecret and HttpServer::start.
    bool requireSecret(const QByteArray &secret);
    QString start(const QString &address = QStringLiteral("127.0.0.1"), quint16 port = 0,
                  QString *error = nullptr);
    static bool IsValidSecret(const QByteArray &secret) { return HttpServer::IsValidSecret(secret); }
    static bool IsIpAddress(const QString &text) { return HttpServer::IsIpAddress(text); }
    static bool IsLoopbackAddress(const QString &text) { return HttpServer::IsLoopbackAddress(text); }

    // The service's state (GatewayService::state). restoreState is called before start.
    QJsonObject state();
    void restoreState(const QJsonObject &state);
    // GatewayService::problems.
    QList<UpstreamProblem> problems();

private:
    HttpAnswer answer(const QByteArray &target) override;
    GatewayService &service();

    UpstreamUrls m_upstream;
    QString m_cityDirectoryFile;
    WallClock m_clock;
    QJsonObject m_restoredState; // given to the service as it is made
    std::once_flag m_serviceMade;
    std::optional<GatewayService> m_service;
    // Declared last: it goes first, waiting for the answers it is making, before the service goes.
    HttpServer m_server{*this};
};
