#include "gateway.h"

#include "net/http.h"
#include "sources.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrlQuery>

#include <algorithm>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kDefaultPause = 60s; // after a 429 that does not say how long
constexpr auto kFailurePause = 60s; // after any other failure: an upstream that is down is not pressed
constexpr qsizetype kLongestRequestHead = 8192;

enum PageKind { ForecastPageKind, CityInfoPageKind, ConditionsPageKind };

bool IsCityCode(QStringView text)
{
    return !text.isEmpty() && text.size() <= 12 &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool IsPinyin(QStringView text)
{
    return !text.isEmpty() && text.size() <= 64 &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'a' && c <= u'z'; });
}

GatewayAnswer Ok(const QByteArray &body, const QByteArray &contentType = "text/html; charset=utf-8")
{
    return {200, contentType, body};
}

GatewayAnswer Unavailable()
{
    return {503, "text/plain; charset=utf-8", "no data from the source\n"};
}

GatewayAnswer WeatherInfo(const std::optional<QJsonObject> &info)
{
    if (!info)
        return Unavailable();
    return Ok(
        QJsonDocument(QJsonObject{{QStringLiteral("weatherinfo"), *info}}).toJson(QJsonDocument::Compact));
}

} // namespace

GatewayService::GatewayService(UpstreamUrls upstream, QList<Place> places, CacheAges ages, WallClock clock)
    : m_upstream(std::move(upstream)), m_ages(ages), m_clock(std::move(clock)), m_places(std::move(places))
{
}

GatewayAnswer GatewayService::answer(const QByteArray &target)
{
    const qsizetype question = target.indexOf('?');
    const QString path = QString::fromLatin1(question < 0 ? target : target.left(question));
    const QUrlQuery query(question < 0 ? QString() : QString::fromLatin1(target.mid(question + 1)));
    const std::lock_guard lock(m_mutex);
    if (path == u"/iplookup/iplookup.php")
        return location();
    if (path == u"/" && query.hasQueryItem(QStringLiteral("city")))
        return airQualityPage(query.queryItemValue(QStringLiteral("city")));
    if (path.startsWith(u"/data/") && path.endsWith(u".html")) {
        QStringView rest = QStringView(path).sliced(6).chopped(5);
        PageKind page = ForecastPageKind;
        if (rest.startsWith(u"cityinfo/"))
            page = CityInfoPageKind, rest = rest.sliced(9);
        else if (rest.startsWith(u"sk/"))
            page = ConditionsPageKind, rest = rest.sliced(3);
        if (IsCityCode(rest))
            return forecastPage(rest.toString(), page);
    }
    return {}; // icons, probes of other paths, bad codes: not found
}

GatewayAnswer GatewayService::location()
{
    const auto data = upstreamJson(
        IpLocation, QStringLiteral("location"), IpLocationRequest(m_upstream.ipLocation), m_ages.location,
        [this](const QJsonObject &answer) { return PlaceOfIpLocation(answer, m_places.places()); });
    const Place *place = data ? PlaceOfIpLocation(*data, m_places.places()) : nullptr;
    if (!place)
        return Unavailable();
    const QString line = QStringList{QStringLiteral("1"),
                                     QStringLiteral("-1"),
                                     QStringLiteral("-1"),
                                     QStringLiteral("中国"),
                                     place->province,
                                     place->city,
                                     QString(),
                                     QString()}
                             .join(u'\t');
    return Ok(line.toUtf8(), "text/plain; charset=utf-8");
}

GatewayAnswer GatewayService::forecastPage(const QString &code, int page)
{
    const Place *place = m_places.withCode(code);
    if (!place)
        return {};
    m_lastForecastCode = code;
    // Any of the three pages makes the answer worth keeping: the date is judged by each page again.
    const auto usable = [this, place](const QJsonObject &answer) {
        const ForecastReading reading = ReadForecast(answer);
        const QDateTime now = m_clock();
        return ForecastPage(reading, *place, now) || CityInfoPage(reading, *place, now) ||
               ConditionsPage(reading, *place, now);
    };
    const auto data = upstreamJson(Forecast, QStringLiteral("forecast ") + code,
                                   ForecastRequest(m_upstream.forecast, place->latitude, place->longitude),
                                   m_ages.forecast, usable);
    if (!data)
        return Unavailable();
    const ForecastReading reading = ReadForecast(*data);
    const QDateTime now = m_clock();
    switch (page) {
    case ForecastPageKind:
        return WeatherInfo(ForecastPage(reading, *place, now));
    case CityInfoPageKind:
        return WeatherInfo(CityInfoPage(reading, *place, now));
    default:
        return WeatherInfo(ConditionsPage(reading, *place, now));
    }
}

GatewayAnswer GatewayService::airQualityPage(const QString &pinyin)
{
    if (!IsPinyin(pinyin))
        return {};
    const Place *place = m_places.withPinyin(pinyin, m_lastForecastCode);
    if (!place)
        return {};
    const auto usable = [this, place](const QJsonObject &answer) {
        return AirQualityIndex(ReadAirQuality(answer), *place, m_clock()).has_value();
    };
    const auto data =
        upstreamJson(AirQuality, QStringLiteral("air ") + place->code,
                     AirQualityRequest(m_upstream.airQuality, place->latitude, place->longitude),
                     m_ages.airQuality, usable);
    const std::optional<int> aqi =
        data ? AirQualityIndex(ReadAirQuality(*data), *place, m_clock()) : std::nullopt;
    const QString name = pinyin.left(1).toUpper() + pinyin.mid(1);
    QStringList lines = {
        QStringLiteral("<html><head><meta charset='utf-8'><title>%1 Air Quality</title></head><body>")
            .arg(name),
        QStringLiteral("<h1>%1 Real-time Air Quality Index (AQI).</h1>").arg(name),
        aqi ? QStringLiteral("<div class='aqivalue'>%1</div>").arg(*aqi)
            : QStringLiteral("<div class='notice'>no reading</div>"),
        QStringLiteral("<p>Air quality from CAMS, by Open-Meteo.com</p></body></html>"),
    };
    return Ok((lines.join(u'\n') + u'\n').toUtf8());
}

std::optional<QJsonObject> GatewayService::upstreamJson(Upstream upstream, const QString &key,
                                                        const QUrl &url, std::chrono::seconds maxAge,
                                                        const Usable &usable)
{
    const auto now = Clock::now();
    auto cached = m_cache.find(key);
    if (cached != m_cache.end() && !usable(cached->second.data)) {
        m_cache.erase(cached); // yesterday's forecast: never served again
        cached = m_cache.end();
    }
    if (cached != m_cache.end() && now - cached->second.fetched < maxAge)
        return cached->second.data;
    const auto lastGood = [&]() -> std::optional<QJsonObject> {
        if (cached != m_cache.end())
            return cached->second.data;
        return std::nullopt;
    };

    const auto paused = m_pausedUntil.find(upstream);
    if (paused != m_pausedUntil.end() && now < paused->second)
        return lastGood();

    HttpGet get;
    get.url = url.toEncoded();
    get.options = {{10s, 10s, 10s, 10s}, qint64(1024) * 1024};
    QByteArray body;
    get.onHead = [](long status, const QByteArray &) { return status == 200; };
    get.onBody = [&body](const char *data, qsizetype size) {
        body.append(data, size);
        return true;
    };
    const bool answered = Perform(get);
    // ip-api counts what is left of its allowance: at 0 nothing more may be asked until it renews.
    const QByteArray left = HeaderValue(get.rawHeaders, "X-Rl");
    const int wait = HeaderValue(get.rawHeaders, "X-Ttl").toInt();
    const int retryAfter = HeaderValue(get.rawHeaders, "Retry-After").toInt();
    if (get.status == 429)
        m_pausedUntil[upstream] = now + (retryAfter > 0 ? std::chrono::seconds(retryAfter)
                                         : wait > 0     ? std::chrono::seconds(wait)
                                                        : kDefaultPause);
    else if (!left.isNull() && left.trimmed() == "0")
        m_pausedUntil[upstream] = now + std::chrono::seconds(std::max(wait, 1));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (!answered || get.status != 200 || error.error != QJsonParseError::NoError || !document.isObject() ||
        document.object().value(QStringLiteral("error")).toBool()) {
        auto &until = m_pausedUntil[upstream];
        until = std::max(until, now + kFailurePause);
        return lastGood();
    }
    // An answer that says nothing usable (ip-api's "fail", yesterday's forecast) replaces nothing.
    if (!usable(document.object()))
        return lastGood();
    m_cache[key] = {document.object(), now};
    return document.object();
}

// The server: a QTcpServer living on its own thread; each request is answered in turn.
struct Gateway::Server
{
    UpstreamUrls upstream;
    QString cityDirectoryFile;
    WallClock clock;
    QThread thread;
    QObject *anchor = nullptr; // lives on thread, as does everything below it
    QTcpServer *tcp = nullptr;
    std::optional<GatewayService> service; // made at the first request, off the starting thread

    Server(UpstreamUrls upstreamUrls, const QString &file, WallClock wallClock)
        : upstream(std::move(upstreamUrls)), cityDirectoryFile(file), clock(std::move(wallClock))
    {
    }

    GatewayAnswer answer(const QByteArray &target)
    {
        if (!service)
            service.emplace(upstream, LoadPlaces(cityDirectoryFile), CacheAges{}, clock);
        return service->answer(target);
    }

    void serve(QTcpSocket *socket)
    {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            const QByteArray head = socket->property("head").toByteArray() + socket->readAll();
            socket->setProperty("head", head);
            const qsizetype end = head.indexOf("\r\n\r\n");
            if (end < 0 && head.size() <= kLongestRequestHead)
                return;
            GatewayAnswer answer{400, "text/plain; charset=utf-8", "bad request\n"};
            const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
            if (end >= 0 && requestLine.size() == 3 && requestLine[1].startsWith('/')) {
                if (requestLine[0] == "GET")
                    answer = this->answer(requestLine[1]);
                else
                    answer = {405, "text/plain; charset=utf-8", "only GET\n"};
            }
            static const std::map<int, QByteArray> reasons = {{200, "OK"},
                                                              {400, "Bad Request"},
                                                              {404, "Not Found"},
                                                              {405, "Method Not Allowed"},
                                                              {503, "Service Unavailable"}};
            QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
            socket->write("HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasons.at(answer.status) +
                          "\r\nContent-Type: " + answer.contentType +
                          "\r\nContent-Length: " + QByteArray::number(answer.body.size()) +
                          "\r\nConnection: close\r\n\r\n" + answer.body);
            socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
};

Gateway::Gateway(UpstreamUrls upstream, const QString &cityDirectoryFile, WallClock clock)
    : m_server(std::make_unique<Server>(std::move(upstream), cityDirectoryFile, std::move(clock)))
{
}

Gateway::~Gateway()
{
    if (!m_server->anchor)
        return;
    // The server and its connections go on the thread they live on, then the thread ends.
    QMetaObject::invokeMethod(
        m_server->anchor, [this] { delete m_server->tcp; }, Qt::BlockingQueuedConnection);
    m_server->thread.quit();
    m_server->thread.wait();
    delete m_server->anchor;
}

QString Gateway::start(const QHostAddress &address, quint16 port, QString *error)
{
    if (m_server->anchor)
        return {};
    m_server->anchor = new QObject;
    m_server->anchor->moveToThread(&m_server->thread);
    m_server->thread.setObjectName(QStringLiteral("gateway"));
    m_server->thread.start();
    QString base;
    QString why;
    QMetaObject::invokeMethod(
        m_server->anchor,
        [&] {
            m_server->tcp = new QTcpServer(m_server->anchor);
            QObject::connect(m_server->tcp, &QTcpServer::newConnection, m_server->tcp, [this] {
                while (QTcpSocket *socket = m_server->tcp->nextPendingConnection())
                    m_server->serve(socket);
            });
            if (m_server->tcp->listen(address, port)) {
                const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                                         ? u'[' + address.toString() + u']'
                                         : address.toString();
                base = QStringLiteral("http://%1:%2").arg(host).arg(m_server->tcp->serverPort());
            } else {
                why = m_server->tcp->errorString();
            }
        },
        Qt::BlockingQueuedConnection);
    if (base.isEmpty() && error)
        *error = why;
    return base;
}
