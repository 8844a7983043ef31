#include "gateway/gateway.h"

#include "calendar/citydirectory.h"
#include "fakeupstream.h"
#include "net/services.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using std::chrono::seconds;

QList<Place> ShippedPlaces()
{
    return LoadPlaces(CityDirectoryFile(QStringLiteral(ZAVU_SOURCE_DIR)));
}

// A clock that stands where a test puts it.
struct TestClock
{
    std::shared_ptr<QDateTime> now;
    explicit TestClock(const char *iso)
        : now(std::make_shared<QDateTime>(QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate)))
    {
    }
    void set(const char *iso) { *now = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate); }
    WallClock wall() const
    {
        return [now = now] { return *now; };
    }
};

// The day of the answers written for these tests.
constexpr const char *kWrittenDay = "2026-12-15T10:00:00+08:00";

QJsonObject WeatherInfo(const GatewayAnswer &answer)
{
    return QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("weatherinfo")).toObject();
}

// The fields of a page, "key=value" sorted; empty when the page is not served.
QStringList Fields(const GatewayAnswer &answer)
{
    QStringList fields;
    if (answer.status != 200)
        return fields;
    const QJsonObject info = WeatherInfo(answer);
    for (auto it = info.begin(); it != info.end(); ++it) {
        if (it.key() != u"city" && it.key() != u"cityid")
            fields.append(it.key() + u'=' + it.value().toString());
    }
    fields.sort();
    return fields;
}

QStringList Split(const char *fields)
{
    QStringList list = QString::fromUtf8(fields).split(u' ', Qt::SkipEmptyParts);
    list.sort();
    return list;
}

void ExpectEveryRequestAccepted(const FakeUpstream &upstream)
{
    for (const FakeUpstream::Request &request : upstream.requests())
        EXPECT_TRUE(request.reason.isEmpty())
            << request.path.toStdString() << ": " << request.reason.constData();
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
    EXPECT_NEAR(DistanceKm(39.9050, 116.4053, 31.2317, 121.4726), 1067, 2); // Beijing to Shanghai
}

TEST(GatewayService, PagesForThreeClimates)
{
    FakeUpstream upstream;
    GatewayService gateway(upstream.urls(), ShippedPlaces(), {}, TestClock(kWrittenDay).wall());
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
    EXPECT_EQ(upstream.requests().size(), 3) << "one upstream request per place: the three pages share it";
    ExpectEveryRequestAccepted(upstream);
    const QUrlQuery asked = upstream.requests().first().query;
    EXPECT_EQ(asked.queryItemValue(QStringLiteral("timezone"), QUrl::FullyDecoded), u"Asia/Shanghai");
    EXPECT_EQ(asked.queryItemValue(QStringLiteral("latitude")), u"39.9050");
}

// Each recorded answer of the real services, served unchanged for a place at its point on its day:
// what the pages hold from it. A field not listed is not on the page; "-" is a page not served.
TEST(GatewayService, RecordedForecastAnswers)
{
    const struct
    {
        const char *file;
        int status;
        double latitude, longitude; // of the place asked about
        const char *now;
        const char *forecast;
        const char *cityInfo;
        const char *conditions;
    } cases[] = {
        // No daily wind, no current direction; wind in km/h.
        {"om-forecast-beijing-kunxos.json", 200, 39.9050, 116.4053, "2026-08-27T19:05:00+08:00",
         "date_y=2026年8月27日 temp1=30℃~22℃ weather1=阴 img1=2",
         "temp1=22℃ temp2=30℃ weather=阴 img1=d2.gif img2=n2.gif", "temp=27 WS=1级"},
        {"om-forecast-harbin-kunxos.json", 200, 45.8030, 126.5351, "2026-08-27T19:05:00+08:00",
         "date_y=2026年8月27日 temp1=23℃~15℃ weather1=小雨 img1=7",
         "temp1=15℃ temp2=23℃ weather=小雨 img1=d7.gif img2=n7.gif", "temp=19 WS=2级"},
        // 9 km/h is 2.5 m/s, force 2: light.
        {"om-forecast-amsterdam-kmh-frenck-TRIMMED.json", 200, 52.28, 6.87, "2026-10-03T12:40:00+02:00",
         "date_y=2026年10月3日 temp1=21℃~8℃ weather1=阴 img1=2 wind1=微风",
         "temp1=8℃ temp2=21℃ weather=阴 img1=d2.gif img2=n2.gif", "temp=18 WD=西风 WS=1级"},
        // The old names are read in the daily block; current_weather declares no units: no conditions.
        {"om-forecast-berlin-oldnames-homeassistant-TRIMMED.json", 200, 52.52, 13.41,
         "2021-11-24T23:30:00+01:00", "date_y=2021年11月24日 temp1=8℃~6℃ weather1=小雨 img1=7 wind1=微风",
         "temp1=6℃ temp2=8℃ weather=小雨 img1=d7.gif img2=n7.gif", "-"},
        // Times as seconds since the epoch.
        {"om-forecast-lisbon-unixtime-gsaprod.json", 200, 38.72, -9.13, "2024-01-26T10:20:00Z",
         "date_y=2024年1月26日 temp1=18℃~10℃ weather1=阴 img1=2",
         "temp1=10℃ temp2=18℃ weather=阴 img1=d2.gif img2=n2.gif", "temp=12 WD=东北风 WS=2级"},
        {"om-forecast-minimal-frenck.json", 200, 52.28, 6.87, "2026-10-03T12:40:00+02:00", "-", "-", "-"},
        {"om-error-400-docs.json", 400, 39.9050, 116.4053, "2026-08-27T19:05:00+08:00", "-", "-", "-"},
        // The day after: the same answer is yesterday's forecast.
        {"om-forecast-beijing-kunxos.json", 200, 39.9050, 116.4053, "2026-08-28T00:00:10+08:00", "-", "-",
         "-"},
        // An answer for another point (Harbin's, asked for Beijing).
        {"om-forecast-harbin-kunxos.json", 200, 39.9050, 116.4053, "2026-08-27T19:05:00+08:00", "-", "-",
         "-"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " at " + c.now);
        FakeUpstream upstream;
        const Place place{QStringLiteral("测试省"), QStringLiteral("测试"), QStringLiteral("100000001"),
                          c.latitude, c.longitude};
        upstream.answer(FakeUpstream::Forecast, c.latitude, c.longitude,
                        TestServer::response(c.status, Recorded(QString::fromLatin1(c.file))));
        GatewayService gateway(upstream.urls(), {place}, {}, TestClock(c.now).wall());
        EXPECT_EQ(Fields(gateway.answer("/data/100000001.html")),
                  Split(c.forecast == std::string("-") ? "" : c.forecast));
        EXPECT_EQ(Fields(gateway.answer("/data/cityinfo/100000001.html")),
                  Split(c.cityInfo == std::string("-") ? "" : c.cityInfo));
        EXPECT_EQ(Fields(gateway.answer("/data/sk/100000001.html")),
                  Split(c.conditions == std::string("-") ? "" : c.conditions));
        EXPECT_EQ(gateway.answer("/data/100000001.html").status == 200, c.forecast != std::string("-"));
        ExpectEveryRequestAccepted(upstream);
    }
}

// The recorded air-quality answers: the index needs all six pollutants.
TEST(GatewayService, RecordedAirQualityAnswers)
{
    const struct
    {
        const char *file;
        double latitude, longitude;
        const char *now;
        const char *value; // the page's index, or nothing
    } cases[] = {
        // PM2.5 22.1 gives 32, the largest of the six individual indexes.
        {"om-air-amsterdam-frenck.json", 52.3, 6.9, "2026-10-03T12:40:00+02:00", "32"},
        {"om-air-ozone-only-homeassistant.json", 52.5, 13.4, "2021-11-24T23:30:00Z", nullptr},
        {"om-air-amsterdam-frenck.json", 52.3, 6.9, "2026-10-04T00:00:00+02:00", nullptr},   // a day old
        {"om-air-amsterdam-frenck.json", 39.9, 116.4, "2026-10-03T12:40:00+02:00", nullptr}, // elsewhere
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " at " + c.now);
        FakeUpstream upstream;
        upstream.answer(FakeUpstream::AirQuality, c.latitude, c.longitude,
                        TestServer::response(200, Recorded(QString::fromLatin1(c.file))));
        const Place place{QStringLiteral("测试省"), QStringLiteral("北京"), QStringLiteral("100000001"),
                          c.latitude, c.longitude};
        GatewayService gateway(upstream.urls(), {place}, {}, TestClock(c.now).wall());
        const GatewayAnswer page = gateway.answer("/?city=beijing");
        ASSERT_EQ(page.status, 200);
        QString level;
        const bool read = ReadAirQualityPage(QString::fromUtf8(page.body), level);
        EXPECT_EQ(read, c.value != nullptr) << page.body.constData();
        if (c.value) {
            EXPECT_TRUE(page.body.contains(QByteArray("<div class='aqivalue'>") + c.value + "</div>"))
                << page.body.constData();
        }
        ExpectEveryRequestAccepted(upstream);
    }
}

// The location line names a listed place only for an address in China near one; otherwise the
// location is unavailable, and the widget shows no weather rather than a wrong city's.
TEST(GatewayService, LocationFromRecordedAnswers)
{
    const struct
    {
        const char *name;
        QByteArray raw;
        const char *province; // nothing: unavailable
        const char *city;
    } cases[] = {
        {"Guangzhou", TestServer::response(200, Recorded(QStringLiteral("ipapi-guangzhou-zhcn-ihmily.json"))),
         "广东省", "荔湾"}, // the listed place nearest to ip-api's point: a district of 广州
        {"Montreal", TestServer::response(200, Recorded(QStringLiteral("ipapi-montreal-zhcn-bkrs.json"))),
         nullptr, nullptr},
        {"fail", TestServer::response(200, Recorded(QStringLiteral("ipapi-fail-invalid-query-bkrs.json"))),
         nullptr, nullptr},
        {"403", TestServer::response(403, Recorded(QStringLiteral("ipapi-fail-invalid-query-bkrs.json"))),
         nullptr, nullptr},
        {"an array",
         TestServer::response(200, "[" + Recorded(QStringLiteral("ipapi-guangzhou-zhcn-ihmily.json")) + "]"),
         nullptr, nullptr},
        {"written Urumqi", TestServer::response(200, Written(QStringLiteral("ip-api-urumqi.json"))),
         "新疆维吾尔自治区", "乌鲁木齐市"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeUpstream upstream;
        upstream.answer(FakeUpstream::IpApi, c.raw);
        GatewayService gateway(upstream.urls(), ShippedPlaces());
        const GatewayAnswer answer = gateway.answer("/iplookup/iplookup.php?");
        ExpectEveryRequestAccepted(upstream);
        if (!c.province) {
            EXPECT_EQ(answer.status, 503) << answer.body.constData();
            continue;
        }
        ASSERT_EQ(answer.status, 200);
        const auto location = ReadLocationAnswer(QString::fromUtf8(answer.body));
        ASSERT_TRUE(location);
        EXPECT_EQ(location->province, QString::fromUtf8(c.province));
        EXPECT_EQ(location->city, QString::fromUtf8(c.city));
    }
}

TEST(GatewayService, AirQualityPageCarriesTheChineseIndex)
{
    FakeUpstream upstream;
    GatewayService gateway(upstream.urls(), ShippedPlaces(), {}, TestClock(kWrittenDay).wall());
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

    // No reading at all (null values): the page says so, and the weather cycle finds no level.
    const GatewayAnswer none = gateway.answer("/?city=sanyashi");
    ASSERT_EQ(none.status, 200);
    level.clear();
    EXPECT_FALSE(ReadAirQualityPage(QString::fromUtf8(none.body), level));
    ExpectEveryRequestAccepted(upstream);
}

// A place set by hand is asked for by the pinyin of the name typed: 北京 (not 北京市), 深圳.
TEST(GatewayService, AirQualityByTheNameTypedByHand)
{
    FakeUpstream upstream;
    upstream.answer(FakeUpstream::AirQuality,
                    TestServer::response(200, Written(QStringLiteral("air-beijing.json"))));
    const QList<Place> places = ShippedPlaces();
    GatewayService gateway(upstream.urls(), places, {}, TestClock(kWrittenDay).wall());
    EXPECT_EQ(gateway.answer("/?city=beijing").status, 200);
    // 朝阳 is a district of Beijing and a city of Liaoning: the one whose forecast was asked for.
    EXPECT_EQ(gateway.answer("/data/101071201.html").status, 503); // Liaoning's 朝阳市: no forecast set
    gateway.answer("/?city=chaoyang");
    const FakeUpstream::Request asked = upstream.requests().last();
    const PlaceIndex index(places);
    const Place *liaoning = index.withCode(QStringLiteral("101071201"));
    ASSERT_TRUE(liaoning);
    EXPECT_EQ(asked.query.queryItemValue(QStringLiteral("latitude")),
              QString::number(liaoning->latitude, 'f', 4));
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
    EXPECT_EQ(upstream.requests().size(), 0);
}

TEST(GatewayService, FailingUpstreamServesTheLastGoodAnswer)
{
    FakeUpstream upstream;
    GatewayService gateway(upstream.urls(), ShippedPlaces(), {seconds(0), seconds(0), seconds(0)},
                           TestClock(kWrittenDay).wall());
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
        {"an error object", TestServer::response(400, Recorded(QStringLiteral("om-error-400-docs.json")))},
        {"an answer without data",
         TestServer::response(200, Recorded(QStringLiteral("om-forecast-minimal-frenck.json")))},
        {"nothing at all", ""},
    };
    for (const auto &f : failures) {
        upstream.answer(FakeUpstream::Forecast, 39.9050, 116.4053, f.raw);
        const GatewayAnswer answer = gateway.answer(page);
        EXPECT_EQ(answer.status, 200) << f.name;
        EXPECT_EQ(answer.body, good) << f.name;
    }
    // A place never fetched has nothing to fall back on: a clean failure.
    upstream.answer(FakeUpstream::Forecast, 43.7928, 87.6177, TestServer::response(500));
    EXPECT_EQ(gateway.answer("/data/101130101.html").status, 503);
}

// The date never goes back: a forecast whose first day is not today is not served, cached or
// not, so the widget falls back to its clock. Once, the day went back to the 15th at 00:00:54.
TEST(GatewayService, YesterdaysForecastIsNeverServed)
{
    FakeUpstream upstream;
    TestClock clock("2026-12-15T23:59:30+08:00");
    GatewayService gateway(upstream.urls(), ShippedPlaces(), {}, clock.wall());
    const QByteArray page = "/data/101010100.html";
    ASSERT_EQ(gateway.answer(page).status, 200);
    ASSERT_EQ(upstream.requests().size(), 1);

    clock.set("2026-12-16T00:00:26+08:00"); // the cache is young, but yesterday's
    upstream.answer(FakeUpstream::Forecast, TestServer::response(500));
    for (const char *path :
         {"/data/101010100.html", "/data/cityinfo/101010100.html", "/data/sk/101010100.html"})
        EXPECT_EQ(gateway.answer(path).status, 503) << path;
    // Nor when the upstream itself still answers with the day before.
    upstream.answer(FakeUpstream::Forecast,
                    TestServer::response(200, Written(QStringLiteral("forecast-beijing.json"))));
    EXPECT_EQ(gateway.answer(page).status, 503);
    EXPECT_EQ(gateway.answer(page).status, 503) << "and it is not kept";
}

TEST(GatewayService, TooManyRequestsPausesThatUpstream)
{
    FakeUpstream upstream;
    GatewayService gateway(upstream.urls(), ShippedPlaces(), {seconds(0), seconds(0), seconds(0)},
                           TestClock(kWrittenDay).wall());
    upstream.answer(FakeUpstream::IpApi, TestServer::response(429, "slow down", {"X-Rl: 0", "X-Ttl: 60"}));
    EXPECT_EQ(gateway.answer("/iplookup/iplookup.php?").status, 503);
    const qsizetype asked = upstream.requests().size();
    upstream.answer(FakeUpstream::IpApi, IpApiAnswer(43.7928, 87.6177));
    EXPECT_EQ(gateway.answer("/iplookup/iplookup.php?").status, 503) << "paused for 60 s";
    EXPECT_EQ(upstream.requests().size(), asked);

    // An allowance used up (X-Rl: 0) on a good answer: that answer counts, the next waits.
    const QList<QByteArray> spent = {"X-Rl: 0", "X-Ttl: 60"};
    upstream.answer(FakeUpstream::Forecast, 39.9050, 116.4053,
                    TestServer::response(200, Written(QStringLiteral("forecast-beijing.json")), spent));
    EXPECT_EQ(gateway.answer("/data/101010100.html").status, 200);
    const qsizetype afterGood = upstream.requests().size();
    EXPECT_EQ(gateway.answer("/data/101010100.html").status, 200) << "the last good answer";
    EXPECT_EQ(upstream.requests().size(), afterGood);
}

} // namespace
