/*
 * Turns request targets into location, forecast and air-quality pages made from upstream JSON.
 * Gateway hands each target to one GatewayService, made on first use. Its answer picks the page
 * and finds the place, and upstreamJson supplies the JSON: it caches answers, lets one request
 * serve several callers and pauses an upstream that fails. Pages are made anew from the JSON each
 * time, so a cached answer is judged by the present moment. One mutex guards the cache, pauses,
 * refusals, flights and problems, and is not held during a request. state and restoreState carry
 * answers, pauses and refusals to another process.
 */
#include "gateway.h"

#include "net/http.h"
#include "sources.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kDefaultPause = 60s; // after a 429 that does not say how long
constexpr auto kFailurePause = 60s; // after any other failure: an upstream that is down is not pressed

// One to 12 ASCII digits. Comparing with u'0' and u'9' turns away the digits of other scripts,
// which QChar::isDigit would take; the empty text needs its own test because all_of is true for
// it.
bool IsCityCode(QStringView text)
{
    return !text.isEmpty() && text.size() <= 12 &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// One to 64 letters a to z. The name is written into the page's HTML, where none of these letters
// has a special meaning.
bool IsPinyin(QStringView text)
{
    return !text.isEmpty() && text.size() <= 64 &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'a' && c <= u'z'; });
}

HttpAnswer Ok(const QByteArray &body, const QByteArray &contentType = "text/html; charset=utf-8")
{
    return {200, contentType, body};
}

// A 503 says that the page exists but has no data now; an empty HttpAnswer stands for not found.
HttpAnswer Unavailable()
{
    return {503, "text/plain; charset=utf-8", "no data from the source\n"};
}

// Why an upstream answer served nothing: no connection, a refusal (with the reason Open-Meteo or ip-api
// gives), or an answer that is not for today or the place.
UpstreamProblem ProblemOf(UpstreamProblem::Source source, const HttpGet &get, const QJsonDocument &document,
                          bool failed, const QList<Place> &places)
{
    const QJsonObject object = document.object();
    if (get.status == 0)
        return {source, UpstreamProblem::Kind::Unreachable, get.error};
    // The reason is looked for in "reason", then "message", then the status, so a 200 whose body
    // is not JSON is reported as "HTTP 200".
    if (failed) {
        QString reason = object.value(QStringLiteral("reason")).toString();
        if (reason.isEmpty())
            reason = object.value(QStringLiteral("message")).toString();
        if (reason.isEmpty())
            reason = QStringLiteral("HTTP %1").arg(get.status);
        return {source, UpstreamProblem::Kind::Refused, reason.left(200)};
    }
    QString why;
    // PlaceOfIpLocation is called here only for the text it puts in why. A "success" without a
    // usable place becomes Elsewhere; any other status falls through to NotUsable with the same
    // text.
    if (source == UpstreamProblem::Source::IpLocation) {
        PlaceOfIpLocation(object, places, &why);
        if (object.value(QStringLiteral("status")).toString() == u"success")
            return {source, UpstreamProblem::Kind::Elsewhere, why};
    }
    return {source, UpstreamProblem::Kind::NotUsable, why};
}

// An element of the air-quality page, as its readers find it.
QString Element(QLatin1StringView className, const QString &text)
{
    return QStringLiteral("<div class='%1'>%2</div>").arg(className, text);
}

HttpAnswer WeatherInfo(const std::optional<QJsonObject> &info)
{
    if (!info)
        return Unavailable();
    return Ok(QJsonDocument(QJsonObject{{kWeatherInfoField, *info}}).toJson(QJsonDocument::Compact));
}

} // namespace

GatewayService::GatewayService(UpstreamUrls upstream, QList<Place> places, CacheAges ages, WallClock clock)
    : m_upstream(std::move(upstream)), m_ages(ages), m_clock(std::move(clock)), m_places(std::move(places))
{
}

HttpAnswer GatewayService::answer(const QByteArray &target)
{
    // The target is cut at its first question mark; without one the query is empty and no
    // air-quality page can match.
    const qsizetype question = target.indexOf('?');
    const QString path = QString::fromLatin1(question < 0 ? target : target.left(question));
    const QUrlQuery query(question < 0 ? QString() : QString::fromLatin1(target.mid(question + 1)));
    if (path == kLocationPath)
        return location();
    if (path == kAirQualityPath && query.hasQueryItem(kAirQualityCityItem))
        return airQualityPage(query.queryItemValue(kAirQualityCityItem));
    // The code is checked before it is looked up, remembered or made part of a cache key.
    if (const std::optional<CityPagePlace> page = ReadCityPagePath(path); page && IsCityCode(page->code))
        return forecastPage(page->code, page->page);
    return {}; // icons, probes of other paths, bad codes: not found
}

HttpAnswer GatewayService::location()
{
    // Being usable means giving a known place, so an answer without one is not cached and does not
    // replace the last good one.
    const auto data = upstreamJson(Upstream::IpLocation, QStringLiteral("location"),
                                   IpLocationRequest(m_upstream.ipLocation), m_ages.location,
                                   [this](const QJsonObject &answer) {
                                       return PlaceOfIpLocation(answer, m_places.places()) != nullptr;
                                   });
    const Place *place = data ? PlaceOfIpLocation(*data, m_places.places()) : nullptr;
    if (!place)
        return Unavailable();
    // Before the province, what the old service gave for an address it placed: found, and the country.
    QStringList fields = {QStringLiteral("1"), QStringLiteral("-1"), QStringLiteral("-1"),
                          QStringLiteral("中国")};
    // Fields are found by their position in the tab-separated line: adding or removing one above
    // would shift the province.
    Q_ASSERT(fields.size() == kLocationProvinceField);
    fields << place->province << place->city << QString() << QString();
    return Ok(fields.join(u'\t').toUtf8(), "text/plain; charset=utf-8");
}

// The cache key holds the city code but not the page, so a second page of the same city within
// m_ages.forecast needs no new request.
HttpAnswer GatewayService::forecastPage(const QString &code, CityPage page)
{
    const Place *place = m_places.withCode(code);
    if (!place)
        return {};
    {
        // The lock must end with this block, because upstreamJson takes m_mutex itself.
        // airQualityPage later passes the code along with its pinyin.
        const std::lock_guard lock(m_mutex);
        m_lastForecastCode = code;
    }
    // Any of the three pages makes the answer worth keeping: the date is judged by each page again.
    const auto usable = [this, place](const QJsonObject &answer) {
        // upstreamJson also calls this with m_mutex held, so nothing in here may lock it. The
        // clock is read on each call because the test after the request may fall on the next day.
        const QDateTime now = m_clock();
        const ForecastReading reading = ReadForecast(answer, now);
        return ForecastPage(reading, *place, now) || CityInfoPage(reading, *place, now) ||
               ConditionsPage(reading, *place, now);
    };
    const auto data = upstreamJson(Upstream::Forecast, QStringLiteral("forecast ") + code,
                                   ForecastRequest(m_upstream.forecast, place->latitude, place->longitude),
                                   m_ages.forecast, usable);
    if (!data)
        return Unavailable();
    // Read again after the request: if midnight has passed, the page is judged by the new day, and
    // having nothing for it ends in a 503.
    const QDateTime now = m_clock();
    const ForecastReading reading = ReadForecast(*data, now);
    switch (page) {
    case CityPage::Forecast:
        return WeatherInfo(ForecastPage(reading, *place, now));
    case CityPage::CityInfo:
        return WeatherInfo(CityInfoPage(reading, *place, now));
    case CityPage::Conditions:
        return WeatherInfo(ConditionsPage(reading, *place, now));
    // Unlike the other three, this page is not wrapped in kWeatherInfoField and goes out as
    // application/json.
    case CityPage::ComingDays: {
        const auto days = ComingDaysPage(reading, ReadForecastDays(*data, now), *place, now);
        if (!days)
            return Unavailable();
        return Ok(QJsonDocument(*days).toJson(QJsonDocument::Compact), "application/json; charset=utf-8");
    }
    }
    return {};
}

// Without an index the page is still a 200, with "no reading" under the class notice where the
// value would stand. Only a malformed or unknown name is not found.
HttpAnswer GatewayService::airQualityPage(const QString &pinyin)
{
    if (!IsPinyin(pinyin))
        return {};
    QString lastForecastCode;
    {
        const std::lock_guard lock(m_mutex);
        lastForecastCode = m_lastForecastCode;
    }
    const Place *place = m_places.withPinyin(pinyin, lastForecastCode);
    if (!place)
        return {};
    const auto usable = [this, place](const QJsonObject &answer) {
        return AirQualityIndex(ReadAirQuality(answer), *place, m_clock()).has_value();
    };
    const auto data =
        upstreamJson(Upstream::AirQuality, QStringLiteral("air ") + place->code,
                     AirQualityRequest(m_upstream.airQuality, place->latitude, place->longitude),
                     m_ages.airQuality, usable);
    const std::optional<AqiReading> aqi =
        data ? AirQualityOf(ReadAirQuality(*data), *place, m_clock()) : std::nullopt;
    // The value's element must stay the third line: the main pollutants are added to it below by
    // its index, 2.
    QStringList lines = {
        QStringLiteral("<html><head><meta charset='utf-8'><title>%1 Air Quality</title></head><body>")
            .arg(AirQualityPageName(pinyin)),
        QStringLiteral("<h1>%1</h1>").arg(AirQualityHeading(pinyin)),
        Element(aqi ? kAqiValueClass : QLatin1StringView("notice"),
                aqi ? QString::number(aqi->index) : QStringLiteral("no reading")),
        QStringLiteral("<p>Air quality from CAMS, by Open-Meteo.com</p></body></html>"),
    };
    // On the value's line: a reader takes the page only to the line after the heading.
    if (aqi && !aqi->mainPollutants.isEmpty())
        lines[2] += Element(kMainPollutantClass, aqi->mainPollutants.join(u'、'));
    return Ok((lines.join(u'\n') + u'\n').toUtf8());
}

namespace {

// A state's times are instants of the steady clock, which on Linux is the system's monotonic clock,
// shared by every process: one process's instant means the same in the next. Instants more than this
// before or after now are not taken back: nothing is cached or paused that long.
constexpr auto kFarthestStateInstant = std::chrono::hours(24 * 7);

// JSON numbers are doubles here, which hold whole milliseconds exactly up to 2^53.
double StateInstant(Clock::time_point instant)
{
    return double(std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch()).count());
}

std::optional<Clock::time_point> ReadStateInstant(const QJsonValue &value, Clock::time_point now)
{
    const double ms = value.toDouble();
    const double farthest = double(std::chrono::milliseconds(kFarthestStateInstant).count());
    if (!value.isDouble() || std::abs(ms - StateInstant(now)) > farthest)
        return std::nullopt;
    return Clock::time_point(
        std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(qint64(ms))));
}

} // namespace

// One lock over all three maps saves them as of the same moment. Flights, problems and the last
// forecast code are not kept.
QJsonObject GatewayService::state() const
{
    const std::lock_guard lock(m_mutex);
    QJsonArray answers;
    for (const auto &[key, cached] : m_cache)
        answers.append(
            QJsonObject{{"key", key}, {"fetchedAtMs", StateInstant(cached.fetched)}, {"data", cached.data}});
    QJsonArray pauses;
    // The upstream is saved as its enumerator's number: reordering the enumerators would give a
    // restored pause to another upstream.
    for (const auto &[upstream, until] : m_pausedUntil)
        pauses.append(QJsonObject{{"upstream", int(upstream)}, {"untilMs", StateInstant(until)}});
    QJsonArray refusals;
    for (const auto &[key, when] : m_refused)
        refusals.append(QJsonObject{{"key", key}, {"atMs", StateInstant(when)}});
    return {{"answers", answers}, {"pauses", pauses}, {"refusals", refusals}};
}

// Entries are judged one by one: a malformed one is skipped and the others are still taken.
void GatewayService::restoreState(const QJsonObject &state)
{
    const std::lock_guard lock(m_mutex);
    const auto now = Clock::now();
    for (const auto &value : state.value(QStringLiteral("answers")).toArray()) {
        const QJsonObject answer = value.toObject();
        const QString key = answer.value(QStringLiteral("key")).toString();
        const auto fetched = ReadStateInstant(answer.value(QStringLiteral("fetchedAtMs")), now);
        const QJsonValue data = answer.value(QStringLiteral("data"));
        // A fetch time ahead of now would give a negative age, and the answer would count as fresh
        // for longer than its maxAge. Whether the data still suits the day is left to usable, when
        // it is asked for.
        if (!key.isEmpty() && fetched && *fetched <= now && data.isObject())
            m_cache[key] = {data.toObject(), *fetched};
    }
    for (const auto &value : state.value(QStringLiteral("pauses")).toArray()) {
        const QJsonObject pause = value.toObject();
        // A missing number reads as -1, which the range test below turns away.
        const int upstream = pause.value(QStringLiteral("upstream")).toInt(-1);
        // Unlike the other instants this one may lie ahead of now, as the end of a running pause
        // does; one already past has no effect in upstreamJson.
        const auto until = ReadStateInstant(pause.value(QStringLiteral("untilMs")), now);
        if (upstream >= int(Upstream::IpLocation) && upstream <= int(Upstream::AirQuality) && until)
            m_pausedUntil[Upstream(upstream)] = *until;
    }
    for (const auto &value : state.value(QStringLiteral("refusals")).toArray()) {
        const QJsonObject refusal = value.toObject();
        const QString key = refusal.value(QStringLiteral("key")).toString();
        const auto when = ReadStateInstant(refusal.value(QStringLiteral("atMs")), now);
        if (!key.isEmpty() && when && *when <= now)
            m_refused[key] = *when;
    }
}

// Holds at most one problem for an upstream: a later one replaces it and a good answer removes it.
QList<UpstreamProblem> GatewayService::problems() const
{
    const std::lock_guard lock(m_mutex);
    QList<UpstreamProblem> problems;
    for (const auto &[upstream, problem] : m_problems)
        problems << problem;
    return problems;
}

// Tries in this order: a fresh cached answer, a recent refusal, a request already under way, a
// pause, and only then a request of its own. Refusals and flights belong to a key, pauses and
// problems to the whole upstream, so a failure for one city holds back requests for the others
// too. Gives nullopt when there is nothing to serve.
std::optional<QJsonObject> GatewayService::upstreamJson(Upstream upstream, const QString &key,
                                                        const QUrl &url, std::chrono::seconds maxAge,
                                                        const Usable &usable)
{
    std::unique_lock lock(m_mutex);
    // One instant serves the whole call, so ages and pauses count from before the request: an
    // answer that took 8 s is already 8 s old when it is stored.
    const auto now = Clock::now();
    auto cached = m_cache.find(key);
    if (cached != m_cache.end() && !usable(cached->second.data)) {
        m_cache.erase(cached); // yesterday's forecast: never served again
        cached = m_cache.end();
    }
    if (cached != m_cache.end() && now - cached->second.fetched < maxAge)
        return cached->second.data;
    // Refused lately: asking again would bring the same answer.
    if (const auto refused = m_refused.find(key); refused != m_refused.end()) {
        if (now - refused->second < maxAge) {
            // A refusal restored from a saved state has no problem beside it, so a bare one is
            // entered; try_emplace leaves a problem that already has its reason.
            if (cached == m_cache.end())
                m_problems.try_emplace(upstream,
                                       UpstreamProblem{upstream, UpstreamProblem::Kind::NotUsable, {}});
            return cached != m_cache.end() ? std::optional(cached->second.data) : std::nullopt;
        }
        m_refused.erase(refused);
    }
    // Someone is asking already: their result is ours, whatever it is, so the upstream is asked once.
    if (const auto flying = m_flights.find(key); flying != m_flights.end()) {
        // A copy of the pointer is needed: the asking thread takes the flight out of the map
        // before the waiting ones wake.
        const std::shared_ptr<Flight> flight = flying->second;
        // The wait gives up m_mutex while it sleeps. Flights of all keys share this condition, so
        // the predicate sends a thread back to sleep when another key's flight landed.
        m_landed.wait(lock, [&flight] { return flight->landed; });
        return flight->result;
    }
    const auto paused = m_pausedUntil.find(upstream);
    // A cached answer reaching this point is past maxAge but still usable, which is better than
    // nothing during a pause.
    if (paused != m_pausedUntil.end() && now < paused->second) {
        if (cached != m_cache.end())
            return cached->second.data; // the last good answer
        return std::nullopt;
    }

    const auto flight = std::make_shared<Flight>();
    // Entered before the lock is released, so that a second caller with this key finds the flight
    // and sends no request. Other keys can go on meanwhile.
    m_flights[key] = flight;
    lock.unlock();

    HttpGet get;
    get.url = url.toEncoded();
    get.options = {{10s, 10s, 10s, 10s}, qint64(1024) * 1024};
    QByteArray body;
    // A refusal's body is read too (within the size limit): it gives the reason.
    get.onBody = [&body](const char *data, qsizetype size) {
        body.append(data, size);
        return true;
    };
    const bool answered = Perform(get);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // A failure, which includes a 200 with broken JSON or a true "error", pauses the whole
    // upstream. A sound answer that is merely not usable holds back only this key, for maxAge.
    const bool failed = !answered || get.status != 200 || error.error != QJsonParseError::NoError ||
                        !document.isObject() || document.object().value(QStringLiteral("error")).toBool();
    const bool good = !failed && usable(document.object());

    lock.lock();
    // ip-api counts what is left of its allowance: at 0 nothing more may be asked until it renews.
    const QByteArray left = HeaderValue(get.rawHeaders, "X-Rl");
    const int wait = HeaderValue(get.rawHeaders, "X-Ttl").toInt();
    const int retryAfter = HeaderValue(get.rawHeaders, "Retry-After").toInt();
    // Retry-After goes before X-Ttl, and a missing or unreadable number counts as 0. The failure
    // pause below still applies to a 429: Retry-After 300 stays 300 s, while 20 is raised to 60 s.
    if (get.status == 429)
        m_pausedUntil[upstream] = now + (retryAfter > 0 ? std::chrono::seconds(retryAfter)
                                         : wait > 0     ? std::chrono::seconds(wait)
                                                        : kDefaultPause);
    else if (!left.isNull() && left.trimmed() == "0")
        m_pausedUntil[upstream] = now + std::chrono::seconds(std::max(wait, 1));
    if (failed) {
        // A new entry starts at the clock's epoch, so max then gives now + kFailurePause; a longer
        // pause is not shortened.
        auto &until = m_pausedUntil[upstream];
        until = std::max(until, now + kFailurePause);
    }
    // An answer that says nothing usable (ip-api's "fail", yesterday's forecast) replaces nothing.
    // The last good answer is judged again: the day may have ended during the request.
    if (good)
        m_refused.erase(key);
    else if (!failed)
        m_refused[key] = now;
    if (good)
        m_problems.erase(upstream);
    else
        m_problems[upstream] = ProblemOf(upstream, get, document, failed, m_places.places());
    if (good) {
        m_cache[key] = {document.object(), now};
        flight->result = document.object();
    } else if (const auto kept = m_cache.find(key); kept != m_cache.end() && usable(kept->second.data)) {
        flight->result = kept->second.data;
    }
    // Landing and leaving the map happen under the same lock as the updates above, so the next
    // caller sees either the flight or its outcome.
    flight->landed = true;
    m_flights.erase(key);
    lock.unlock();
    m_landed.notify_all();
    // Nothing writes the result after landing, so it is read without the lock.
    return flight->result;
}

Gateway::Gateway(UpstreamUrls upstream, const QString &cityDirectoryFile, WallClock clock)
    : m_upstream(std::move(upstream)), m_cityDirectoryFile(cityDirectoryFile), m_clock(std::move(clock))
{
}

Gateway::~Gateway() = default;

bool Gateway::requireSecret(const QByteArray &secret)
{
    return m_server.requireSecret(secret);
}

QString Gateway::start(const QString &address, quint16 port, QString *error)
{
    return m_server.start(address, port, error);
}

// The city directory is loaded at the first call, not in the constructor. Threads arriving
// together wait in call_once until one of them has made the service and restored its state, so
// none sees it half ready.
GatewayService &Gateway::service()
{
    std::call_once(m_serviceMade, [this] {
        m_service.emplace(m_upstream, LoadPlaces(m_cityDirectoryFile), CacheAges{}, m_clock);
        m_service->restoreState(m_restoredState);
    });
    return *m_service;
}

HttpAnswer Gateway::answer(const QByteArray &target)
{
    return service().answer(target);
}

// Makes the service if no request has yet, so a state restored earlier is handed on even when
// nothing was asked in between.
QJsonObject Gateway::state()
{
    return service().state();
}

QList<UpstreamProblem> Gateway::problems()
{
    return service().problems();
}

// Only keeps the state; service applies it once, when it is made. Call this before the first
// answer, state or problems: later it changes nothing. It takes no lock, so no other thread may be
// asking yet.
void Gateway::restoreState(const QJsonObject &state)
{
    m_restoredState = state;
}
