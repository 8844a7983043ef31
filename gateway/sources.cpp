/*
 * Builds the request URLs for IP location, forecast and air quality, reads the JSON answers into
 * readings in standard units, and turns those readings into pages with the old field names.
 * Reading does not fail: a value that is missing, malformed or in an unknown unit becomes an empty
 * optional, and the page builders leave its field out. Whether a reading belongs to the place and
 * to today is decided only when a page or index is made from it, by the time zone offset in the
 * answer. The current time comes in as an argument, and nothing is kept between calls.
 */
#include "sources.h"

#include "net/oldpages.h"

#include <QJsonArray>
#include <QTimeZone>
#include <QUrlQuery>

#include <cmath>
#include <initializer_list>

namespace {

QString Coordinate(double value)
{
    // Fixed notation keeps small values out of exponent form: 0.00001 becomes 0.0000, and 39.90421
    // becomes 39.9042.
    return QString::number(value, 'f', 4);
}

// The base and the path are joined as plain text, so the base must end without a slash, as the
// paths begin with one.
QUrl Request(const QString &base, const QString &path, const QList<std::pair<QString, QString>> &items)
{
    QUrl url(base + path);
    QUrlQuery query;
    query.setQueryItems(items);
    url.setQuery(query);
    return url;
}

// The quantities read, with the unit texts Open-Meteo declares for them and how each becomes the
// unit used here.
enum class Quantity { Temperature, Speed, Direction, WmoCode, Concentration };

// Goes by the unit the answer declares, not the one requested, and gives nothing for an unknown
// unit rather than a wrongly scaled number. For example, 50 °F becomes 10 °C and 36 km/h becomes
// 10 m/s.
std::optional<double> InStandardUnit(Quantity quantity, const QString &unit, double value)
{
    switch (quantity) {
    case Quantity::Temperature:
        if (unit == u"°C")
            return value;
        if (unit == u"°F")
            return (value - 32) * 5 / 9;
        return std::nullopt;
    case Quantity::Speed:
        if (unit == u"m/s")
            return value;
        if (unit == u"km/h")
            return value / 3.6;
        if (unit == u"mp/h" || unit == u"mph")
            return value * 0.44704;
        // A knot is 1852 m per hour, so 10 kn is about 5.14 m/s.
        if (unit == u"kn")
            return value * 1852.0 / 3600.0;
        return std::nullopt;
    case Quantity::Direction:
        return unit == u"°" ? std::optional(value) : std::nullopt;
    case Quantity::WmoCode:
        return unit == u"wmo code" ? std::optional(value) : std::nullopt;
    case Quantity::Concentration:
        // Open-Meteo writes μ as the Greek letter; the micro sign is the same unit.
        return unit == u"μg/m³" || unit == u"µg/m³" ? std::optional(value) : std::nullopt;
    }
    return std::nullopt;
}

// One block of an answer ("daily", "current", ...) with its units block. A daily block holds arrays,
// of which one element (a day's) is read.
struct Block
{
    QJsonObject values;
    // Keyed by the same names as the values, so the key under which a value was found also finds
    // its unit.
    QJsonObject units;
    bool arrays = false;
    qsizetype index = 0; // the element of the arrays read: 0 today, 1 tomorrow, ...

    // The value of the first of names that the block has, as given.
    std::pair<QString, QJsonValue> raw(std::initializer_list<const char *> names) const
    {
        for (const char *name : names) {
            const QString key = QString::fromLatin1(name);
            // Presence decides, not usability: a name that is present with a null value is still
            // taken, and the later names are not tried.
            if (!values.contains(key))
                continue;
            const QJsonValue value = values.value(key);
            // A value that is no array counts as an empty one, and an index past the end gives an
            // undefined value. Both then fail the callers' type checks, so no bounds check is
            // needed here.
            return {key, arrays ? value.toArray().at(index) : value};
        }
        return {};
    }

    // The block's values of another day.
    Block atIndex(qsizetype i) const
    {
        // The JSON objects are implicitly shared, so this copy does not duplicate their contents.
        Block other = *this;
        other.index = i;
        return other;
    }

    // Gives a value only if it is a finite JSON number and its declared unit is known. A number
    // sent as a string is refused.
    std::optional<double> number(Quantity quantity, std::initializer_list<const char *> names) const
    {
        const auto [key, value] = raw(names);
        if (!value.isDouble() || !std::isfinite(value.toDouble()))
            return std::nullopt;
        return InStandardUnit(quantity, units.value(key).toString(), value.toDouble());
    }

    std::optional<int> code(std::initializer_list<const char *> names) const
    {
        const std::optional<double> value = number(Quantity::WmoCode, names);
        // Only whole numbers within ±1000 pass, which also keeps the conversion to int in range:
        // 61 is taken, 61.5 is not.
        if (!value || *value != std::floor(*value) || std::abs(*value) > 1000)
            return std::nullopt;
        return int(*value);
    }

    // The day of the block's time: ISO 8601 local time, or seconds since the epoch, which the UTC
    // offset turns into local time.
    std::optional<QDate> day(std::optional<int> utcOffsetSeconds) const
    {
        const auto [key, value] = raw({"time"});
        const QString format = units.value(QStringLiteral("time")).toString();
        QDate date;
        if (format == u"iso8601" && value.isString()) {
            const QString text = value.toString();
            // Ten characters are a bare date such as 2024-05-01; anything else is parsed as a date
            // with a time, such as 2024-05-01T14:00. The text is local time already, so the UTC
            // offset is not applied.
            date = text.size() == 10 ? QDate::fromString(text, Qt::ISODate)
                                     : QDateTime::fromString(text, Qt::ISODate).date();
        } else if (format == u"unixtime" && value.isDouble() && utcOffsetSeconds) {
            const double seconds = value.toDouble();
            // The bound keeps the conversion to a 64-bit integer and the sum in range. The offset
            // is added first and the result read as UTC, which gives the local date: 1714492800 is
            // 16:00 UTC on 30 April 2024, and with 28800 added it falls on 1 May.
            if (std::isfinite(seconds) && std::abs(seconds) < 1e12)
                date = QDateTime::fromSecsSinceEpoch(qint64(seconds) + *utcOffsetSeconds, Qt::UTC).date();
        }
        return date.isValid() ? std::optional(date) : std::nullopt;
    }
};

// A block that is missing or is no object comes out empty, so reads from it give nothing and
// callers need no separate check. The index starts at 0, the first day.
Block BlockOf(const QJsonObject &answer, const char *name, const char *unitsName, bool arrays)
{
    return {answer.value(QLatin1StringView(name)).toObject(),
            answer.value(QLatin1StringView(unitsName)).toObject(), arrays};
}

// For the top-level fields, which have no units block to check against.
std::optional<double> Number(const QJsonObject &object, const char *name)
{
    const QJsonValue value = object.value(QLatin1StringView(name));
    return value.isDouble() && std::isfinite(value.toDouble()) ? std::optional(value.toDouble())
                                                               : std::nullopt;
}

std::optional<int> UtcOffset(const QJsonObject &answer)
{
    const std::optional<double> offset = Number(answer, "utc_offset_seconds");
    // Real offsets lie within ±14 h and are whole minutes at least.
    if (!offset || std::abs(*offset) > 14 * 3600 || *offset != std::floor(*offset))
        return std::nullopt;
    return int(*offset);
}

AnswerFrame FrameOf(const QJsonObject &answer)
{
    return {UtcOffset(answer), Number(answer, "latitude"), Number(answer, "longitude")};
}

QString Degrees(double celsius)
{
    // Rounds halves away from zero, so 22.5 gives 23℃. Since the rounded value is an integer, -0.4
    // gives 0℃ and not -0℃.
    return QString::number(std::lround(celsius)) + u'℃';
}

// Whether the reading is the place's forecast starting today: its first day (or, without a daily
// block, its current conditions) falls on today in the answer's time zone.
bool IsTodaysForecast(const ForecastReading &reading, const Place &place, const QDateTime &now)
{
    const std::optional<QDate> today = TodayAt(now, reading.utcOffsetSeconds);
    if (!today || !IsForPlace(reading.latitude, reading.longitude, place))
        return false;
    // The current conditions count only if the reading has no day at all; a day other than today
    // is refused even if they are of today. Today is known at this point, so an empty current day
    // cannot match it.
    return reading.day ? *reading.day == *today : reading.currentDay == today;
}

// The fields every page has: the place's name and code.
constexpr qsizetype kHeadFields = 2;

QJsonObject PageHead(const Place &place)
{
    // kHeadFields must equal the number of fields set here, or UnlessEmpty misjudges which pages
    // are empty.
    return {{kCityNameField, place.city}, {kCityCodeField, place.code}};
}

// The page, unless it holds no more than its head.
std::optional<QJsonObject> UnlessEmpty(const QJsonObject &page)
{
    return page.size() > kHeadFields ? std::optional(page) : std::nullopt;
}

} // namespace

QUrl IpLocationRequest(const QString &base)
{
    // The path holds no address, so ip-api locates the one the request comes from. The fields
    // asked for are those PlaceOfIpLocation reads.
    return Request(base, QStringLiteral("/json/"),
                   {{QStringLiteral("lang"), QStringLiteral("zh-CN")},
                    {QStringLiteral("fields"), QStringLiteral("status,message,countryCode,lat,lon")}});
}

QUrl ForecastRequest(const QString &base, double latitude, double longitude)
{
    // The names asked for are the ones the forecast readers look up, so a quantity added here
    // needs its counterpart there. The time zone makes the daily values run from midnight to
    // midnight in China.
    return Request(
        base, QStringLiteral("/v1/forecast"),
        {{QStringLiteral("latitude"), Coordinate(latitude)},
         {QStringLiteral("longitude"), Coordinate(longitude)},
         {QStringLiteral("daily"), QStringLiteral("weather_code,temperature_2m_max,temperature_2m_min,"
                                                  "wind_speed_10m_max,wind_direction_10m_dominant")},
         {QStringLiteral("current"), QStringLiteral("temperature_2m,wind_speed_10m,wind_direction_10m")},
         {QStringLiteral("timezone"), QStringLiteral("Asia/Shanghai")},
         {QStringLiteral("forecast_days"), QString::number(kForecastDays)},
         {QStringLiteral("wind_speed_unit"), QStringLiteral("ms")}});
}

QUrl AirQualityRequest(const QString &base, double latitude, double longitude)
{
    // ReadAirQuality reads each of these pollutants, and AirQualityOf gives no index if one is
    // missing, so dropping a name here would end the index altogether.
    return Request(base, QStringLiteral("/v1/air-quality"),
                   {{QStringLiteral("latitude"), Coordinate(latitude)},
                    {QStringLiteral("longitude"), Coordinate(longitude)},
                    {QStringLiteral("current"), QStringLiteral("pm2_5,pm10,ozone,nitrogen_dioxide,"
                                                               "sulphur_dioxide,carbon_monoxide")},
                    {QStringLiteral("timezone"), QStringLiteral("Asia/Shanghai")}});
}

// Returns a pointer into places, valid only as long as that list is unchanged, or null with the
// reason in error. The error may be null, and it is left untouched on success.
const Place *PlaceOfIpLocation(const QJsonObject &answer, const QList<Place> &places, QString *error)
{
    const auto fail = [error](const QString &reason) -> const Place * {
        if (error)
            *error = reason;
        return nullptr;
    };
    if (answer.value(QStringLiteral("status")).toString() != u"success")
        return fail(QStringLiteral("ip-api could not place the address: %1")
                        .arg(answer.value(QStringLiteral("message")).toString()));
    const QString country = answer.value(QStringLiteral("countryCode")).toString();
    // A missing country code reads as empty text and is refused here as well.
    if (country != u"CN")
        return fail(QStringLiteral("the address is not in mainland China (country %1)").arg(country));
    const std::optional<double> latitude = Number(answer, "lat");
    const std::optional<double> longitude = Number(answer, "lon");
    // Points outside the range of latitudes and longitudes are refused before the search, which
    // would find a nearest place for them too.
    if (!latitude || !longitude || std::abs(*latitude) > 90 || std::abs(*longitude) > 180)
        return fail(QStringLiteral("the answer has no point"));
    const Place *place = NearestPlace(places, *latitude, *longitude);
    if (!place)
        return fail(QStringLiteral("no listed places"));
    const double distance = DistanceKm(*latitude, *longitude, place->latitude, place->longitude);
    // Some place is nearest to any point, however remote, so without this limit a point far from
    // all listed places would still be given one of them.
    if (distance > kMaxLocationDistanceKm)
        return fail(QStringLiteral("the nearest listed place (%1) is %2 km away")
                        .arg(place->city)
                        .arg(std::lround(distance)));
    return place;
}

ForecastReading ReadForecast(const QJsonObject &answer, const QDateTime &now)
{
    ForecastReading reading;
    // Fills only the part the reading shares with the other answers: the offset and the
    // coordinates.
    static_cast<AnswerFrame &>(reading) = FrameOf(answer);

    // Today's values; the names before Open-Meteo's renaming of 2023 are read too.
    Block daily = BlockOf(answer, "daily", "daily_units", true);
    // An answer fetched yesterday may still cover today. With the days 1, 2 and 3 May and today 2
    // May, the block moves to index 1, and all daily reads below take that element. If today is
    // unknown or not listed, index 0 stays, and its day then keeps the page builders from using
    // the values.
    if (const std::optional<QDate> today = TodayAt(now, reading.utcOffsetSeconds)) {
        constexpr qsizetype kMostDays = 16; // as far as Open-Meteo forecasts
        const qsizetype count = daily.values.value(QStringLiteral("time")).toArray().size();
        for (qsizetype i = 0; i < std::min(count, kMostDays); ++i) {
            // Today has a value here, so a day that cannot be read does not match it.
            if (daily.atIndex(i).day(reading.utcOffsetSeconds) == today) {
                daily = daily.atIndex(i);
                break;
            }
        }
    }
    reading.day = daily.day(reading.utcOffsetSeconds);
    reading.high = daily.number(Quantity::Temperature, {"temperature_2m_max"});
    reading.low = daily.number(Quantity::Temperature, {"temperature_2m_min"});
    reading.wmoCode = daily.code({"weather_code", "weathercode"});
    reading.windSpeed = daily.number(Quantity::Speed, {"wind_speed_10m_max", "windspeed_10m_max"});
    reading.windDirection =
        daily.number(Quantity::Direction, {"wind_direction_10m_dominant", "winddirection_10m_dominant"});

    // The current conditions; the old current_weather block counts only with its units block.
    Block current = BlockOf(answer, "current", "current_units", false);
    const char *temperature = "temperature_2m";
    const char *speed = "wind_speed_10m";
    const char *direction = "wind_direction_10m";
    // The choice goes by the presence of the key alone: an answer with a current block, even an
    // empty one, is not completed from the old block. The old block also names its fields
    // differently, so the names change along with it.
    if (!answer.contains(QStringLiteral("current"))) {
        current = BlockOf(answer, "current_weather", "current_weather_units", false);
        temperature = "temperature", speed = "windspeed", direction = "winddirection";
    }
    // The current conditions have a day of their own, which can differ from the daily block's;
    // ConditionsPage checks it separately.
    reading.currentDay = current.day(reading.utcOffsetSeconds);
    reading.temperature = current.number(Quantity::Temperature, {temperature});
    reading.currentWindSpeed = current.number(Quantity::Speed, {speed});
    reading.currentWindDirection = current.number(Quantity::Direction, {direction});
    return reading;
}

// Gives at most kForecastDays days in rising order, beginning with today when today is known. With
// 1, 2 and 3 May in the answer and today 2 May, the first only serves the order check, and the
// other two are returned if the limit allows.
std::vector<ForecastDay> ReadForecastDays(const QJsonObject &answer, const QDateTime &now)
{
    constexpr qsizetype kMostDays = 16; // as far as Open-Meteo forecasts
    const std::optional<int> utcOffset = UtcOffset(answer);
    const std::optional<QDate> today = TodayAt(now, utcOffset);
    const Block daily = BlockOf(answer, "daily", "daily_units", true);
    const qsizetype count =
        std::min<qsizetype>(daily.values.value(QStringLiteral("time")).toArray().size(), kMostDays);
    std::vector<ForecastDay> days;
    std::optional<QDate> previous;
    // The two limits differ: past days use up the scan of the answer but not the places in the
    // result.
    for (qsizetype i = 0; i < count && days.size() < std::size_t(kForecastDays); ++i) {
        const Block day = daily.atIndex(i);
        const std::optional<QDate> date = day.day(utcOffset);
        // An unreadable, repeated or earlier date ends the list, while the days before it are
        // kept.
        if (!date || (previous && *date <= *previous))
            break; // the days must follow one another
        // Set before past days are skipped, so that the order check covers them as well.
        previous = date;
        // When the answer has no usable offset, today is unknown and no day is skipped.
        if (today && *date < *today)
            continue;
        // A day is kept even if all its values are missing; ComingDaysPage leaves such days out.
        days.push_back({*date, day.number(Quantity::Temperature, {"temperature_2m_max"}),
                        day.number(Quantity::Temperature, {"temperature_2m_min"}),
                        day.code({"weather_code", "weathercode"})});
    }
    return days;
}

AirQualityReading ReadAirQuality(const QJsonObject &answer)
{
    AirQualityReading reading;
    static_cast<AnswerFrame &>(reading) = FrameOf(answer);
    const Block current = BlockOf(answer, "current", "current_units", false);
    reading.currentDay = current.day(reading.utcOffsetSeconds);
    const auto concentration = [&](const char *name) {
        return current.number(Quantity::Concentration, {name});
    };
    // The values are assigned by position, so their order must stay that of the members of
    // Pollutants.
    reading.pollutants = {concentration("pm2_5"),           concentration("pm10"),
                          concentration("ozone"),           concentration("nitrogen_dioxide"),
                          concentration("sulphur_dioxide"), concentration("carbon_monoxide")};
    return reading;
}

// Open-Meteo answers with the coordinates of the grid cell it used, not those requested, so an
// exact match cannot be expected. Each axis is compared on its own, with the limit included, and a
// missing coordinate counts as no match.
bool IsForPlace(std::optional<double> latitude, std::optional<double> longitude, const Place &place)
{
    return latitude && longitude && std::abs(*latitude - place.latitude) <= kMaxGridOffsetDegrees &&
           std::abs(*longitude - place.longitude) <= kMaxGridOffsetDegrees;
}

std::optional<QDate> TodayAt(const QDateTime &now, std::optional<int> utcOffsetSeconds)
{
    if (!utcOffsetSeconds || !now.isValid())
        return std::nullopt;
    // The shifted time is still labelled UTC, but its date is the local one: 17:00 UTC on 30 April
    // plus 28800 seconds is 01:00 on 1 May. Converting to UTC first makes the result independent
    // of the time zone that now is given in.
    return now.toUTC().addSecs(*utcOffsetSeconds).date();
}

std::optional<QJsonObject> ForecastPage(const ForecastReading &reading, const Place &place,
                                        const QDateTime &now)
{
    // IsTodaysForecast also accepts a reading without a day on the strength of its current
    // conditions. The second test excludes that, since the day is dereferenced below.
    if (!IsTodaysForecast(reading, place, now) || !reading.day)
        return std::nullopt;
    QJsonObject page = PageHead(place);
    // The range needs both ends and puts the high first, as in 28℃~17℃.
    if (reading.high && reading.low)
        page[kForecastTemperatureField] = Degrees(*reading.high) + u'~' + Degrees(*reading.low);
    // The name and the icon appear together or not at all; a code without a matching weather
    // leaves both out.
    if (const auto weather = reading.wmoCode ? WeatherForWmoCode(*reading.wmoCode) : std::nullopt) {
        page[kForecastWeatherField] = weather->name;
        page[kForecastIconField] = QString::number(weather->code);
    }
    // A light wind is 微风 whatever its direction; a stronger one needs it.
    if (reading.windSpeed && (WindForce(*reading.windSpeed) <= 2 || reading.windDirection))
        page[kForecastWindField] = WindText(reading.windDirection.value_or(0), *reading.windSpeed);
    // Must come before the date is added: the head and the date make three fields, which would
    // pass as a page with content.
    if (!UnlessEmpty(page))
        return std::nullopt;
    const QDate day = *reading.day;
    // Month and day are not padded, as in 2024年5月1日.
    page[kForecastDateField] = QStringLiteral("%1年%2月%3日").arg(day.year()).arg(day.month()).arg(day.day());
    return page;
}

std::optional<QJsonObject> ComingDaysPage(const ForecastReading &reading,
                                          const std::vector<ForecastDay> &days, const Place &place,
                                          const QDateTime &now)
{
    // The list of days carries no place or offset, so the reading vouches for it; both must come
    // from the same answer.
    if (!IsTodaysForecast(reading, place, now) || !reading.day)
        return std::nullopt;
    QJsonArray list;
    for (const ForecastDay &day : days) {
        if (day.day < *reading.day)
            continue; // before today
        QJsonObject entry = {{kDayDateField, day.day.toString(Qt::ISODate)}};
        if (const auto weather = day.wmoCode ? WeatherForWmoCode(*day.wmoCode) : std::nullopt) {
            entry[kDayWeatherField] = weather->name;
            entry[kDayIconField] = QString::number(weather->code);
        }
        if (day.high)
            entry[kDayHighField] = Degrees(*day.high);
        if (day.low)
            entry[kDayLowField] = Degrees(*day.low);
        // The date is always set, so an entry of size 1 has no weather or temperature. Leaving it
        // out can make a gap in the list, which is why readers must go by each entry's date and
        // not its position.
        if (entry.size() > 1)
            list.append(entry);
    }
    if (list.isEmpty())
        return std::nullopt;
    QJsonObject page = PageHead(place);
    page[kComingDaysField] = list;
    return page;
}

std::optional<QJsonObject> CityInfoPage(const ForecastReading &reading, const Place &place,
                                        const QDateTime &now)
{
    if (!IsTodaysForecast(reading, place, now) || !reading.day)
        return std::nullopt;
    QJsonObject page = PageHead(place);
    // Low and high are given only as a pair.
    if (reading.high && reading.low) {
        page[kCityInfoLowField] = Degrees(*reading.low);
        page[kCityInfoHighField] = Degrees(*reading.high);
    }
    if (const auto weather = reading.wmoCode ? WeatherForWmoCode(*reading.wmoCode) : std::nullopt) {
        page[kCityInfoWeatherField] = weather->name;
        // Both icons come from the same weather code and differ only in the letter: code 1 gives
        // d1.gif here and n1.gif for the night.
        page[kCityInfoDayIconField] = QStringLiteral("d%1.gif").arg(weather->code);
        page[kCityInfoNightIconField] = QStringLiteral("n%1.gif").arg(weather->code);
    }
    return UnlessEmpty(page);
}

std::optional<QJsonObject> ConditionsPage(const ForecastReading &reading, const Place &place,
                                          const QDateTime &now)
{
    // The first test can pass on the daily block alone, so the current block's own day must be
    // checked too, or old conditions could be shown beside today's forecast.
    if (!IsTodaysForecast(reading, place, now) ||
        reading.currentDay != TodayAt(now, reading.utcOffsetSeconds))
        return std::nullopt;
    QJsonObject page = PageHead(place);
    // A bare number without the degree sign that Degrees adds. Temperature, wind direction and
    // wind force are independent here, so one that is missing does not hold back the others.
    if (reading.temperature)
        page[kConditionsTemperatureField] = QString::number(std::lround(*reading.temperature));
    if (reading.currentWindDirection)
        page[kConditionsWindDirectionField] = WindDirectionName(*reading.currentWindDirection);
    if (reading.currentWindSpeed)
        page[kConditionsWindForceField] = QStringLiteral("%1级").arg(WindForce(*reading.currentWindSpeed));
    return UnlessEmpty(page);
}

// Applies the same conditions as AirQualityOf and keeps only the index.
std::optional<int> AirQualityIndex(const AirQualityReading &reading, const Place &place, const QDateTime &now)
{
    const auto aqi = AirQualityOf(reading, place, now);
    return aqi ? std::optional(aqi->index) : std::nullopt;
}

std::optional<AqiReading> AirQualityOf(const AirQualityReading &reading, const Place &place,
                                       const QDateTime &now)
{
    const Pollutants &p = reading.pollutants;
    // The test for a missing day is needed because two empty optionals compare equal: an answer
    // with neither a day nor an offset would otherwise pass as today's.
    if (!IsForPlace(reading.latitude, reading.longitude, place) || !reading.currentDay ||
        reading.currentDay != TodayAt(now, reading.utcOffsetSeconds))
        return std::nullopt;
    // The Chinese index is set by the worst pollutant, so with one missing the result could come
    // out too low. No index is given then.
    if (!p.pm25 || !p.pm10 || !p.ozone || !p.nitrogenDioxide || !p.sulphurDioxide || !p.carbonMonoxide)
        return std::nullopt;
    return ChineseAqiReading(p);
}
