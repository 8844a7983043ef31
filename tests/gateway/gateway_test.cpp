#include "gateway/gateway.h"

#include "fakeupstream.h"
#include "net/fetch.h"
#include "net/http.h"
#include "net/services.h"
#include "places/citydirectory.h"
#include "rawclient.h"
#include "slowflood.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <atomic>
#include <cstdio>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using std::chrono::seconds;

// The gateway's thread runs an event loop, which needs the application object.
class ApplicationEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { m_app = std::make_unique<QCoreApplication>(m_argc, m_argv); }
    void TearDown() override { m_app.reset(); }

private:
    int m_argc = 1;
    char m_name[14] = "gateway_tests";
    char *m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QCoreApplication> m_app;
};
const auto *const kApplication = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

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

QJsonObject WeatherInfo(const HttpAnswer &answer)
{
    return QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("weatherinfo")).toObject();
}

// The fields of a page, "key=value" sorted; empty when the page is not served.
QStringList Fields(const HttpAnswer &answer)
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
        const HttpAnswer forecast = gateway.answer("/data/" + code + ".html");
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
        // The day after: today is the answer's second day, and its current conditions are yesterday's.
        {"om-forecast-beijing-kunxos.json", 200, 39.9050, 116.4053, "2026-08-28T00:00:10+08:00",
         "date_y=2026年8月28日 temp1=24℃~21℃ weather1=小雨 img1=7",
         "temp1=21℃ temp2=24℃ weather=小雨 img1=d7.gif img2=n7.gif", "-"},
        // Days after its last day: no day of it is today.
        {"om-forecast-beijing-kunxos.json", 200, 39.9050, 116.4053, "2026-09-01T08:00:00+08:00", "-", "-",
         "-"},
        // One day of daily, no daily wind; current wind in km/h without a direction.
        {"om-forecast-beijing-20260929-dshwidgets.json", 200, 39.9050, 116.4053, "2026-09-29T01:00:00+08:00",
         "date_y=2026年9月29日 temp1=26℃~17℃ weather1=小雨 img1=7",
         "temp1=17℃ temp2=26℃ weather=小雨 img1=d7.gif img2=n7.gif", "temp=19 WS=1级"},
        // Current conditions only: 68° is 东风, 8.2 km/h force 2.
        {"om-current-hangzhou-nowweather.json", 200, 30.2741, 120.1551, "2026-09-13T18:20:00+08:00", "-", "-",
         "temp=29 WD=东风 WS=2级"},
        // Unix times; a daily block with only the maximum: no range, no weather.
        {"om-forecast-berlin-unixtime-maxonly-openmeteors.json", 200, 52.52, 13.41,
         "2026-10-12T09:50:00+02:00", "-", "-", "temp=8 WS=2级"},
        {"om-empty-200-dshwidgets.json", 200, 39.9050, 116.4053, "2026-09-29T01:00:00+08:00", "-", "-", "-"},
        {"om-error-latitude-openmeteors.json", 400, 39.9050, 116.4053, "2026-09-29T01:00:00+08:00", "-", "-",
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
        upstream.answer(FakeUpstream::Endpoint::Forecast, c.latitude, c.longitude,
                        TestServer::Response(c.status, Recorded(QString::fromLatin1(c.file))));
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

// The coming days' answer from the recorded forecasts: the daily block's days from today on, as many
// as asked for (four), each "date weather icon high low".
TEST(GatewayService, ComingDaysFromRecordedAnswers)
{
    const struct
    {
        const char *file;
        double latitude, longitude;
        const char *now;
        const char *days; // "-": not served
    } cases[] = {
        {"om-forecast-beijing-kunxos.json", 39.9050, 116.4053, "2026-08-27T19:05:00+08:00",
         "2026-08-27 阴 2 30℃ 22℃|2026-08-28 小雨 7 24℃ 21℃|2026-08-29 阴 2 30℃ 19℃|2026-08-30 晴 0 31℃ 19℃"},
        // Times as seconds since the epoch; 18.5 rounds up.
        {"om-forecast-lisbon-unixtime-gsaprod.json", 38.72, -9.13, "2024-01-26T10:20:00Z",
         "2024-01-26 阴 2 18℃ 10℃|2024-01-27 阴 2 19℃ 9℃|2024-01-28 阴 2 17℃ 12℃|2024-01-29 小雨 7 17℃ 10℃"},
        // The old names; -0.1 is 0℃.
        {"om-forecast-berlin-oldnames-homeassistant-TRIMMED.json", 52.52, 13.41, "2021-11-24T23:30:00+01:00",
         "2021-11-24 小雨 7 8℃ 6℃|2021-11-25 小雨 7 5℃ 0℃|2021-11-26 小雨 7 5℃ 2℃|2021-11-27 小雨 7 5℃ 0℃"},
        {"om-forecast-minimal-frenck.json", 52.28, 6.87, "2026-10-03T12:40:00+02:00", "-"},
        // Fetched the day before: from today, its second day, on.
        {"om-forecast-beijing-kunxos.json", 39.9050, 116.4053, "2026-08-28T00:00:10+08:00",
         "2026-08-28 小雨 7 24℃ 21℃|2026-08-29 阴 2 30℃ 19℃|2026-08-30 晴 0 31℃ 19℃|2026-08-31 晴 0 27℃ 19℃"},
        // No day of it is today, and another point's.
        {"om-forecast-beijing-kunxos.json", 39.9050, 116.4053, "2026-09-01T08:00:00+08:00", "-"},
        {"om-forecast-harbin-kunxos.json", 39.9050, 116.4053, "2026-08-27T19:05:00+08:00", "-"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " at " + c.now);
        FakeUpstream upstream;
        const Place place{QStringLiteral("测试省"), QStringLiteral("测试"), QStringLiteral("100000001"),
                          c.latitude, c.longitude};
        upstream.answer(FakeUpstream::Endpoint::Forecast, c.latitude, c.longitude,
                        TestServer::Response(200, Recorded(QString::fromLatin1(c.file))));
        GatewayService gateway(upstream.urls(), {place}, {}, TestClock(c.now).wall());
        const HttpAnswer answer = gateway.answer("/data/days/100000001.json");
        if (c.days == std::string("-")) {
            EXPECT_EQ(answer.status, 503);
            continue;
        }
        ASSERT_EQ(answer.status, 200);
        EXPECT_EQ(answer.contentType, "application/json; charset=utf-8");
        const QJsonObject page = QJsonDocument::fromJson(answer.body).object();
        EXPECT_EQ(page.value(QStringLiteral("cityid")).toString(), u"100000001");
        QStringList days;
        for (const QJsonValue &day : page.value(QStringLiteral("days")).toArray()) {
            QStringList fields;
            for (const char *name : {"date", "weather", "img", "high", "low"})
                fields << day.toObject().value(QLatin1StringView(name)).toString();
            days << fields.join(u' ');
        }
        EXPECT_EQ(days.join(u'|'), QString::fromUtf8(c.days));
        // The widget reads it as it reads every page.
        const std::vector<DayForecast> read = ReadComingDays(QString::fromUtf8(answer.body));
        ASSERT_EQ(read.size(), 4U);
        EXPECT_EQ(read.back().date.toString(Qt::ISODate), days.back().left(10));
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
        upstream.answer(FakeUpstream::Endpoint::AirQuality, c.latitude, c.longitude,
                        TestServer::Response(200, Recorded(QString::fromLatin1(c.file))));
        const Place place{QStringLiteral("测试省"), QStringLiteral("北京"), QStringLiteral("100000001"),
                          c.latitude, c.longitude};
        GatewayService gateway(upstream.urls(), {place}, {}, TestClock(c.now).wall());
        const HttpAnswer page = gateway.answer("/?city=beijing");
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
        {"Guangzhou", TestServer::Response(200, Recorded(QStringLiteral("ipapi-guangzhou-zhcn-ihmily.json"))),
         "广东省", "荔湾"}, // the listed place nearest to ip-api's point: a district of 广州
        {"Montreal", TestServer::Response(200, Recorded(QStringLiteral("ipapi-montreal-zhcn-bkrs.json"))),
         nullptr, nullptr},
        {"Hong Kong",
         TestServer::Response(200, Recorded(QStringLiteral("ipapi-hongkong-zhcn-zkyunjian.json"))), nullptr,
         nullptr}, // not in the mainland's list of places
        {"fail", TestServer::Response(200, Recorded(QStringLiteral("ipapi-fail-invalid-query-bkrs.json"))),
         nullptr, nullptr},
        {"403", TestServer::Response(403, Recorded(QStringLiteral("ipapi-fail-invalid-query-bkrs.json"))),
         nullptr, nullptr},
        {"an array",
         TestServer::Response(200, "[" + Recorded(QStringLiteral("ipapi-guangzhou-zhcn-ihmily.json")) + "]"),
         nullptr, nullptr},
        {"written Urumqi", TestServer::Response(200, Written(QStringLiteral("ip-api-urumqi.json"))),
         "新疆维吾尔自治区", "乌鲁木齐市"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeUpstream upstream;
        upstream.answer(FakeUpstream::Endpoint::IpApi, c.raw);
        GatewayService gateway(upstream.urls(), ShippedPlaces());
        const HttpAnswer answer = gateway.answer("/iplookup/iplookup.php?");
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
    const HttpAnswer page = gateway.answer("/?city=beijingshi");
    ASSERT_EQ(page.status, 200);
    const QString text = QString::fromUtf8(page.body);
    const qsizetype marker = text.indexOf(QStringLiteral("Beijingshi Real-time Air Quality Index (AQI)."));
    ASSERT_GE(marker, 0) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<div class='aqivalue'>100</div>")))
        << "PM2.5 75 is the largest: 100";
    QString level;
    AirQualityDetail detail;
    EXPECT_TRUE(ReadAirQualityPage(text.mid(marker), level, &detail));
    EXPECT_EQ(level, u"良");
    EXPECT_EQ(detail, (AirQualityDetail{"100", "良", "PM2.5"})) << text.toStdString();

    // No reading at all (null values): the page says so, and the weather cycle finds no level.
    const HttpAnswer none = gateway.answer("/?city=sanyashi");
    ASSERT_EQ(none.status, 200);
    level.clear();
    EXPECT_FALSE(ReadAirQualityPage(QString::fromUtf8(none.body), level));
    ExpectEveryRequestAccepted(upstream);
}

// A place set by hand is asked for by the pinyin of the name typed: 北京 (not 北京市), 深圳.
TEST(GatewayService, AirQualityByTheNameTypedByHand)
{
    FakeUpstream upstream;
    upstream.answer(FakeUpstream::Endpoint::AirQuality,
                    TestServer::Response(200, Written(QStringLiteral("air-beijing.json"))));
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
          "/?city=", "/?city=nowhere", "/m/i/weatherpic/29x20/d1.gif", "/", "/other", "/data/days/abc.json",
          "/data/days/101010100.html", "/data/days/../101010100.json", "/data/days/999999999.json"}) {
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
        {"500", TestServer::Response(500, "oops")},
        {"garbage", TestServer::Response(200, "\x01\x02 not json")},
        {"an error object", TestServer::Response(400, Recorded(QStringLiteral("om-error-400-docs.json")))},
        {"an answer without data",
         TestServer::Response(200, Recorded(QStringLiteral("om-forecast-minimal-frenck.json")))},
        {"nothing at all", ""},
    };
    for (const auto &f : failures) {
        upstream.answer(FakeUpstream::Endpoint::Forecast, 39.9050, 116.4053, f.raw);
        const HttpAnswer answer = gateway.answer(page);
        EXPECT_EQ(answer.status, 200) << f.name;
        EXPECT_EQ(answer.body, good) << f.name;
    }
    // A place never fetched has nothing to fall back on: a clean failure.
    upstream.answer(FakeUpstream::Endpoint::Forecast, 43.7928, 87.6177, TestServer::Response(500));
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
    upstream.answer(FakeUpstream::Endpoint::Forecast, TestServer::Response(500));
    for (const char *path :
         {"/data/101010100.html", "/data/cityinfo/101010100.html", "/data/sk/101010100.html"})
        EXPECT_EQ(gateway.answer(path).status, 503) << path;
    // Nor when the upstream itself still answers with the day before.
    upstream.answer(FakeUpstream::Endpoint::Forecast,
                    TestServer::Response(200, Written(QStringLiteral("forecast-beijing.json"))));
    EXPECT_EQ(gateway.answer(page).status, 503);
    EXPECT_EQ(gateway.answer(page).status, 503) << "and it is not kept";
}

TEST(GatewayService, TooManyRequestsPausesThatUpstream)
{
    FakeUpstream upstream;
    GatewayService gateway(upstream.urls(), ShippedPlaces(), {seconds(0), seconds(0), seconds(0)},
                           TestClock(kWrittenDay).wall());
    upstream.answer(FakeUpstream::Endpoint::IpApi,
                    TestServer::Response(429, "slow down", {"X-Rl: 0", "X-Ttl: 60"}));
    EXPECT_EQ(gateway.answer("/iplookup/iplookup.php?").status, 503);
    const qsizetype asked = upstream.requests().size();
    upstream.answer(FakeUpstream::Endpoint::IpApi, IpApiAnswer(43.7928, 87.6177));
    EXPECT_EQ(gateway.answer("/iplookup/iplookup.php?").status, 503) << "paused for 60 s";
    EXPECT_EQ(upstream.requests().size(), asked);

    // An allowance used up (X-Rl: 0) on a good answer: that answer counts, the next waits.
    const QList<QByteArray> spent = {"X-Rl: 0", "X-Ttl: 60"};
    upstream.answer(FakeUpstream::Endpoint::Forecast, 39.9050, 116.4053,
                    TestServer::Response(200, Written(QStringLiteral("forecast-beijing.json")), spent));
    EXPECT_EQ(gateway.answer("/data/101010100.html").status, 200);
    const qsizetype afterGood = upstream.requests().size();
    EXPECT_EQ(gateway.answer("/data/101010100.html").status, 200) << "the last good answer";
    EXPECT_EQ(upstream.requests().size(), afterGood);
}

// A state passes through text, as it does between the widget and its cycle's process.
QJsonObject ThroughText(const QJsonObject &state)
{
    return QJsonDocument::fromJson(QJsonDocument(state).toJson(QJsonDocument::Compact)).object();
}

// What one service learnt, a later one (in the next cycle's process) goes on from: a young answer is
// not asked again, a pause still holds, and a failing upstream gets the last good answer.
TEST(GatewayService, StateCarriesAnswersAndPausesToALaterService)
{
    FakeUpstream upstream;
    const QByteArray page = "/data/101010100.html";
    QJsonObject state;
    QByteArray good;
    {
        GatewayService first(upstream.urls(), ShippedPlaces(), {}, TestClock(kWrittenDay).wall());
        good = first.answer(page).body;
        ASSERT_TRUE(good.contains("2026"));
        upstream.answer(FakeUpstream::Endpoint::IpApi,
                        TestServer::Response(429, "slow down", {"Retry-After: 600"}));
        EXPECT_EQ(first.answer("/iplookup/iplookup.php?").status, 503);
        state = ThroughText(first.state());
    }
    const qsizetype asked = upstream.requests().size();
    upstream.answer(FakeUpstream::Endpoint::IpApi, IpApiAnswer(43.7928, 87.6177));

    GatewayService later(upstream.urls(), ShippedPlaces(), {}, TestClock(kWrittenDay).wall());
    later.restoreState(state);
    EXPECT_EQ(later.answer(page).body, good);
    EXPECT_EQ(later.answer("/iplookup/iplookup.php?").status, 503) << "still paused";
    EXPECT_EQ(upstream.requests().size(), asked) << "neither upstream asked";

    // The time between the processes counts: the forecast, fetched 31 minutes before, is asked again
    // (forecasts are kept 30 minutes), and the upstream failing, the last good answer is served.
    QJsonArray answers = state.value(QStringLiteral("answers")).toArray();
    for (QJsonValueRef entry : answers) {
        QJsonObject answer = entry.toObject();
        answer.insert(QStringLiteral("fetchedAtMs"),
                      answer.value(QStringLiteral("fetchedAtMs")).toDouble() - 31 * 60e3);
        entry = answer;
    }
    state.insert(QStringLiteral("answers"), answers);
    GatewayService aged(upstream.urls(), ShippedPlaces(), {}, TestClock(kWrittenDay).wall());
    aged.restoreState(state);
    upstream.answer(FakeUpstream::Endpoint::Forecast, 39.9050, 116.4053, TestServer::Response(500));
    EXPECT_EQ(aged.answer(page).body, good);
    EXPECT_EQ(upstream.requests().size(), asked + 1);
}

// An answer the gateway refuses (yesterday's, another place's, ip-api's failure) is asked for once
// while a good answer would be kept, however often its pages are asked, and not again in the next
// process; once that time is over it is asked again.
TEST(GatewayService, RefusedAnswersAreNotAskedAgainAndAgain)
{
    const struct
    {
        const char *name;
        const char *now;
        FakeUpstream::Endpoint endpoint;
        QByteArray raw;
        std::vector<QByteArray> paths;
    } cases[] = {
        // The written answers are of 2026-12-15: the day after, they are yesterday's.
        {"yesterday's forecast",
         "2026-12-16T10:00:00+08:00",
         FakeUpstream::Endpoint::Forecast,
         TestServer::Response(200, Written(QStringLiteral("forecast-beijing.json"))),
         {"/data/101010100.html", "/data/cityinfo/101010100.html", "/data/sk/101010100.html",
          "/data/days/101010100.json"}},
        {"another place's forecast",
         kWrittenDay,
         FakeUpstream::Endpoint::Forecast,
         TestServer::Response(200, Written(QStringLiteral("forecast-urumqi.json"))),
         {"/data/101010100.html", "/data/sk/101010100.html"}},
        {"yesterday's air",
         "2026-12-16T10:00:00+08:00",
         FakeUpstream::Endpoint::AirQuality,
         TestServer::Response(200, Written(QStringLiteral("air-beijing.json"))),
         {"/data/101010100.html", "/?city=beijingshi", "/?city=beijingshi"}},
        {"an address abroad",
         kWrittenDay,
         FakeUpstream::Endpoint::IpApi,
         TestServer::Response(200, Recorded(QStringLiteral("ipapi-montreal-zhcn-bkrs.json"))),
         {"/iplookup/iplookup.php?", "/iplookup/iplookup.php?"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeUpstream upstream;
        upstream.answer(c.endpoint, c.raw);
        upstream.answer(c.endpoint, 39.9050, 116.4053, c.raw);
        const auto asked = [&upstream, &c] {
            const QList<FakeUpstream::Request> requests = upstream.requests();
            return std::count_if(requests.begin(), requests.end(),
                                 [&c](const FakeUpstream::Request &r) { return r.endpoint == c.endpoint; });
        };
        const char *day = c.now;
        QJsonObject state;
        {
            GatewayService gateway(upstream.urls(), ShippedPlaces(), {}, TestClock(day).wall());
            for (int round = 0; round < 3; ++round) {
                for (const QByteArray &path : c.paths) {
                    const HttpAnswer answer = gateway.answer(path);
                    EXPECT_TRUE(answer.status != 200 || answer.body.contains("no reading"))
                        << path.constData();
                }
            }
            EXPECT_EQ(asked(), 1);
            state = ThroughText(gateway.state());
        }
        GatewayService later(upstream.urls(), ShippedPlaces(), {}, TestClock(day).wall());
        later.restoreState(state);
        later.answer(c.paths.back());
        EXPECT_EQ(asked(), 1) << "nor in the next process";

        // Older than the answer's age: asked again.
        QJsonArray refusals = state.value(QStringLiteral("refusals")).toArray();
        ASSERT_FALSE(refusals.isEmpty());
        for (QJsonValueRef entry : refusals) {
            QJsonObject refusal = entry.toObject();
            refusal.insert(QStringLiteral("atMs"),
                           refusal.value(QStringLiteral("atMs")).toDouble() - 6.5 * 3600e3);
            entry = refusal;
        }
        state.insert(QStringLiteral("refusals"), refusals);
        GatewayService aged(upstream.urls(), ShippedPlaces(), {}, TestClock(day).wall());
        aged.restoreState(state);
        aged.answer(c.paths.back());
        EXPECT_EQ(asked(), 2);
        ExpectEveryRequestAccepted(upstream);
    }
}

// A state that is not one the gateway wrote gives a service that starts afresh, without a crash.
TEST(GatewayService, UnreadableStatePartsAreLeftOut)
{
    const QJsonObject forecast =
        QJsonDocument::fromJson(Written(QStringLiteral("forecast-beijing.json"))).object();
    ASSERT_FALSE(forecast.isEmpty());
    const double now = double(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count());
    const double hour = 3600e3;
    const auto answers = [](const QJsonValue &entry) { return QJsonObject{{"answers", QJsonArray{entry}}}; };
    const auto beijing = [&](const QJsonValue &fetchedAt, const QJsonValue &data = QJsonValue()) {
        return answers(QJsonObject{{"key", "forecast 101010100"},
                                   {"fetchedAtMs", fetchedAt},
                                   {"data", data.isUndefined() ? QJsonValue(forecast) : data}});
    };
    const QJsonObject damaged[] = {
        {{"answers", "not a list"}, {"pauses", 7}},
        answers("not an object"),
        beijing(now + hour),          // from the future
        beijing(now - 24 * 8 * hour), // older than anything is kept
        beijing(1e300),
        beijing(QString::number(now)),
        beijing(now, "text"),
        answers(QJsonObject{{"key", ""}, {"fetchedAtMs", now}, {"data", forecast}}),
        {{"pauses", QJsonArray{QJsonObject{{"upstream", 7}, {"untilMs", now + hour}}}}},
        {{"pauses", QJsonArray{QJsonObject{{"upstream", 1}, {"untilMs", now + 24 * 8 * hour}}}}},
        {{"pauses", QJsonArray{QJsonObject{{"upstream", 1}, {"untilMs", -1e300}}}}},
    };
    for (const QJsonObject &state : damaged) {
        FakeUpstream upstream;
        GatewayService gateway(upstream.urls(), ShippedPlaces(), {}, TestClock(kWrittenDay).wall());
        gateway.restoreState(state);
        EXPECT_EQ(gateway.answer("/data/101010100.html").status, 200)
            << QJsonDocument(state).toJson(QJsonDocument::Compact).constData();
        EXPECT_EQ(upstream.requests().size(), 1) << "asked, as a service without a state asks";
    }
}

// Callers that need the same upstream answer at once share one request, whatever it answers.
TEST(GatewayService, ConcurrentCallersShareOneUpstreamRequest)
{
    const struct
    {
        const char *name;
        QByteArray raw;
        int status;
    } cases[] = {
        {"a place", IpApiAnswer(43.7928, 87.6177), 200},
        {"ip-api's fail",
         TestServer::Response(200, Recorded(QStringLiteral("ipapi-fail-invalid-query-bkrs.json"))), 503},
        {"an error", TestServer::Response(500, "oops"), 503},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeUpstream upstream;
        upstream.answer(FakeUpstream::Endpoint::IpApi, c.raw);
        GatewayService gateway(upstream.urls(), ShippedPlaces());
        upstream.hold(FakeUpstream::Endpoint::IpApi);
        const auto ask = [&gateway] { return gateway.answer("/iplookup/iplookup.php?"); };
        auto first = std::async(std::launch::async, ask);
        ASSERT_TRUE(upstream.waitUntilHeld(1));
        auto second = std::async(std::launch::async, ask);
        // The second caller is given time to ask upstream, which it must not do.
        EXPECT_EQ(second.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
        EXPECT_EQ(upstream.held(), 1);
        upstream.release();
        const HttpAnswer a = first.get();
        const HttpAnswer b = second.get();
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(b.status, c.status);
        EXPECT_EQ(a.body, b.body);
        EXPECT_EQ(upstream.requests().size(), 1);
    }
}

// The gateway's HTTP server, through plain sockets.

TEST(Gateway, ReadsRequestHeadsStrictlyWithEitherLineEnd)
{
    FakeUpstream upstream;
    Gateway gateway(upstream.urls(), CityDirectoryFile(QStringLiteral(ZAVU_SOURCE_DIR)),
                    TestClock(kWrittenDay).wall());
    const QString base = gateway.start();
    ASSERT_FALSE(base.isEmpty());
    const QByteArray tooLong = "GET /" + QByteArray(9000, 'a') + " HTTP/1.1\r\nHost: HOST\r\n\r\n";
    const struct
    {
        const char *name;
        QByteArray request;
        const char *status;
        bool finishSending = false; // a half close after the request
    } cases[] = {
        {"CR LF", "GET /data/abc.html HTTP/1.1\r\nHost: HOST\r\nAccept: */*\r\n\r\n", "404 Not Found"},
        {"bare LF", "GET /data/abc.html HTTP/1.1\nHost: HOST\nAccept: */*\n\n", "404 Not Found"},
        {"both", "GET /data/abc.html HTTP/1.1\r\nHost: HOST\n\r\n", "404 Not Found"},
        {"a page, bare LF", "GET /data/101010100.html HTTP/1.1\nHost: HOST\n\n", "200 OK"},
        {"HTTP/1.0 without Host", "GET /data/abc.html HTTP/1.0\r\n\r\n", "404 Not Found"},
        {"a half close after the head", "GET /data/101010100.html HTTP/1.1\r\nHost: HOST\r\n\r\n", "200 OK",
         true},
        {"a half close within the head", "GET /data/abc.html HTTP/1.1\r\nHost: HOST\r\n", "400 Bad Request",
         true},
        {"POST", "POST /data/abc.html HTTP/1.1\r\nHost: HOST\r\nContent-Length: 0\r\n\r\n",
         "405 Method Not Allowed"},
        {"HEAD", "HEAD /data/abc.html HTTP/1.1\r\nHost: HOST\r\n\r\n", "405 Method Not Allowed"},
        {"HTTP/2.0", "GET /data/abc.html HTTP/2.0\r\nHost: HOST\r\n\r\n", "505 HTTP Version Not Supported"},
        {"no version", "GET /data/abc.html\r\nHost: HOST\r\n\r\n", "400 Bad Request"},
        {"not HTTP", "GET /data/abc.html XTTP/1.1\r\nHost: HOST\r\n\r\n", "400 Bad Request"},
        {"two spaces", "GET  /data/abc.html HTTP/1.1\r\nHost: HOST\r\n\r\n", "400 Bad Request"},
        {"absolute form", "GET http://HOST/data/abc.html HTTP/1.1\r\nHost: HOST\r\n\r\n", "400 Bad Request"},
        {"a control character", "GET /data/a\x01.html HTTP/1.1\r\nHost: HOST\r\n\r\n", "400 Bad Request"},
        {"an empty request line", "\r\nHost: HOST\r\n\r\n", "400 Bad Request"},
        {"a header without a colon", "GET /data/abc.html HTTP/1.1\r\nHost: HOST\r\nBogus\r\n\r\n",
         "400 Bad Request"},
        {"a folded header", "GET /data/abc.html HTTP/1.1\r\nHost: HOST\r\n Folded: x\r\n\r\n",
         "400 Bad Request"},
        {"too long", tooLong, "431 Request Header Fields Too Large"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(HostOf(base), PortOf(base));
        client.send(WithHost(c.request.constData(), base));
        if (c.finishSending)
            client.finishSending();
        ASSERT_TRUE(client.read(std::chrono::seconds(10))) << "the connection is closed after the answer";
        EXPECT_EQ(client.statusLine(), "HTTP/1.1 " + std::string(c.status));
        EXPECT_TRUE(client.received().contains("\r\nConnection: close\r\n"));
        if (std::string(c.status) == "200 OK") {
            EXPECT_TRUE(client.body().contains("\"date_y\":\"2026年12月15日\"")) << client.body().constData();
        }
    }
}

// Only requests for the gateway's own host and port are answered: a web page that had a name of its
// own resolve to 127.0.0.1 (DNS rebinding) sends that name.
TEST(Gateway, AnswersOnlyRequestsForItsOwnHost)
{
    FakeUpstream upstream;
    const struct
    {
        const char *address;
        const char *host; // PORT: the gateway's port; nothing: no Host header
        const char *status;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1:PORT", "404 Not Found"},
        {"127.0.0.1", "localhost:PORT", "404 Not Found"},
        {"127.0.0.1", "LocalHost:PORT", "404 Not Found"},
        {"127.0.0.1", "attacker.example", "421 Misdirected Request"},
        {"127.0.0.1", "attacker.example:PORT", "421 Misdirected Request"},
        {"127.0.0.1", "localhost.attacker.example:PORT", "421 Misdirected Request"},
        {"127.0.0.1", "127.0.0.1", "421 Misdirected Request"},
        {"127.0.0.1", "127.0.0.1:1PORT", "421 Misdirected Request"},
        {"127.0.0.1", "127.0.0.2:PORT", "421 Misdirected Request"},
        {"127.0.0.1", "[::1]:PORT", "421 Misdirected Request"},
        {"127.0.0.1", "", "421 Misdirected Request"},
        {"127.0.0.1", nullptr, "400 Bad Request"},
        // Another address, as zavu serve --address names it.
        {"127.0.0.2", "127.0.0.2:PORT", "404 Not Found"},
        {"127.0.0.2", "localhost:PORT", "404 Not Found"},
        {"127.0.0.2", "127.0.0.1:PORT", "421 Misdirected Request"},
        {"::1", "[::1]:PORT", "404 Not Found"},
        {"::1", "localhost:PORT", "404 Not Found"},
        {"::1", "127.0.0.1:PORT", "421 Misdirected Request"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.address) + " for " + (c.host ? c.host : "no Host"));
        Gateway gateway(upstream.urls(), CityDirectoryFile(QStringLiteral(ZAVU_SOURCE_DIR)));
        const QString base = gateway.start(QString::fromLatin1(c.address));
        if (base.isEmpty() && QByteArray(c.address) == "::1")
            continue; // no IPv6 here
        ASSERT_FALSE(base.isEmpty());
        const QByteArray port = QByteArray::number(PortOf(base));
        QByteArray request = "GET /data/abc.html HTTP/1.1\r\n";
        if (c.host)
            request += "Host: " + QByteArray(c.host).replace("PORT", port) + "\r\n";
        EXPECT_EQ(StatusOf(HostOf(base), PortOf(base), request + "\r\n"),
                  "HTTP/1.1 " + std::string(c.status));
    }
    const QByteArray twice = "GET /data/abc.html HTTP/1.1\r\nHost: HOST\r\nHost: HOST\r\n\r\n";
    Gateway gateway(upstream.urls(), CityDirectoryFile(QStringLiteral(ZAVU_SOURCE_DIR)));
    const QString base = gateway.start();
    EXPECT_EQ(StatusOf(HostOf(base), PortOf(base), WithHost(twice, base)), "HTTP/1.1 400 Bad Request");
    EXPECT_TRUE(upstream.requests().isEmpty());
}

// A head that never ends holds its connection only until the head deadline, however it trickles in;
// meanwhile others are answered.
TEST(Gateway, HeadsNotInByTheDeadlineAreAnswered408)
{
    using namespace std::chrono;
    FakeUpstream upstream;
    Gateway gateway(upstream.urls(), CityDirectoryFile(QStringLiteral(ZAVU_SOURCE_DIR)));
    const QString base = gateway.start();
    const auto start = steady_clock::now();
    RawClient idle(HostOf(base), PortOf(base));
    RawClient half(HostOf(base), PortOf(base));
    half.send(WithHost("GET /data/abc.html HTTP/1.1\r\nHost: HOST\r\n", base));
    RawClient trickle(HostOf(base), PortOf(base));
    RawClient *const slow[] = {&idle, &half, &trickle};
    EXPECT_EQ(StatusOf(HostOf(base), PortOf(base),
                       WithHost("GET /data/abc.html HTTP/1.1\r\nHost: HOST\r\n\r\n", base)),
              "HTTP/1.1 404 Not Found");
    steady_clock::duration closedAfter[3] = {};
    for (int open = 3; open > 0 && steady_clock::now() - start < kHttpHeadDeadline + 10s;) {
        trickle.send("G");
        open = 0;
        for (int i = 0; i < 3; ++i) {
            if (closedAfter[i] != steady_clock::duration::zero())
                continue;
            if (slow[i]->read(milliseconds(100)))
                closedAfter[i] = steady_clock::now() - start;
            else
                ++open;
        }
    }
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(slow[i]->statusLine(), "HTTP/1.1 408 Request Timeout");
        EXPECT_GE(closedAfter[i], kHttpHeadDeadline - 1s);
        EXPECT_LE(closedAfter[i], kHttpHeadDeadline + 3s);
    }
}

// Heads cut at the deadline give their slots back at once, though their clients, having read the 408
// and the end of the answer, keep their ends open.
TEST(Gateway, HeadsCutAtTheDeadlineFreeTheirSlots)
{
    FakeUpstream upstream;
    Gateway gateway(upstream.urls(), CityDirectoryFile(QStringLiteral(ZAVU_SOURCE_DIR)));
    const QString base = gateway.start();
    std::vector<std::unique_ptr<RawClient>> half;
    for (int i = 0; i < kHttpMostConnections; ++i) {
        half.push_back(std::make_unique<RawClient>(HostOf(base), PortOf(base)));
        ASSERT_TRUE(half.back()->send(WithHost("GET /data/abc.html HTTP/1.1\r\nHost: HOST\r\n", base)));
    }
    for (const auto &client : half) {
        ASSERT_TRUE(client->read(kHttpHeadDeadline + seconds(10)));
        EXPECT_EQ(client->statusLine(), "HTTP/1.1 408 Request Timeout");
    }
    EXPECT_EQ(StatusOf(HostOf(base), PortOf(base),
                       WithHost("GET /data/abc.html HTTP/1.1\r\nHost: HOST\r\n\r\n", base)),
              "HTTP/1.1 404 Not Found");
}

// Idle connections cannot take the gateway off the air: when it holds its limit of connections, a
// new one takes the room of the oldest that is still waiting for its head, which is answered 503 (an
// answered one would go first: a new connection whose head is refused at once takes its own room).
// A request that shows the secret is served without taking anyone's room for long.
TEST(Gateway, NewConnectionsDisplaceTheOldestIdleOnes)
{
    FakeUpstream upstream;
    const QByteArray secret = "0123456789abcdef0123456789abcdef";
    Gateway gateway(upstream.urls(), CityDirectoryFile(QStringLiteral(ZAVU_SOURCE_DIR)),
                    TestClock(kWrittenDay).wall());
    ASSERT_TRUE(gateway.requireSecret(secret));
    const QString origin = QUrl(gateway.start()).adjusted(QUrl::RemovePath).toString();
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < kHttpMostConnections; ++i) {
        idle.push_back(std::make_unique<RawClient>(HostOf(origin), PortOf(origin)));
        ASSERT_TRUE(idle.back()->connected());
    }
    RawClient newest(HostOf(origin), PortOf(origin));
    ASSERT_TRUE(idle[0]->read(seconds(3))) << "the oldest makes room as soon as the newest is let in";
    EXPECT_EQ(idle[0]->statusLine(), "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(idle[0]->body(), "too many connections\n");
    newest.send(WithHost("GET /data/abc.html HTTP/1.1\r\nHost: HOST\r\n\r\n", origin));
    ASSERT_TRUE(newest.read(seconds(10)));
    EXPECT_EQ(newest.statusLine(), "HTTP/1.1 404 Not Found");

    // With the secret: served; it took idle[1]'s room only if it was let in before its head came.
    const QByteArray page = WithHost("GET /SECRET/data/101010100.html HTTP/1.1\r\nHost: HOST\r\n\r\n", origin)
                                .replace("SECRET", secret);
    EXPECT_EQ(StatusOf(HostOf(origin), PortOf(origin), page), "HTTP/1.1 200 OK");
    for (std::size_t i = 2; i < idle.size(); ++i)
        EXPECT_FALSE(idle[i]->read(std::chrono::milliseconds(0))) << i << " still held";
}

// How many of count requests, one after the other on new connections from from, got status; said on
// standard output under label.
int Answered(const char *label, const QString &base, const QByteArray &request, const std::string &status,
             int count, const QHostAddress &from)
{
    int answered = 0;
    for (int i = 0; i < count; ++i) {
        RawClient client(HostOf(base), PortOf(base), from);
        client.send(request);
        answered += client.read(seconds(10)) && client.statusLine() == status;
    }
    std::printf("during the flood, %s: %d of %d served\n", label, answered, count);
    return answered;
}

// A slow flood that keeps the gateway full does not keep others out. Counted, not timed: each good
// request waits for its whole answer, however long it takes, and what is counted is whether that
// answer is the page or a refusal (503). From another address, every request is served: the flood's
// own connections are the ones dropped. From the flood's own address, every request that shows the
// secret is served, as no such connection is dropped; without the secret, a request is as good as
// one of the flood's, except that it is the newest and sends its head at once: it is dropped only
// when 63 newer connections came in before its first bytes, and nine in ten must be served.
TEST(Gateway, KeepsServingDuringASlowFlood)
{
    FakeUpstream upstream;
    const QByteArray secret = "0123456789abcdef0123456789abcdef";
    Gateway gateway(upstream.urls(), CityDirectoryFile(QStringLiteral(ZAVU_SOURCE_DIR)),
                    TestClock(kWrittenDay).wall());
    ASSERT_TRUE(gateway.requireSecret(secret));
    const QString base = gateway.start();
    const QString origin = QUrl(base).adjusted(QUrl::RemovePath).toString();
    const QByteArray withSecret =
        WithHost("GET /SECRET/data/101010100.html HTTP/1.1\r\nHost: HOST\r\n\r\n", base)
            .replace("SECRET", secret);
    const QByteArray without = WithHost("GET /data/101010100.html HTTP/1.1\r\nHost: HOST\r\n\r\n", base);
    constexpr int kRequests = 30;
    const QByteArray slowHead = WithHost("GET /data/abc.html HTTP/1.1\r\nHost: HOST\r\nX-Slow: ", base);
    const QHostAddress local(QStringLiteral("127.0.0.1"));
    const QHostAddress other(QStringLiteral("127.0.0.2"));
    {
        SlowFlood flood(HostOf(origin), PortOf(origin), slowHead, kHttpMostConnections + 16, local);
        ASSERT_TRUE(flood.waitUntilClosed(kHttpMostConnections)) << "the flood fills the gateway";
        const int closedBefore = flood.closed();
        EXPECT_EQ(Answered("from the flood's address, with the secret", origin, withSecret, "HTTP/1.1 200 OK",
                           kRequests, local),
                  kRequests);
        EXPECT_GE(Answered("from the flood's address, without the secret", origin, without,
                           "HTTP/1.1 404 Not Found", kRequests, local),
                  kRequests * 9 / 10);
        EXPECT_GT(flood.closed(), closedBefore) << "the flood kept the gateway full meanwhile";
        if (RawClient(HostOf(base), PortOf(base), other).connected()) {
            EXPECT_EQ(Answered("from another address than the flood's", origin, without,
                               "HTTP/1.1 404 Not Found", kRequests, other),
                      kRequests);
        }
    }
    if (!RawClient(HostOf(base), PortOf(base), other).connected())
        GTEST_SKIP() << "no second loopback address to flood from";
    SlowFlood flood(HostOf(origin), PortOf(origin), slowHead, kHttpMostConnections + 16, other);
    ASSERT_TRUE(flood.waitUntilClosed(kHttpMostConnections));
    EXPECT_EQ(Answered("from another address than the flood's", origin, without, "HTTP/1.1 404 Not Found",
                       kRequests, local),
              kRequests);
    EXPECT_EQ(Answered("from another address than the flood's, with the secret", origin, withSecret,
                       "HTTP/1.1 200 OK", kRequests, local),
              kRequests);
}

// A cached page is served while uncached ones wait for an upstream that stalls; a page asked for
// twice meanwhile is asked upstream once.
TEST(Gateway, CachedPagesDoNotWaitForAStalledUpstream)
{
    using namespace std::chrono;
    FakeUpstream upstream;
    Gateway gateway(upstream.urls(), CityDirectoryFile(QStringLiteral(ZAVU_SOURCE_DIR)),
                    TestClock(kWrittenDay).wall());
    const QString base = gateway.start();
    const auto get = [&](const char *path) {
        return WithHost("GET PATH HTTP/1.1\r\nHost: HOST\r\n\r\n", base).replace("PATH", path);
    };
    ASSERT_EQ(StatusOf(HostOf(base), PortOf(base), get("/data/101010100.html")), "HTTP/1.1 200 OK");

    upstream.hold(FakeUpstream::Endpoint::Forecast);
    const char *uncached[] = {"/data/101130101.html", "/data/101310201.html", "/data/101020100.html",
                              "/data/101280101.html", "/data/101130101.html"};
    std::vector<std::unique_ptr<RawClient>> waiting;
    for (const char *path : uncached) {
        waiting.push_back(std::make_unique<RawClient>(HostOf(base), PortOf(base)));
        waiting.back()->send(get(path));
    }
    ASSERT_TRUE(upstream.waitUntilHeld(4));

    const auto start = steady_clock::now();
    RawClient cached(HostOf(base), PortOf(base));
    cached.send(get("/data/cityinfo/101010100.html"));
    ASSERT_TRUE(cached.read(seconds(10)));
    const auto took = duration_cast<milliseconds>(steady_clock::now() - start);
    EXPECT_EQ(cached.statusLine(), "HTTP/1.1 200 OK");
    EXPECT_EQ(upstream.held(), 4) << "answered while the upstream still stalls";
    std::printf("a cached page while 4 upstream requests stall: %lld ms\n",
                static_cast<long long>(took.count()));

    upstream.release();
    for (const auto &client : waiting)
        ASSERT_TRUE(client->read(seconds(10)));
    EXPECT_EQ(waiting[0]->statusLine(), "HTTP/1.1 200 OK");
    EXPECT_EQ(waiting[4]->received(), waiting[0]->received());
    qsizetype urumqi = 0;
    for (const FakeUpstream::Request &request : upstream.requests())
        urumqi += request.query.queryItemValue(QStringLiteral("latitude")) == u"43.7928";
    EXPECT_EQ(urumqi, 1);
}

// With a secret, every path must begin with it; anything else is not found, and no upstream is asked.
TEST(Gateway, ServesOnlyUnderItsSecret)
{
    FakeUpstream upstream;
    Gateway gateway(upstream.urls(), CityDirectoryFile(QStringLiteral(ZAVU_SOURCE_DIR)),
                    TestClock(kWrittenDay).wall());
    for (const QByteArray &bad : {QByteArray(), QByteArray("a/b"), QByteArray("a b"), QByteArray("a?b"),
                                  QByteArray("a%2Fb"), QByteArray("秘密"), QByteArray(257, 'a')})
        EXPECT_FALSE(gateway.requireSecret(bad)) << bad.constData();
    const QByteArray secret = "0123456789abcdef0123456789abcdef";
    ASSERT_TRUE(gateway.requireSecret(secret));
    const QString base = gateway.start();
    EXPECT_EQ(QUrl(base).path(), u'/' + QString::fromLatin1(secret));
    EXPECT_FALSE(gateway.requireSecret("other")) << "not once started";

    const struct
    {
        QByteArray target;
        const char *status;
    } cases[] = {
        {"/" + secret + "/data/101010100.html", "200 OK"},
        {"/" + secret + "/?city=beijingshi", "200 OK"},
        {"/" + secret + "/data/abc.html", "404 Not Found"},
        {"/data/101010100.html", "404 Not Found"},
        {"/" + secret, "404 Not Found"},
        {"/" + secret + "?city=beijingshi", "404 Not Found"},
        {"/" + secret + "x/data/101010100.html", "404 Not Found"},
        {"/" + secret.chopped(1) + "/data/101010100.html", "404 Not Found"},
        {"/" + secret.toUpper() + "/data/101010100.html", "404 Not Found"},
        {"/" + secret.chopped(1) + "0/data/101010100.html", "404 Not Found"},
        {"//" + secret + "/data/101010100.html", "404 Not Found"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target.constData());
        const QByteArray request =
            "GET " + c.target + " HTTP/1.1\r\nHost: " + QUrl(base).authority().toLatin1() + "\r\n\r\n";
        EXPECT_EQ(StatusOf(HostOf(base), PortOf(base), request), "HTTP/1.1 " + std::string(c.status));
    }
    EXPECT_EQ(upstream.requests().size(), 2) << "only for the two pages under the secret";

    // Verbose output shows where a request went, but not the secret.
    std::fflush(stderr);
    const int savedStderr = ::dup(2);
    std::FILE *captured = std::tmpfile();
    ::dup2(::fileno(captured), 2);
    SetHttpVerbose(true);
    QString page;
    const bool fetched = FetchUrlText(base + QStringLiteral("/data/101010100.html"), page);
    SetHttpVerbose(false);
    std::fflush(stderr);
    ::dup2(savedStderr, 2);
    ::close(savedStderr);
    std::rewind(captured);
    QByteArray said(4096, '\0');
    said.resize(qsizetype(std::fread(said.data(), 1, size_t(said.size()), captured)));
    std::fclose(captured);
    EXPECT_TRUE(fetched);
    EXPECT_TRUE(said.contains("GET http://" + QUrl(base).authority().toLatin1() +
                              "/<secret>/data/101010100.html: 200"))
        << said.constData();
    EXPECT_FALSE(said.contains(secret)) << said.constData();
}

} // namespace
