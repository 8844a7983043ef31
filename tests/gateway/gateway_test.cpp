#include "gateway/gateway.h"

#include "calendar/citydirectory.h"
#include "fakeupstream.h"
#include "net/services.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

QList<Place> ShippedPlaces()
{
    return LoadPlaces(CityDirectoryFile(QStringLiteral(ZAVU_SOURCE_DIR)));
}

QJsonObject WeatherInfo(const GatewayAnswer &answer)
{
    return QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("weatherinfo")).toObject();
}

TEST(Places, ShippedListWithNearest)
{
    const QList<Place> places = ShippedPlaces();
    ASSERT_GT(places.size(), 3000);
    const Place *urumqi = NearestPlace(places, 43.7931, 87.6171);
    ASSERT_TRUE(urumqi);
    EXPECT_EQ(urumqi->city, u"乌鲁木齐市");
    EXPECT_EQ(urumqi->province, u"新疆维吾尔自治区");
    EXPECT_EQ(NearestPlace(places, 18.25, 109.51)->code, u"101310201");
    EXPECT_EQ(NearestPlace({}, 0, 0), nullptr);
}

TEST(GatewayService, PagesForThreeClimates)
{
    FakeUpstream upstream;
    GatewayService gateway(upstream.urls(), ShippedPlaces());
    const struct
    {
        const char *code;
        const char *forecast[5];   // date_y, temp1, weather1, img1, wind1
        const char *cityInfo[4];   // temp1, temp2, weather, img1
        const char *conditions[2]; // WD, WS
    } cases[] = {
        {"101010100",
         {"2026年12月15日", "2℃~-8℃", "晴", "0", "西北风4级"},
         {"-8℃", "2℃", "晴", "d0.gif"},
         {"西北风", "3级"}},
        {"101130101",
         {"2026年12月15日", "-10℃~-18℃", "中雪", "15", "微风"},
         {"-18℃", "-10℃", "中雪", "d15.gif"},
         {"南风", "1级"}},
        {"101310201",
         {"2026年12月15日", "28℃~21℃", "阵雨", "3", "东北风5级"},
         {"21℃", "28℃", "阵雨", "d3.gif"},
         {"东北风", "4级"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        const QByteArray code(c.code);
        const GatewayAnswer forecast = gateway.answer("/data/" + code + ".html");
        ASSERT_EQ(forecast.status, 200) << forecast.body.constData();
        const QJsonObject f = WeatherInfo(forecast);
        int i = 0;
        for (const char *key : {"date_y", "temp1", "weather1", "img1", "wind1"})
            EXPECT_EQ(f.value(QLatin1StringView(key)).toString(), QString::fromUtf8(c.forecast[i++])) << key;
        const QJsonObject info = WeatherInfo(gateway.answer("/data/cityinfo/" + code + ".html"));
        i = 0;
        for (const char *key : {"temp1", "temp2", "weather", "img1"})
            EXPECT_EQ(info.value(QLatin1StringView(key)).toString(), QString::fromUtf8(c.cityInfo[i++]))
                << key;
        const QJsonObject sk = WeatherInfo(gateway.answer("/data/sk/" + code + ".html"));
        EXPECT_EQ(sk.value(QStringLiteral("WD")).toString(), QString::fromUtf8(c.conditions[0]));
        EXPECT_EQ(sk.value(QStringLiteral("WS")).toString(), QString::fromUtf8(c.conditions[1]));
    }
    EXPECT_EQ(upstream.requests(), 3) << "one upstream request per place: the three pages share it";
}

TEST(GatewayService, LocationLineNamesTheNearestListedPlace)
{
    FakeUpstream upstream;
    GatewayService gateway(upstream.urls(), ShippedPlaces());
    const GatewayAnswer answer = gateway.answer("/iplookup/iplookup.php?");
    ASSERT_EQ(answer.status, 200);
    QString province;
    QString city;
    ASSERT_TRUE(ReadLocationAnswer(QString::fromUtf8(answer.body), province, city));
    EXPECT_EQ(province, u"新疆维吾尔自治区");
    EXPECT_EQ(city, u"乌鲁木齐市");
    QString code;
    FindCityID(province, city, code, CityDirectoryFile(QStringLiteral(ZAVU_SOURCE_DIR)));
    EXPECT_EQ(code, u"101130101");
}

TEST(GatewayService, AirQualityPageCarriesTheChineseIndex)
{
    FakeUpstream upstream;
    GatewayService gateway(upstream.urls(), ShippedPlaces());
    const GatewayAnswer page = gateway.answer("/?city=beijingshi");
    ASSERT_EQ(page.status, 200);
    const QString text = QString::fromUtf8(page.body);
    const qsizetype marker = text.indexOf(QStringLiteral("Beijingshi Real-time Air Quality Index (AQI)."));
    ASSERT_GE(marker, 0) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<div class='aqivalue'>100</div>")))
        << "PM2.5 75 is the largest: 100";
    QString level;
    EXPECT_TRUE(ReadAirQualityPage(text.mid(marker), level));
    EXPECT_EQ(level, u"良");

    // No reading at all (null values): the page says so, and the worker finds no level.
    const GatewayAnswer none = gateway.answer("/?city=sanyashi");
    ASSERT_EQ(none.status, 200);
    level.clear();
    EXPECT_FALSE(ReadAirQualityPage(QString::fromUtf8(none.body), level));
}

TEST(GatewayService, BadPathsAreNotFoundWithoutAskingUpstream)
{
    FakeUpstream upstream;
    GatewayService gateway(upstream.urls(), ShippedPlaces());
    for (const char *target :
         {"/data/abc.html", "/data/1234567890123.html", "/data/../x.html", "/data/.html", "/data/101010100",
          "/data/cityinfo/10101010x.html", "/data/999999999.html", "/?city=Beijing", "/?city=bei%20jing",
          "/?city=", "/?city=nowhere", "/m/i/weatherpic/29x20/d1.gif", "/", "/other"}) {
        EXPECT_EQ(gateway.answer(target).status, 404) << target;
    }
    EXPECT_EQ(upstream.requests(), 0);
}

TEST(GatewayService, FailingUpstreamServesTheLastGoodAnswer)
{
    FakeUpstream upstream;
    GatewayService gateway(upstream.urls(), ShippedPlaces(),
                           {std::chrono::seconds(0), std::chrono::seconds(0), std::chrono::seconds(0)});
    const QByteArray page = "/data/101010100.html";
    const QByteArray good = gateway.answer(page).body;
    ASSERT_TRUE(good.contains("2026"));
    const struct
    {
        const char *name;
        QByteArray raw;
    } failures[] = {
        {"500", TestServer::response(500, "oops")},
        {"garbage", TestServer::response(200, "\x01\x02 not json")},
        {"an error object", TestServer::response(200, R"({"error":true,"reason":"bad"})")},
        {"nothing at all", ""},
    };
    for (const auto &f : failures) {
        upstream.answer("forecast?latitude=39.9050", f.raw);
        const GatewayAnswer answer = gateway.answer(page);
        EXPECT_EQ(answer.status, 200) << f.name;
        EXPECT_EQ(answer.body, good) << f.name;
    }
    // A place never fetched has nothing to fall back on: a clean failure.
    upstream.answer("forecast?latitude=43.7928", TestServer::response(500));
    EXPECT_EQ(gateway.answer("/data/101130101.html").status, 503);
}

TEST(GatewayService, TooManyRequestsPausesThatUpstream)
{
    FakeUpstream upstream;
    GatewayService gateway(upstream.urls(), ShippedPlaces(),
                           {std::chrono::seconds(0), std::chrono::seconds(0), std::chrono::seconds(0)});
    upstream.answer("/json/", TestServer::response(429, "slow down", {"X-Rl: 0", "X-Ttl: 60"}));
    EXPECT_EQ(gateway.answer("/iplookup/iplookup.php?").status, 503);
    const qsizetype asked = upstream.requests();
    upstream.answer("/json/", TestServer::response(200, Recorded("ip-api-urumqi.json")));
    EXPECT_EQ(gateway.answer("/iplookup/iplookup.php?").status, 503) << "paused for 60 s";
    EXPECT_EQ(upstream.requests(), asked);

    // An allowance used up (X-Rl: 0) on a good answer: that answer counts, the next waits.
    const QList<QByteArray> spent = {"X-Rl: 0", "X-Ttl: 60"};
    upstream.answer("forecast?latitude=39.9050",
                    TestServer::response(200, Recorded("forecast-beijing.json"), spent));
    EXPECT_EQ(gateway.answer("/data/101010100.html").status, 200);
    const qsizetype afterGood = upstream.requests();
    EXPECT_EQ(gateway.answer("/data/101010100.html").status, 200) << "the last good answer";
    EXPECT_EQ(upstream.requests(), afterGood);
}

} // namespace
