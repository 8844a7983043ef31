#include "gateway/sources.h"

#include "fakeupstream.h"
#include "places/citydirectory.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

QJsonObject Json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

QDateTime At(const char *isoDateTime)
{
    return QDateTime::fromString(QString::fromLatin1(isoDateTime), Qt::ISODate);
}

const Place kBeijing{QStringLiteral("北京市"), QStringLiteral("北京市"), QStringLiteral("101010100"), 39.9050,
                     116.4053};

// The requests go out as the real services accept them: every parameter known, every value valid,
// decoded to what was meant (a '%2F' read as a placeholder once sent timezone=Asia113.2430FShanghai).
TEST(SourceRequests, AreAcceptedByTheRealServicesRules)
{
    const QString base = QStringLiteral("http://upstream.example");
    const struct
    {
        FakeUpstream::Endpoint endpoint;
        QUrl url;
        const char *path;
        std::map<QString, QString> expected;
    } cases[] = {
        {FakeUpstream::Endpoint::IpApi,
         IpLocationRequest(base),
         "/json/",
         {{"lang", "zh-CN"}, {"fields", "status,message,countryCode,lat,lon"}}},
        {FakeUpstream::Endpoint::Forecast,
         ForecastRequest(base, 39.905, 116.4053),
         "/v1/forecast",
         {{"latitude", "39.9050"},
          {"longitude", "116.4053"},
          {"timezone", "Asia/Shanghai"},
          {"wind_speed_unit", "ms"},
          {"forecast_days", "4"},
          {"daily", "weather_code,temperature_2m_max,temperature_2m_min,wind_speed_10m_max,"
                    "wind_direction_10m_dominant"},
          {"current", "temperature_2m,wind_speed_10m,wind_direction_10m"}}},
        {FakeUpstream::Endpoint::AirQuality,
         AirQualityRequest(base, 18.2479, 109.5083),
         "/v1/air-quality",
         {{"latitude", "18.2479"},
          {"longitude", "109.5083"},
          {"timezone", "Asia/Shanghai"},
          {"current", "pm2_5,pm10,ozone,nitrogen_dioxide,sulphur_dioxide,carbon_monoxide"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(c.url.isValid());
        EXPECT_EQ(c.url.host(), u"upstream.example");
        EXPECT_EQ(c.url.path(), QString::fromLatin1(c.path));
        const QUrlQuery query(c.url);
        EXPECT_EQ(FakeUpstream::Refusal(c.endpoint, query), std::nullopt);
        EXPECT_EQ(query.queryItems().size(), qsizetype(c.expected.size()));
        for (const auto &[name, value] : c.expected)
            EXPECT_EQ(query.queryItemValue(name, QUrl::FullyDecoded), value) << name.toStdString();
    }
}

// The fake refuses what the real services refuse, with their reasons.
TEST(SourceRequests, FakeRefusesWhatTheRealServicesRefuse)
{
    const struct
    {
        FakeUpstream::Endpoint endpoint;
        const char *query;
        const char *reason;
    } cases[] = {
        {FakeUpstream::Endpoint::Forecast, "latitude=39.9&longitude=116.4&timezone=Asia113.2430FShanghai",
         "Invalid timezone"},
        {FakeUpstream::Endpoint::AirQuality, "latitude=39.9&longitude=116.4&timezone=Beijing",
         "Invalid timezone"},
        {FakeUpstream::Endpoint::Forecast, "latitude=39.9&longitude=116.4&daily=tempeture_2m_max",
         "Data corrupted at path ''. Cannot initialize ForecastVariableDaily from invalid String value "
         "tempeture_2m_max."},
        {FakeUpstream::Endpoint::Forecast, "latitude=39.9&longitude=116.4&wind_speed_unit=knots",
         "Data corrupted at path 'wind_speed_unit'. Cannot initialize WindspeedUnit from invalid String "
         "value "
         "knots."},
        {FakeUpstream::Endpoint::Forecast, "latitude=91&longitude=116.4",
         "Latitude must be in range of -90 to 90°. Given: 91.0."},
        {FakeUpstream::Endpoint::Forecast, "latitude=39.9&longtitude=116.4",
         "fake upstream: unknown parameter longtitude (the real service ignores it)"},
        {FakeUpstream::Endpoint::Forecast, "latitude=39.9",
         "Parameter 'latitude' and 'longitude' must have the same number of elements"},
        {FakeUpstream::Endpoint::Forecast, "latitude=39.9&longitude=116.4&forecast_days=17",
         "Forecast days is invalid. Allowed range 0 to 16. Given 17."},
        {FakeUpstream::Endpoint::AirQuality, "latitude=39.9&longitude=116.4&current=pm25",
         "Data corrupted at path ''. Cannot initialize VariableOrDerived<CamsVariable, CamsVariableDerived> "
         "from "
         "invalid String value pm25."},
        {FakeUpstream::Endpoint::IpApi, "lang=zh&fields=status", "fake upstream: unknown language"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(FakeUpstream::Refusal(c.endpoint, QUrlQuery(QString::fromLatin1(c.query))),
                  QByteArray(c.reason));
    }
    // The reason as the real service gave it, recorded.
    const QJsonObject recorded =
        QJsonDocument::fromJson(Recorded(QStringLiteral("om-error-latitude-openmeteors.json"))).object();
    EXPECT_EQ(FakeUpstream::Refusal(FakeUpstream::Endpoint::Forecast,
                                    QUrlQuery(QStringLiteral("latitude=999&longitude=13.41"))),
              recorded.value(QStringLiteral("reason")).toString().toUtf8());
    EXPECT_EQ(recorded.value(QStringLiteral("error")), QJsonValue(true));
}

// Values count in the units the answer declares: converted when known, refused otherwise.
TEST(ReadForecast, ConvertsKnownUnitsAndRefusesOthers)
{
    const struct
    {
        const char *speedUnit;
        const char *temperatureUnit;
        std::optional<double> speed; // m/s, for a given 9
        std::optional<double> high;  // °C, for a given 50
    } cases[] = {
        {"m/s", "°C", 9.0, 50.0},
        {"km/h", "°F", 2.5, 10.0},
        {"mp/h", "°C", 9 * 0.44704, 50.0},
        {"kn", "°C", 9 * 1852.0 / 3600, 50.0},
        {"furlong/fortnight", "K", std::nullopt, std::nullopt},
        {"", "", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.speedUnit);
        const QString text = QStringLiteral(R"({"utc_offset_seconds":28800,
            "daily_units":{"time":"iso8601","wind_speed_10m_max":"%1","temperature_2m_max":"%2"},
            "daily":{"time":["2026-12-15"],"wind_speed_10m_max":[9],"temperature_2m_max":[50]}})")
                                 .arg(QString::fromUtf8(c.speedUnit), QString::fromUtf8(c.temperatureUnit));
        const ForecastReading reading = ReadForecast(QJsonDocument::fromJson(text.toUtf8()).object());
        ASSERT_EQ(reading.windSpeed.has_value(), c.speed.has_value());
        if (c.speed) {
            EXPECT_NEAR(*reading.windSpeed, *c.speed, 1e-9);
        }
        ASSERT_EQ(reading.high.has_value(), c.high.has_value());
        if (c.high) {
            EXPECT_NEAR(*reading.high, *c.high, 1e-9);
        }
    }
    // No units block at all: nothing can be read.
    EXPECT_FALSE(ReadForecast(Json(R"({"daily":{"time":["2026-12-15"],"temperature_2m_max":[5]}})")).high);
}

// What an answer does not give stays missing: null, absent, text or an empty array.
TEST(ReadForecast, MissingAndNullValuesStayMissing)
{
    const ForecastReading reading = ReadForecast(Json(R"({"utc_offset_seconds":28800,"latitude":39.9,
        "daily_units":{"time":"iso8601","weather_code":"wmo code","temperature_2m_max":"°C",
                       "temperature_2m_min":"°C","wind_speed_10m_max":"m/s","wind_direction_10m_dominant":"°"},
        "daily":{"time":["2026-12-15"],"weather_code":[null],"temperature_2m_max":["7"],
                 "temperature_2m_min":[],"wind_speed_10m_max":[null,4]},
        "current_units":{"time":"iso8601","temperature_2m":"°C"},
        "current":{"time":"2026-12-15T09:00","temperature_2m":null}})"));
    EXPECT_EQ(reading.day, QDate(2026, 12, 15));
    EXPECT_EQ(reading.currentDay, QDate(2026, 12, 15));
    EXPECT_FALSE(reading.wmoCode);
    EXPECT_FALSE(reading.high);
    EXPECT_FALSE(reading.low);
    EXPECT_FALSE(reading.windSpeed);
    EXPECT_FALSE(reading.windDirection);
    EXPECT_FALSE(reading.temperature);
    EXPECT_FALSE(reading.longitude);
    const QDateTime now = At("2026-12-15T10:00:00+08:00");
    Place here = kBeijing;
    here.longitude = 0; // the answer has no longitude: it is for no place
    EXPECT_FALSE(ForecastPage(reading, here, now));
    EXPECT_FALSE(CityInfoPage(reading, here, now));
    EXPECT_FALSE(ConditionsPage(reading, here, now));
}

// A forecast serves only its own day, in its own time zone, and only near the point asked for.
TEST(ForecastPages, OnlyForTodayAndThePlace)
{
    const ForecastReading reading =
        ReadForecast(QJsonDocument::fromJson(Written(QStringLiteral("forecast-beijing.json"))).object());
    const struct
    {
        const char *now;
        double latitude;
        bool served;
    } cases[] = {
        {"2026-12-15T00:00:00+08:00", 39.9050, true},
        {"2026-12-15T23:59:59+08:00", 39.9050, true},
        {"2026-12-14T16:30:00Z", 39.9050, true}, // 00:30 in Beijing
        {"2026-12-16T00:00:01+08:00", 39.9050, false},
        {"2026-12-14T23:59:59+08:00", 39.9050, false},
        {"2026-12-15T10:00:00+08:00", 39.9050 + 0.6, false}, // another grid cell's answer
        {"2026-12-15T10:00:00+08:00", 39.9050 - 0.4, true},  // snapped to the grid
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.now);
        Place place = kBeijing;
        place.latitude = c.latitude;
        EXPECT_EQ(ForecastPage(reading, place, At(c.now)).has_value(), c.served);
        EXPECT_EQ(ConditionsPage(reading, place, At(c.now)).has_value(), c.served);
    }
}

// ip-api's answer names a listed place only for an address in China near one.
TEST(PlaceOfIpLocation, RecordedAndWrittenAnswers)
{
    const QList<Place> places = LoadPlaces(CityDirectoryFile(QStringLiteral(ZAVU_SOURCE_DIR)));
    const struct
    {
        QByteArray answer;
        const char *city; // nothing for no place
        const char *why;
    } cases[] = {
        {Recorded(QStringLiteral("ipapi-guangzhou-zhcn-ihmily.json")), "荔湾",
         ""}, // nearest: a district of 广州
        {Recorded(QStringLiteral("ipapi-montreal-zhcn-bkrs.json")), nullptr,
         "not in mainland China (country CA)"},
        {Recorded(QStringLiteral("ipapi-fail-invalid-query-bkrs.json")), nullptr, "invalid query"},
        {R"({"status":"success","countryCode":"CN","lat":33.0,"lon":90.5})", nullptr,
         "km away"}, // an empty spot of the plateau
        {R"({"status":"success","countryCode":"CN","lat":"39.9","lon":116.4})", nullptr, "no point"},
        {R"({"status":"success","countryCode":"CN","lat":39.93,"lon":116.42})", "东城", ""},
        {R"({"status":"success","lat":39.9,"lon":116.4})", nullptr, "not in mainland China"},
        {"[]", nullptr, "could not place"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer.left(60).constData());
        QString why;
        const Place *place = PlaceOfIpLocation(QJsonDocument::fromJson(c.answer).object(), places, &why);
        if (c.city) {
            ASSERT_TRUE(place) << why.toStdString();
            EXPECT_EQ(place->city, QString::fromUtf8(c.city));
        } else {
            EXPECT_EQ(place, nullptr);
            EXPECT_TRUE(why.contains(QString::fromUtf8(c.why))) << why.toStdString();
        }
    }
}

} // namespace
