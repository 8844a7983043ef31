#include "gateway.h"

#include "calendar/pinyin.h"
#include "net/http.h"
#include "weathermaps.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kDefaultPause = 60s; // after a 429 that does not say how long
constexpr auto kFailurePause = 60s; // after any other failure: an upstream that is down is not pressed
constexpr qsizetype kLongestRequestHead = 8192;

enum PageKind { ForecastPage, CityInfoPage, ConditionsPage };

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

QByteArray WeatherInfo(QJsonObject info)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("weatherinfo"), info}}).toJson(QJsonDocument::Compact);
}

QString Degrees(double value)
{
    return QString::number(std::lround(value)) + u'℃';
}

// The first element of an array member of a block ("daily" -> "weather_code"[0]).
QJsonValue First(const QJsonObject &data, const char *block, const char *name)
{
    return data.value(QLatin1StringView(block)).toObject().value(QLatin1StringView(name)).toArray().at(0);
}

QJsonValue Current(const QJsonObject &data, const char *name)
{
    return data.value(QStringLiteral("current")).toObject().value(QLatin1StringView(name));
}

QString Number(double value)
{
    return QString::number(value, 'f', 4);
}

} // namespace

GatewayService::GatewayService(UpstreamUrls upstream, QList<Place> places, CacheAges ages)
    : m_upstream(std::move(upstream)), m_ages(ages), m_places(std::move(places))
{
    for (const Place &place : m_places) {
        const QString pinyin = QString::fromLatin1(HanziToPinyin(place.city));
        if (!pinyin.isEmpty() && !m_byPinyin.count(pinyin))
            m_byPinyin[pinyin] = &place;
    }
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
        PageKind page = ForecastPage;
        if (rest.startsWith(u"cityinfo/"))
            page = CityInfoPage, rest = rest.sliced(9);
        else if (rest.startsWith(u"sk/"))
            page = ConditionsPage, rest = rest.sliced(3);
        if (IsCityCode(rest))
            return forecastPage(rest.toString(), page);
    }
    return {}; // icons, probes of other paths, bad codes: not found
}

const Place *GatewayService::placeWithCode(const QString &code) const
{
    for (const Place &place : m_places) {
        if (place.code == code)
            return &place;
    }
    return nullptr;
}

GatewayAnswer GatewayService::location()
{
    const auto data = upstreamJson(IpLocation, QStringLiteral("location"),
                                   m_upstream.ipLocation +
                                       QStringLiteral("/json/?lang=zh-CN&fields=status,message,lat,lon"),
                                   m_ages.location);
    if (!data)
        return Unavailable();
    if (data->value(QStringLiteral("status")).toString() != u"success") {
        m_cache.erase(
            QStringLiteral("location")); // ip-api could not place the address: not an answer to keep
        return Unavailable();
    }
    const Place *place = NearestPlace(m_places, data->value(QStringLiteral("lat")).toDouble(),
                                      data->value(QStringLiteral("lon")).toDouble());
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
    const Place *place = placeWithCode(code);
    if (!place)
        return {};
    const QString url =
        m_upstream.forecast +
        QStringLiteral("/v1/forecast?latitude=%1&longitude=%2"
                       "&daily=weather_code,temperature_2m_max,temperature_2m_min,wind_speed_10m_max,"
                       "wind_direction_10m_dominant&current=temperature_2m,weather_code,wind_speed_10m,"
                       "wind_direction_10m&timezone=Asia%2FShanghai&forecast_days=1&wind_speed_unit=ms")
            .arg(Number(place->latitude), Number(place->longitude));
    const auto data = upstreamJson(Forecast, QStringLiteral("forecast ") + code, url, m_ages.forecast);
    if (!data)
        return Unavailable();

    const QJsonValue high = First(*data, "daily", "temperature_2m_max");
    const QJsonValue low = First(*data, "daily", "temperature_2m_min");
    const auto weather = WeatherForWmoCode(First(*data, "daily", "weather_code").toInt(-1));
    const QDate date = QDate::fromString(First(*data, "daily", "time").toString(), Qt::ISODate);
    if (!high.isDouble() || !low.isDouble() || !weather || !date.isValid())
        return Unavailable();
    QJsonObject info{{QStringLiteral("city"), place->city}, {QStringLiteral("cityid"), code}};
    switch (page) {
    case ForecastPage:
        info[QStringLiteral("date_y")] =
            QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day());
        info[QStringLiteral("temp1")] = Degrees(high.toDouble()) + u'~' + Degrees(low.toDouble());
        info[QStringLiteral("weather1")] = weather->name;
        info[QStringLiteral("img1")] = QString::number(weather->code);
        info[QStringLiteral("wind1")] =
            WindText(First(*data, "daily", "wind_direction_10m_dominant").toDouble(),
                     First(*data, "daily", "wind_speed_10m_max").toDouble());
        break;
    case CityInfoPage:
        info[QStringLiteral("temp1")] = Degrees(low.toDouble());
        info[QStringLiteral("temp2")] = Degrees(high.toDouble());
        info[QStringLiteral("weather")] = weather->name;
        info[QStringLiteral("img1")] = QStringLiteral("d%1.gif").arg(weather->code);
        info[QStringLiteral("img2")] = QStringLiteral("n%1.gif").arg(weather->code);
        break;
    case ConditionsPage: {
        const double speed = Current(*data, "wind_speed_10m").toDouble();
        info[QStringLiteral("temp")] =
            QString::number(std::lround(Current(*data, "temperature_2m").toDouble()));
        info[QStringLiteral("WD")] = WindDirectionName(Current(*data, "wind_direction_10m").toDouble());
        info[QStringLiteral("WS")] = QStringLiteral("%1级").arg(WindForce(speed));
        break;
    }
    }
    return Ok(WeatherInfo(info));
}

GatewayAnswer GatewayService::airQualityPage(const QString &pinyin)
{
    if (!IsPinyin(pinyin))
        return {};
    const auto found = m_byPinyin.find(pinyin);
    if (found == m_byPinyin.end())
        return {};
    const Place *place = found->second;
    const QString url =
        m_upstream.airQuality +
        QStringLiteral("/v1/air-quality?latitude=%1&longitude=%2"
                       "&current=pm2_5,pm10,ozone,nitrogen_dioxide,sulphur_dioxide,carbon_monoxide"
                       "&timezone=Asia%2FShanghai")
            .arg(Number(place->latitude), Number(place->longitude));
    const auto data = upstreamJson(AirQuality, QStringLiteral("air ") + place->code, url, m_ages.airQuality);
    if (!data)
        return Unavailable();
    const auto reading = [&](const char *name) -> std::optional<double> {
        const QJsonValue value = Current(*data, name);
        return value.isDouble() ? std::optional(value.toDouble()) : std::nullopt;
    };
    const std::optional<int> aqi =
        ChineseAqi({reading("pm2_5"), reading("pm10"), reading("ozone"), reading("nitrogen_dioxide"),
                    reading("sulphur_dioxide"), reading("carbon_monoxide")});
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
                                                        const QString &url, std::chrono::seconds maxAge)
{
    const auto now = Clock::now();
    const auto cached = m_cache.find(key);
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
    get.url = url.toUtf8();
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
    m_cache[key] = {document.object(), now};
    return document.object();
}

// The server: a QTcpServer living on its own thread; each request is answered in turn.
struct Gateway::Server
{
    UpstreamUrls upstream;
    QString cityDirectoryFile;
    QThread thread;
    QObject *anchor = nullptr; // lives on thread, as does everything below it
    QTcpServer *tcp = nullptr;
    std::optional<GatewayService> service; // made at the first request, off the starting thread

    Server(UpstreamUrls upstreamUrls, const QString &file)
        : upstream(std::move(upstreamUrls)), cityDirectoryFile(file)
    {
    }

    GatewayAnswer answer(const QByteArray &target)
    {
        if (!service)
            service.emplace(upstream, LoadPlaces(cityDirectoryFile));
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

Gateway::Gateway(UpstreamUrls upstream, const QString &cityDirectoryFile)
    : m_server(std::make_unique<Server>(std::move(upstream), cityDirectoryFile))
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
