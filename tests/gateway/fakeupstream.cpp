/*
 * Stands in for the forecast, air quality and IP location services, so that a client can be tested
 * without the network. Each connection goes through handle(), which picks the service from the
 * path, waits if that service is on hold, checks the query as the service would, chooses a
 * prepared answer, records the request and sends the reply. Tests set answers with answer() and
 * look at what arrived with requests(). One mutex guards the answers, the record and the hold. To
 * test a request in flight, call hold(), start the request, call waitUntilHeld() and then
 * release().
 */
#include "fakeupstream.h"

#include <QFile>
#include <QSet>
#include <QTimeZone>
#include <QUrl>

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file, so a misspelled
// name shows up as an empty body.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What each service knows. Variables: those of the services' documentation that a client of ours
// could ask for, old names included where the service still takes them.
const QSet<QString> kForecastParameters = {
    "latitude",        "longitude",      "elevation",          "hourly",
    "daily",           "current",        "minutely_15",        "temperature_unit",
    "wind_speed_unit", "windspeed_unit", "precipitation_unit", "timeformat",
    "timezone",        "past_days",      "forecast_days",      "forecast_hours",
    "past_hours",      "start_date",     "end_date",           "models",
    "cell_selection",  "apikey"};
// Has no daily and no units, so a client that sends those to the air quality service is refused
// for an unknown parameter.
const QSet<QString> kAirQualityParameters = {"latitude",      "longitude",      "hourly",     "current",
                                             "domains",       "timeformat",     "timezone",   "past_days",
                                             "forecast_days", "forecast_hours", "past_hours", "start_date",
                                             "end_date",      "cell_selection", "apikey"};
const QSet<QString> kDailyVariables = {"weather_code",
                                       "weathercode",
                                       "temperature_2m_max",
                                       "temperature_2m_min",
                                       "apparent_temperature_max",
                                       "apparent_temperature_min",
                                       "sunrise",
                                       "sunset",
                                       "daylight_duration",
                                       "sunshine_duration",
                                       "uv_index_max",
                                       "precipitation_sum",
                                       "rain_sum",
                                       "showers_sum",
                                       "snowfall_sum",
                                       "precipitation_hours",
                                       "precipitation_probability_max",
                                       "wind_speed_10m_max",
                                       "windspeed_10m_max",
                                       "wind_speed_10m_mean",
                                       "wind_speed_10m_min",
                                       "wind_gusts_10m_max",
                                       "windgusts_10m_max",
                                       "wind_direction_10m_dominant",
                                       "winddirection_10m_dominant",
                                       "shortwave_radiation_sum",
                                       "et0_fao_evapotranspiration"};
// Used for both current and hourly in a forecast query.
const QSet<QString> kCurrentVariables = {"temperature_2m",
                                         "relative_humidity_2m",
                                         "apparent_temperature",
                                         "is_day",
                                         "precipitation",
                                         "rain",
                                         "showers",
                                         "snowfall",
                                         "weather_code",
                                         "weathercode",
                                         "cloud_cover",
                                         "pressure_msl",
                                         "surface_pressure",
                                         "wind_speed_10m",
                                         "windspeed_10m",
                                         "wind_direction_10m",
                                         "winddirection_10m",
                                         "wind_gusts_10m",
                                         "windgusts_10m",
                                         "visibility",
                                         "dew_point_2m"};
// Likewise used for both current and hourly, in an air quality query.
const QSet<QString> kAirQualityVariables = {"pm10",
                                            "pm2_5",
                                            "carbon_monoxide",
                                            "carbon_dioxide",
                                            "nitrogen_dioxide",
                                            "sulphur_dioxide",
                                            "ozone",
                                            "aerosol_optical_depth",
                                            "dust",
                                            "uv_index",
                                            "uv_index_clear_sky",
                                            "ammonia",
                                            "methane",
                                            "european_aqi",
                                            "us_aqi"};
const QSet<QString> kIpApiParameters = {"fields", "lang", "callback"};
const QSet<QString> kIpApiFields = {
    "status",   "message",    "continent",   "continentCode", "country",     "countryCode", "countryCode3",
    "region",   "regionName", "city",        "district",      "zip",         "lat",         "lon",
    "timezone", "offset",     "currentTime", "currency",      "callingCode", "isp",         "org",
    "as",       "asname",     "reverse",     "mobile",        "proxy",       "hosting",     "query"};
const QSet<QString> kIpApiLanguages = {"en", "de", "es", "pt-BR", "fr", "ja", "zh-CN", "ru"};

// Every item of a parameter, whether given as a comma list or repeated.
QStringList Items(const QUrlQuery &query, const QString &name)
{
    // For example hourly=a&hourly=b,c gives a, b and c. An encoded comma separates too, because
    // values are decoded before the split. An absent parameter gives no items, but one present
    // with no value gives a single empty item, which the callers then refuse.
    QStringList items;
    for (const QString &value : query.allQueryItemValues(name, QUrl::FullyDecoded))
        items += value.split(u',');
    return items;
}

// The wording of a decoding error as the service puts it. The path is empty where the caller has
// no single field to name.
QByteArray Corrupted(const QString &path, const QString &type, const QString &value)
{
    return QStringLiteral("Data corrupted at path '%1'. Cannot initialize %2 from invalid String value %3.")
        .arg(path, type, value)
        .toUtf8();
}

// No value returned means accepted, and an absent parameter is accepted. The value is compared
// whole, so a comma list such as ms,kn does not pass.
std::optional<QByteArray> CheckEnum(const QUrlQuery &query, const QString &name, const QString &type,
                                    const QStringList &allowed)
{
    if (!query.hasQueryItem(name))
        return std::nullopt;
    const QString value = query.queryItemValue(name, QUrl::FullyDecoded);
    if (!allowed.contains(value))
        return Corrupted(name, type, value);
    return std::nullopt;
}

std::optional<QByteArray> CheckVariables(const QUrlQuery &query, const QString &name, const QString &type,
                                         const QSet<QString> &known)
{
    for (const QString &item : Items(query, name)) {
        // The message quotes the whole parameter, not just the unknown item: daily=sunrise,foo is
        // reported with the value sunrise,foo.
        if (!known.contains(item))
            return Corrupted(QString(), type, query.queryItemValue(name, QUrl::FullyDecoded));
    }
    return std::nullopt;
}

// Returns the reason for the first problem found, or nothing if the query is acceptable. The order
// of the checks therefore decides which message a query with several mistakes receives.
std::optional<QByteArray> CheckOpenMeteo(FakeUpstream::Endpoint endpoint, const QUrlQuery &query)
{
    const bool forecast = endpoint == FakeUpstream::Endpoint::Forecast;
    // Stricter than the service on purpose, as the message says: a misspelled parameter would
    // otherwise go unnoticed by a test.
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (!(forecast ? kForecastParameters : kAirQualityParameters).contains(name))
            return QStringLiteral("fake upstream: unknown parameter %1 (the real service ignores it)")
                .arg(name)
                .toUtf8();
    }
    // Coordinates: Float lists of the same length, within range.
    QList<float> latitudes;
    QList<float> longitudes;
    // Both names run through the same loop, each with a pointer to the list it fills.
    for (const auto &[name, list] : {std::pair{QStringLiteral("latitude"), &latitudes},
                                     std::pair{QStringLiteral("longitude"), &longitudes}}) {
        for (const QString &item : Items(query, name)) {
            bool ok = false;
            const float value = item.toFloat(&ok);
            if (!ok)
                return Corrupted(QString(), QStringLiteral("Float"), item);
            list->append(value);
        }
    }
    // Also holds when neither is given, since both lists are then empty.
    if (latitudes.size() != longitudes.size())
        return QByteArray("Parameter 'latitude' and 'longitude' must have the same number of elements");
    for (float latitude : latitudes) {
        // Written as a negated range so that NaN is refused too: it parses as a number but fails
        // both comparisons. A latitude of 95 is reported as 95.0.
        if (!(latitude >= -90 && latitude <= 90))
            return QStringLiteral("Latitude must be in range of -90 to 90°. Given: %1.")
                .arg(QString::number(latitude, 'f', 1))
                .toUtf8();
    }
    for (float longitude : longitudes) {
        if (!(longitude >= -180 && longitude <= 180))
            return QStringLiteral("Longitude must be in range of -180 to 180°. Given: %1.")
                .arg(QString::number(longitude, 'f', 1))
                .toUtf8();
    }
    // Besides the word auto, an id passes only if Qt's time zone data on this machine knows it.
    for (const QString &zone : Items(query, QStringLiteral("timezone"))) {
        if (zone != u"auto" && !QTimeZone::isTimeZoneIdAvailable(zone.toUtf8()))
            return QByteArray("Invalid timezone");
    }
    if (forecast) {
        if (auto bad = CheckVariables(query, QStringLiteral("daily"), QStringLiteral("ForecastVariableDaily"),
                                      kDailyVariables))
            return bad;
        // Both parameters take the same variables, and the service names the same type for them in
        // its errors.
        for (const char *name : {"current", "hourly"}) {
            if (auto bad =
                    CheckVariables(query, QString::fromLatin1(name),
                                   QStringLiteral("SurfacePressureAndHeightVariable<VariableAndPreviousDay, "
                                                  "ForecastPressureVariable, ForecastHeightVariable>"),
                                   kCurrentVariables))
                return bad;
        }
    } else {
        for (const char *name : {"current", "hourly"}) {
            if (auto bad =
                    CheckVariables(query, QString::fromLatin1(name),
                                   QStringLiteral("VariableOrDerived<CamsVariable, CamsVariableDerived>"),
                                   kAirQualityVariables))
                return bad;
        }
    }
    // An air quality query cannot get here with either unit, because its parameter list does not
    // contain them. Only timeformat matters for both services.
    if (auto bad = CheckEnum(query, QStringLiteral("wind_speed_unit"), QStringLiteral("WindspeedUnit"),
                             {"kmh", "ms", "mph", "kn"}))
        return bad;
    if (auto bad = CheckEnum(query, QStringLiteral("temperature_unit"), QStringLiteral("TemperatureUnit"),
                             {"celsius", "fahrenheit"}))
        return bad;
    if (auto bad = CheckEnum(query, QStringLiteral("timeformat"), QStringLiteral("Timeformat"),
                             {"iso8601", "unixtime"}))
        return bad;
    if (query.hasQueryItem(QStringLiteral("forecast_days"))) {
        // The limit depends on the service: forecast_days=8 is fine for a forecast, while air
        // quality answers that the allowed range is 0 to 7. Zero is accepted by both.
        const int most = forecast ? 16 : 7;
        bool ok = false;
        const int days = query.queryItemValue(QStringLiteral("forecast_days")).toInt(&ok);
        if (!ok)
            return Corrupted(QStringLiteral("forecast_days"), QStringLiteral("Int"),
                             query.queryItemValue(QStringLiteral("forecast_days")));
        if (days < 0 || days > most)
            return QStringLiteral("Forecast days is invalid. Allowed range 0 to %1. Given %2.")
                .arg(most)
                .arg(days)
                .toUtf8();
    }
    return std::nullopt;
}

// The same contract as CheckOpenMeteo(): a reason, or nothing if the query is acceptable. The
// reasons here are this class's own words, marked by their prefix.
std::optional<QByteArray> CheckIpApi(const QUrlQuery &query)
{
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (!kIpApiParameters.contains(name))
            return QStringLiteral("fake upstream: unknown parameter %1").arg(name).toUtf8();
    }
    if (query.hasQueryItem(QStringLiteral("lang")) &&
        !kIpApiLanguages.contains(query.queryItemValue(QStringLiteral("lang"))))
        return QByteArray("fake upstream: unknown language");
    for (const QString &field : Items(query, QStringLiteral("fields"))) {
        bool numeric = false;
        // Only whether the text is a number matters, the value is dropped. The service takes a
        // number in place of field names, so any unsigned number passes.
        field.toUInt(&numeric);
        if (!numeric && !kIpApiFields.contains(field))
            return QStringLiteral("fake upstream: unknown field %1").arg(field).toUtf8();
    }
    return std::nullopt;
}

// Makes the text key for answers by place. Fixed decimals let different spellings meet: 39.905 and
// 39.9050 both become 39.9050. Places that differ only beyond the fourth decimal share a key.
QString Point(double latitude, double longitude)
{
    return QString::number(latitude, 'f', 4) + u',' + QString::number(longitude, 'f', 4);
}

} // namespace

// Reads from a different directory than Written(), so the same name may exist in both with
// different content.
QByteArray Recorded(const QString &name)
{
    return ReadFile(QStringLiteral(ZAVU_TEST_DATA "/upstream-recorded/") + name);
}

QByteArray Written(const QString &name)
{
    return ReadFile(QStringLiteral(ZAVU_TEST_DATA "/upstream/") + name);
}

// Builds a complete response, headers included, that can be given to answer() as it is. It carries
// the same two extra headers as the constructor's default.
QByteArray IpApiAnswer(double latitude, double longitude)
{
    const QByteArray body =
        QStringLiteral(R"({"status":"success","country":"中国","countryCode":"CN","lat":%1,"lon":%2})")
            .arg(latitude)
            .arg(longitude)
            .toUtf8();
    return TestServer::Response(200, body, {"X-Rl: 44", "X-Ttl: 60"});
}

// Fills in default answers that a test can replace by calling answer() with the same endpoint and
// place. Forecasts exist for three places and air quality for two, with no general answer for
// either, so a valid query for another place gets a 404.
FakeUpstream::FakeUpstream() : m_server([this](TestServer::Connection &c) { handle(c); })
{
    answer(Endpoint::IpApi, TestServer::Response(200, Written(QStringLiteral("ip-api-urumqi.json")),
                                                 {"X-Rl: 44", "X-Ttl: 60"}));
    const auto ok = [](const char *name) {
        return TestServer::Response(200, Written(QString::fromLatin1(name)));
    };
    answer(Endpoint::Forecast, 39.9050, 116.4053, ok("forecast-beijing.json"));
    answer(Endpoint::Forecast, 43.7928, 87.6177, ok("forecast-urumqi.json"));
    answer(Endpoint::Forecast, 18.2479, 109.5083, ok("forecast-sanya.json"));
    answer(Endpoint::AirQuality, 39.9050, 116.4053, ok("air-beijing.json"));
    answer(Endpoint::AirQuality, 18.2479, 109.5083, ok("air-missing.json"));
}

// A handler on hold would otherwise keep its connection open until its own wait runs out, up to a
// minute.
FakeUpstream::~FakeUpstream()
{
    release(); // before the server waits for its connections
}

// Sets the answer used when none matches the place, stored under an empty place. It takes the
// whole response and not just a body, so a test can also supply errors or malformed replies.
void FakeUpstream::answer(Endpoint endpoint, const QByteArray &raw)
{
    std::lock_guard lock(m_mutex);
    m_answers[{endpoint, QString()}] = raw;
}

// Takes precedence over the general answer of the endpoint. It has no effect for IpApi, whose
// requests are looked up without a place.
void FakeUpstream::answer(Endpoint endpoint, double latitude, double longitude, const QByteArray &raw)
{
    std::lock_guard lock(m_mutex);
    m_answers[{endpoint, Point(latitude, longitude)}] = raw;
}

UpstreamUrls FakeUpstream::urls() const
{
    const QString base = QString::fromLatin1(m_server.url(""));
    // All three services share one address, and handle() tells them apart by path.
    return {base, base, base};
}

// Returns a copy made under the lock, so the caller can go through it while further requests are
// being added.
QList<FakeUpstream::Request> FakeUpstream::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

// Only one endpoint is on hold at a time, and a second call replaces the first. Call it before the
// client sends, since a request that has passed the check is not stopped any more.
void FakeUpstream::hold(Endpoint endpoint)
{
    const std::lock_guard lock(m_mutex);
    m_holding = endpoint;
}

// The inner block gives up the lock before the notification, so that woken threads need not wait
// for it again. Calling this with nothing on hold does no harm.
void FakeUpstream::release()
{
    {
        const std::lock_guard lock(m_mutex);
        m_holding.reset();
    }
    m_holdChanged.notify_all();
}

// Counts the requests waiting at this moment, not those held so far. It falls again as they
// continue after a release.
int FakeUpstream::held() const
{
    const std::lock_guard lock(m_mutex);
    return m_held;
}

// Returns at once if enough requests are already waiting, and false if they do not arrive within
// 30 seconds. The same condition variable wakes this wait and the held handlers, which is why the
// notifications go to all waiters.
bool FakeUpstream::waitUntilHeld(int count) const
{
    std::unique_lock lock(m_mutex);
    return m_holdChanged.wait_for(lock, std::chrono::seconds(30), [&] { return m_held >= count; });
}

// Applies the rules of the given service to a query. No value means the service would accept it.
std::optional<QByteArray> FakeUpstream::Refusal(Endpoint endpoint, const QUrlQuery &query)
{
    return endpoint == Endpoint::IpApi ? CheckIpApi(query) : CheckOpenMeteo(endpoint, query);
}

void FakeUpstream::handle(TestServer::Connection &connection)
{
    // The request line holds only path and query, so a made-up host is put in front to give QUrl a
    // complete address to take apart.
    const QUrl url(QStringLiteral("http://upstream") + QString::fromLatin1(connection.request().target));
    Request request;
    request.path = url.path();
    request.query = QUrlQuery(url);
    // The reply unless something better is found: it stays for an unknown path and for a valid
    // query without a prepared answer. Both are still recorded.
    QByteArray raw = TestServer::Response(404, "not found");
    if (request.path == u"/v1/forecast" || request.path == u"/v1/air-quality" ||
        request.path.startsWith(u"/json")) {
        // The outer condition has let through only these paths, so whatever is neither forecast
        // nor air quality here starts with /json.
        request.endpoint = request.path == u"/v1/forecast"      ? Endpoint::Forecast
                           : request.path == u"/v1/air-quality" ? Endpoint::AirQuality
                                                                : Endpoint::IpApi;
        {
            // Held before the answer is chosen: a test may change it meanwhile.
            std::unique_lock lock(m_mutex);
            if (m_holding == request.endpoint) {
                // Counted before the notification, so that waitUntilHeld() sees the new number
                // when it wakes.
                ++m_held;
                m_holdChanged.notify_all();
                // Waiting gives up the mutex, so tests can call answer() or release() meanwhile
                // and other requests go on. After a minute the request continues even without a
                // release, which keeps a forgotten hold from blocking for good.
                m_holdChanged.wait_for(lock, std::chrono::minutes(1),
                                       [&] { return m_holding != request.endpoint; });
                --m_held;
            }
        }
        // An empty reason stands for an accepted query, here and in the recorded request.
        request.reason = Refusal(request.endpoint, request.query).value_or(QByteArray());
        if (!request.reason.isEmpty()) {
            // The quotes are escaped in a copy, because replace() changes the array it is called
            // on and the recorded reason should keep its plain text.
            raw = TestServer::Response(
                400, R"({"error":true,"reason":")" + QByteArray(request.reason).replace('"', "\\\"") + "\"}",
                {"Content-Type: application/json; charset=utf-8"});
        } else {
            // The coordinates are parsed and formatted again to match the stored keys. A missing
            // coordinate or a comma list does not parse as a number and counts as 0, so such a
            // query finds the general answer unless one was set for that place.
            const QString point =
                request.endpoint == Endpoint::IpApi
                    ? QString()
                    : Point(request.query.queryItemValue(QStringLiteral("latitude")).toDouble(),
                            request.query.queryItemValue(QStringLiteral("longitude")).toDouble());
            // Locked anew, since the lock of the hold ended with its block and the checks in
            // between need none.
            std::lock_guard lock(m_mutex);
            auto found = m_answers.find({request.endpoint, point});
            // Nothing for this exact place, so try the general answer of the endpoint.
            if (found == m_answers.end())
                found = m_answers.find({request.endpoint, QString()});
            if (found != m_answers.end())
                raw = found->second;
        }
    }
    // In a status line such as HTTP/1.1 200 OK the code takes the three characters from index 9. A
    // prepared answer without a number there is recorded with status 0.
    request.status = raw.mid(9, 3).toInt();
    {
        // Recorded before the reply goes out, so a client that has received its answer can rely on
        // the request being in requests().
        std::lock_guard lock(m_mutex);
        m_requests.append(request);
    }
    connection.send(raw);
}
