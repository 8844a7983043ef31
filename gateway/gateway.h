#pragma once

#include "places.h"

#include "core/serviceurls.h"

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

// The built-in gateway: it answers the paths of the weather services a weather cycle reads, in their
// formats, from live sources that need no key (ip-api.com for the location, Open-Meteo for the
// weather and the air quality). Upstream answers are cached per place, asked one at a time, and a
// 429 or an exhausted ip-api allowance pauses that upstream; when an upstream fails, the last good
// answer is served, as long as it is still today's.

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

struct GatewayAnswer
{
    int status = 404;
    QByteArray contentType = "text/plain; charset=utf-8";
    QByteArray body = "not found\n";
};

class GatewayService
{
public:
    GatewayService(UpstreamUrls upstream, QList<Place> places, CacheAges ages = {},
                   WallClock clock = &QDateTime::currentDateTimeUtc);

    // The answer to a GET of target (path and query). Safe to call from any thread; upstream
    // requests are made one at a time.
    GatewayAnswer answer(const QByteArray &target);

private:
    struct Cached
    {
        QJsonObject data;
        std::chrono::steady_clock::time_point fetched;
    };

    GatewayAnswer location();
    GatewayAnswer forecastPage(const QString &code, int page);
    GatewayAnswer airQualityPage(const QString &pinyin);
    // The upstream's JSON answer to url, from the cache while younger than maxAge; a failed request
    // serves the last good answer. Only answers that usable accepts count as good, and a cached one
    // is asked again each time (a forecast stops being usable at midnight).
    enum Upstream { IpLocation, Forecast, AirQuality };
    using Usable = std::function<bool(const QJsonObject &)>;
    std::optional<QJsonObject> upstreamJson(Upstream upstream, const QString &key, const QUrl &url,
                                            std::chrono::seconds maxAge, const Usable &usable);

    UpstreamUrls m_upstream;
    CacheAges m_ages;
    WallClock m_clock;
    PlaceIndex m_places;
    // Decides between places that share a pinyin: the widget asks for its place's forecast before
    // its air quality.
    QString m_lastForecastCode;
    std::mutex m_mutex;
    std::map<QString, Cached> m_cache;
    std::map<Upstream, std::chrono::steady_clock::time_point> m_pausedUntil;
};

// The gateway's HTTP server, on a thread of its own.
class Gateway
{
public:
    Gateway(UpstreamUrls upstream, const QString &cityDirectoryFile,
            WallClock clock = &QDateTime::currentDateTimeUtc);
    ~Gateway();
    Gateway(const Gateway &) = delete;
    Gateway &operator=(const Gateway &) = delete;

    // Listens on address and port (0: any free one); the base URL ("http://127.0.0.1:PORT"), or empty
    // with the reason in error.
    QString start(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0,
                  QString *error = nullptr);

private:
    struct Server;
    std::unique_ptr<Server> m_server;
};
