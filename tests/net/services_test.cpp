/*
 * Runs the service calls against a local server with one canned answer per path, so that a test
 * decides what each service says. The calls build an address from ServiceUrls, fetch the page and
 * read values out of its text; the readers that need no network are tested on strings alone. Where
 * a call may keep earlier values, the test seeds them with "old", so that what was kept can be
 * told from what was read. The list of requests at the server shows when a call asked for nothing.
 */
#include "net/services.h"

#include "calendar/datetexts.h"
#include "net/fetch.h"
#include "places/codepage.h"
#include "testserver.h"

#include <QDate>

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <mutex>

namespace {

// A server with a fixed answer per path (query included); 404 for any other.
class PageServer
{
public:
    // The handler looks the target up in m_pages through this, so the object must stay where it
    // was built. The match is exact: a path with another query, or without its question mark, gets
    // the 404.
    explicit PageServer(std::map<QByteArray, QByteArray> pages)
        : m_pages(std::move(pages)), m_server([this](TestServer::Connection &c) {
              const auto page = m_pages.find(c.request().target);
              c.send(page == m_pages.end() ? TestServer::Response(404)
                                           : TestServer::Response(200, page->second));
          })
    {
    }
    // The address without a path; the services add their own, which then has to equal a key of the
    // map.
    QString base() const { return QString::fromUtf8(m_server.url("")); }
    // Points all services at this one server, and the list of probe addresses too. The tests give
    // no page for the probe, so it gets a 404; the date test shows that this still counts as being
    // online.
    ServiceUrls urls() const { return {base(), base(), base(), base(), {base()}}; }
    QList<TestServer::Request> requests() const { return m_server.requests(); }

private:
    // Declared before m_server, so that the pages exist before the server can take a request and
    // outlive it when the object is destroyed.
    std::map<QByteArray, QByteArray> m_pages;
    TestServer m_server;
};

TEST(LocateByIp, Answers)
{
    // Province and city are the fifth and sixth fields, and a field counts only once a separator
    // closes it. With nothing after 广东 there is no result at all; with nothing after 深圳 the
    // province is found and the city stays empty. The last case sends GBK bytes, which the fetch
    // has to decode before the fields are cut.
    const struct
    {
        QByteArray answer;
        bool result;
        const char16_t *province;
        const char16_t *city;
    } cases[] = {
        {"1\tP\tQ\tR\t广东\t深圳\t\t", true, u"广东", u"深圳"},
        {"123\tP\tQ\tR\t广东\t深圳\t\t", true, u"广东", u"深圳"},
        {"\t1\tP\tQ\tR\t广东\t深圳\t", true, u"广东", u"深圳"}, // empty first field: shifted by one
        {"1\tP\tQ\tR\t广东", false, u"", u""},
        {"1\tP\tQ\tR\t广东\t深圳", true, u"广东", u""},       // the city is not read
        {"1\tP\"Q\tR\t广东\t深圳\t", true, u"广东", u"深圳"}, // a quote separates as a tab does
        {TextToGbk(u"1\t-1\t-1\t中国\t湖北\t武汉\t\t"), true, u"湖北", u"武汉"},
    };
    for (const auto &c : cases) {
        PageServer server({{"/iplookup/iplookup.php?", c.answer}});
        const auto location = LocateByIp(server.urls());
        EXPECT_EQ(location.has_value(), c.result) << c.answer.constData();
        // An empty Location stands in for no result, so the rows that expect failure can compare
        // with empty strings like the others.
        const Location found = location.value_or(Location{});
        EXPECT_EQ(found.province, QString::fromUtf16(c.province));
        EXPECT_EQ(found.city, QString::fromUtf16(c.city));
    }
    // The page is fetched without error here but holds no fields, which must count as no location.
    PageServer empty(std::map<QByteArray, QByteArray>{{"/iplookup/iplookup.php?", QByteArray()}});
    EXPECT_FALSE(LocateByIp(empty.urls()));
    EXPECT_FALSE(LocateByIp(ServiceUrls{})) << "no service configured";
}

TEST(CutKeyValue, Cases)
{
    // The page breaks off inside its last value and so is not valid JSON. The other values must
    // still be found, which calls for cutting text and not for parsing a document.
    const QString page =
        QStringLiteral(R"({"weatherinfo":{"city":"深圳","temp1":"22℃~15℃","empty":"","tail":"no end)");
    EXPECT_EQ(CutKeyValue(page, QStringLiteral("city")), u"深圳");
    EXPECT_EQ(CutKeyValue(page, QStringLiteral("temp1")), u"22℃~15℃");
    EXPECT_TRUE(CutKeyValue(page, QStringLiteral("empty")).isEmpty());
    // The value has no closing quote, so nothing is returned rather than the rest of the page.
    EXPECT_TRUE(CutKeyValue(page, QStringLiteral("tail")).isEmpty());
    // "temp" is only the beginning of the key "temp1", and "weather" that of "weatherinfo"; a key
    // has to match up to its closing quote.
    EXPECT_TRUE(CutKeyValue(page, QStringLiteral("temp")).isEmpty());
    EXPECT_TRUE(CutKeyValue(page, QStringLiteral("weather")).isEmpty());
}

TEST(AqiLevelText, Boundaries)
{
    // The steps lie after 50, 100 and 200. Below zero the table holds 优 down to -49 and 差 from
    // -50, and INT_MAX checks that the largest number still lands in the top level.
    const struct
    {
        int number;
        const char16_t *level;
    } cases[] = {{0, u"优"},   {50, u"优"},  {51, u"良"},     {87, u"良"},  {100, u"良"},
                 {101, u"中"}, {200, u"中"}, {201, u"差"},    {500, u"差"}, {-1, u"优"},
                 {-49, u"优"}, {-50, u"差"}, {INT_MAX, u"差"}};
    for (const auto &c : cases)
        EXPECT_EQ(AqiLevelText(c.number), QString::fromUtf16(c.level)) << c.number;
}

// The categories of HJ 633-2012, which the tooltip gives where the word 中 merges two.
TEST(AqiCategory, Boundaries)
{
    // Both ends of each band are listed, so moving a limit by one makes a case fail. 150 and 151
    // fall into different categories here, though AqiLevelText gives 中 for the whole range from
    // 101 to 200.
    const struct
    {
        int number;
        const char16_t *category;
    } cases[] = {{0, u"优"},         {50, u"优"},           {51, u"良"},        {100, u"良"},
                 {101, u"轻度污染"}, {150, u"轻度污染"},    {151, u"中度污染"}, {200, u"中度污染"},
                 {201, u"重度污染"}, {300, u"重度污染"},    {301, u"严重污染"}, {500, u"严重污染"},
                 {-1, u"优"},        {INT_MAX, u"严重污染"}};
    for (const auto &c : cases)
        EXPECT_EQ(AqiCategory(c.number), QString::fromUtf16(c.category)) << c.number;
}

// The index, its category and the main pollutants the page names; names that are not pollutants'
// are not shown.
TEST(ReadAirQualityPage, Detail)
{
    // 135 lies in 101 to 150 and 160 in 151 to 200, so the level is 中 for both while the category
    // differs. The pollutants are taken or dropped as a whole: in the last case "PM2.5" is a
    // proper name, but the part after it is not, and the field stays empty.
    const struct
    {
        const char *page;
        const char16_t *level;
        AirQualityDetail detail;
    } cases[] = {
        {"<div class='aqivalue'>135</div><div class='mainpollutant'>PM2.5</div>",
         u"中",
         {"135", "轻度污染", "PM2.5"}},
        {"<div class='aqivalue'>160</div><div class='mainpollutant'>PM2.5、O3</div>",
         u"中",
         {"160", "中度污染", "PM2.5、O3"}},
        {"<div class='aqivalue'>32</div>", u"优", {"32", "优", ""}},
        {"<div class='aqivalue'>320</div><div class='mainpollutant'><b>x</b></div>",
         u"差",
         {"320", "严重污染", ""}},
        {"<div class='aqivalue'>120</div><div class='mainpollutant'>PM2.5、rm -rf</div>",
         u"中",
         {"120", "轻度污染", ""}},
    };
    for (const auto &c : cases) {
        QString level;
        AirQualityDetail detail;
        EXPECT_TRUE(ReadAirQualityPage(QString::fromUtf8(c.page), level, &detail)) << c.page;
        EXPECT_EQ(level, QString::fromUtf16(c.level)) << c.page;
        EXPECT_EQ(detail, c.detail) << c.page;
    }
    QString level = QStringLiteral("old");
    AirQualityDetail detail{"1", "优", ""};
    // A page without a value returns false and must leave both outputs as they were, so that the
    // caller can go on showing the last reading.
    EXPECT_FALSE(ReadAirQualityPage(QStringLiteral("<div class='notice'>no reading</div>"), level, &detail));
    EXPECT_EQ(level, u"old");
    EXPECT_EQ(detail, (AirQualityDetail{"1", "优", ""}));
}

TEST(FetchAirQuality, MarkerValueAndFailures)
{
    // The heading FetchAirQuality looks for as its stop marker; the value counts only if it comes
    // before reading stops.
    const QByteArray marker = "Beijing Real-time Air Quality Index (AQI).";
    const QByteArray value = "<div class='aqivalue' style='x'>87</div>";
    // For beijing the value is on the line after the heading, the last one read. Shanghai has no
    // heading, so the page is read to its end and 51 is found. "Unknown" is not a number and gives
    // 优, the level of 0.
    PageServer server({
        {"/?city=beijing", "<meta charset='utf-8'>\n<h1>" + marker + "</h1>\n" + value + "\n</html>\n"},
        // The value two lines below the marker: the page is read only to the line after it.
        {"/?city=tianjin",
         "<meta charset='utf-8'>\n<p>Tianjin Real-time Air Quality Index (AQI).</p>\n<p>\n" + value},
        {"/?city=shanghai",
         "<meta charset='utf-8'>\n<p>no marker here</p>\n<p>\n<div class='aqivalue'>51</div>\n"},
        {"/?city=xian", "<div class='aqivalue'>Unknown</div>\n"},
        {"/?city=a%20b%26c", value + "\n"},
    });
    const struct
    {
        const char *pinyin;
        const char16_t *level;
    } cases[] = {
        {"beijing", u"良"}, {"tianjin", u"old"}, {"shanghai", u"良"},
        {"xian", u"优"},    {"nowhere", u"old"}, {"a b&c", u"良"}, // percent-encoded in the address
    };
    for (const auto &c : cases) {
        // Set anew for each city, since the call leaves the string alone when it finds no value,
        // as with the late value of tianjin and the missing page of nowhere.
        QString level = QStringLiteral("old");
        FetchAirQuality(server.urls(), QString::fromLatin1(c.pinyin), level);
        EXPECT_EQ(level, QString::fromUtf16(c.level)) << c.pinyin;
    }
}

TEST(TodayDateTexts, ServiceDateOrLocalDate)
{
    // The page gives just the date; the lunar date and the weekday expected below have to be
    // worked out from it.
    const QByteArray forecast = R"({"weatherinfo":{"date_y":"2013年5月22日","temp1":"1"}})";
    PageServer server({{"/data/101010100.html", forecast},
                       {"/data/0.html", R"({"weatherinfo":{}})"},
                       {"/data/1.html", R"({"date_y":"2013年13月40日"})"}});
    // What the local clock gives, made by the same function, as the expected result wherever the
    // service's date cannot be used.
    const DateTexts today = DateTextsFor(QDate::currentDate());

    struct Out
    {
        QString y, m, d, lm, ld, wc, we;
    };
    // Copies the seven texts into plain strings, so that one comparison can cover them all.
    const auto run = [&](const ServiceUrls &urls, const QString &code, bool online) {
        const DateTexts t = TodayDateTexts(urls, code, online);
        return Out{t.year, t.month, t.day, t.lunarMonth, t.lunarDay, t.weekdayCn, t.weekdayEn};
    };

    // 22 May 2013 was a Wednesday and the thirteenth day of the fourth lunar month.
    Out o = run(server.urls(), QStringLiteral("101010100"), true);
    EXPECT_EQ(QStringList({o.y, o.m, o.d, o.lm, o.ld, o.wc, o.we}),
              QStringList({"2013", "5", "22", "四", "十三", "三", "Wednesday"}));

    // With online false the local date is used, although the server has a page with a date for
    // this code.
    o = run(server.urls(), QStringLiteral("101010100"), false);
    EXPECT_EQ(o.y, today.year);
    EXPECT_EQ(o.we, today.weekdayEn);

    o = run(server.urls(), QStringLiteral("0"), true); // no date_y
    EXPECT_EQ(o.d, today.day);

    // Month 13 and day 40 read as numbers but form no date. The seven texts must then come from
    // the local date together, with none of the page's numbers among them.
    o = run(server.urls(), QStringLiteral("1"), true); // not a calendar date: the local one
    EXPECT_EQ(QStringList({o.y, o.m, o.d, o.lm, o.ld, o.wc, o.we}),
              QStringList({today.year, today.month, today.day, today.lunarMonth, today.lunarDay,
                           today.weekdayCn, today.weekdayEn}));

    // Neither probe answers: the page is not asked for.
    ServiceUrls unreachable = server.urls();
    // Nothing is expected to listen on this port of the local machine, so both probes fail
    // quickly.
    unreachable.probeUrls = {QStringLiteral("http://127.0.0.1:9/"), QStringLiteral("http://127.0.0.1:9/")};
    // The probes go to another port, so a higher count afterwards could only come from the
    // forecast page.
    const qsizetype before = server.requests().size();
    o = run(unreachable, QStringLiteral("101010100"), true);
    EXPECT_EQ(o.y, today.year);
    EXPECT_EQ(server.requests().size(), before);

    // Only the second one answers: it is.
    unreachable.probeUrls = {QStringLiteral("http://127.0.0.1:9/"), server.base()};
    // One probe that answers is enough to count as online.
    EXPECT_EQ(run(unreachable, QStringLiteral("101010100"), true).y, u"2013");
}

TEST(FetchWeather, ForecastOrFallbackPages)
{
    // Codes 1 and 2 have a forecast page, which is then used alone. Codes 3 and 4 have none, so
    // city info gives temperature, weather and icon, and the conditions page gives the wind.
    PageServer server({
        {"/data/1.html", R"({"weatherinfo":{"temp1":"8℃~2℃","weather1":"多云","img1":"1","wind1":"微风"}})"},
        {"/data/2.html", R"({"weatherinfo":{"temp1":"8℃~2℃"}})"},
        {"/data/cityinfo/3.html",
         R"({"weatherinfo":{"temp1":"15℃","temp2":"25℃","weather":"多云","img1":"d3.gif"}})"},
        {"/data/sk/3.html", R"({"weatherinfo":{"WD":"东南风","WS":"2级"}})"},
        {"/data/cityinfo/4.html", R"({"weatherinfo":{"img1":"d.gif"}})"},
    });
    const auto fetch = [&](const char *code) {
        WeatherRecord old;
        // The four fields a page can replace start as "old". The city is not among them and must
        // come back as it went in.
        old.temperature = old.weather = old.iconCode = old.wind = QStringLiteral("old");
        old.city = QStringLiteral("kept");
        const WeatherRecord record = FetchWeather(server.urls(), QString::fromLatin1(code), old);
        EXPECT_EQ(record.city, u"kept");
        return QStringList{record.temperature, record.weather, record.iconCode, record.wind};
    };
    EXPECT_EQ(fetch("1"), QStringList({"8℃~2℃", "多云", "1", "微风"}));
    EXPECT_EQ(fetch("2"), QStringList({"8℃~2℃", "", "", ""})); // a readable page without keys empties them
    // The two temperatures are joined with "~", "d3.gif" loses its first character and its last
    // four to leave "3", and the wind is direction and strength put together.
    EXPECT_EQ(fetch("3"), QStringList({"15℃~25℃", "多云", "3", "东南风2级"}));
    // The city-info page is readable but has no temperatures, so just the "~" between them is
    // left. The conditions page is missing, which is why the wind alone keeps its old value.
    EXPECT_EQ(fetch("4"), QStringList({"~", "", "", "old"})); // five characters or fewer: no icon
    // No page could be read, so the record comes back as it was.
    EXPECT_EQ(fetch("5"), QStringList({"old", "old", "old", "old"}));
}

// A service that refuses access is told to the caller's notice once for each page it refused, and the
// page counts as unread.
TEST(ServiceNotice, EachRefusedPageIsTold)
{
    // Refuses each request, so the number of notices equals the number of pages a call tried and
    // was refused.
    TestServer refusing([](TestServer::Connection &c) { c.send(TestServer::Response(401, "no")); });
    const QString base = QString::fromUtf8(refusing.url(""));
    const ServiceUrls urls{base, base, base, base, {base}};
    QStringList told;
    const ServiceNotice notice = [&](const QString &text) { told << text; };
    const QString denied = QString::fromUtf16(kAccessDeniedText);

    EXPECT_FALSE(LocateByIp(urls, notice));
    EXPECT_EQ(told, QStringList{denied});
    told.clear();
    WeatherRecord old;
    old.wind = QStringLiteral("old");
    // The refused forecast leads to the two fallback pages, which are refused as well. The wind
    // stays "old" because a refusal is treated like a page that could not be read.
    EXPECT_EQ(FetchWeather(urls, QStringLiteral("101010100"), old, notice).wind, u"old");
    EXPECT_EQ(told, QStringList(3, denied)) << "the forecast, city-info and conditions pages";
    told.clear();
    EXPECT_FALSE(FetchComingDays(urls, QStringLiteral("101010100"), notice));
    QString level;
    FetchAirQuality(urls, QStringLiteral("beijing"), level, nullptr, notice);
    EXPECT_TRUE(level.isEmpty());
    // One notice from the coming days and one from the air quality.
    EXPECT_EQ(told, QStringList(2, denied));

    told.clear();
    // The notice is optional, so the refusal must be handled without calling anything.
    EXPECT_FALSE(LocateByIp(urls)) << "without a notice nothing is told";
    PageServer open(
        std::map<QByteArray, QByteArray>{{"/data/101010100.html", R"({"weatherinfo":{"wind1":"微风"}})"}});
    EXPECT_EQ(FetchWeather(open.urls(), QStringLiteral("101010100"), {}, notice).wind, u"微风");
    // No page exists for this code, so the requests end in a 404, which must not be reported as a
    // refusal.
    FetchWeather(open.urls(), QStringLiteral("404"), {}, notice);
    EXPECT_TRUE(told.isEmpty()) << "a page that is there, or missing, is no refusal";
}

// What the coming days' answer may hold, and what of it is read.
TEST(ReadComingDays, Answers)
{
    // Writes each day as its five fields with blanks between them, and a bar between days. Empty
    // fields keep their blanks, so a day with nothing but a date shows as the date and four
    // blanks.
    const auto read = [](const char *json) {
        QStringList days;
        for (const DayForecast &day : ReadComingDays(QString::fromUtf8(json)))
            days << QStringList{day.date.toString(Qt::ISODate), day.weather, day.iconCode, day.high, day.low}
                        .join(u' ');
        return days.join(u'|');
    };
    // A faulty field costs only itself: the day stays, with that field empty. A faulty date ends
    // the list, and the days before it are kept. In the third day list "9℃" nine times over makes
    // 18 characters, too long for a temperature, and 30 February is no date, so that list is empty
    // from the start.
    const struct
    {
        const char *json;
        const char *days;
    } cases[] = {
        {R"({"days":[{"date":"2026-12-16","weather":"晴","img":"0","high":"9℃","low":"-1℃"},
                     {"date":"2026-12-17","weather":"小雨","img":"7","high":"5℃","low":"1℃"}]})",
         "2026-12-16 晴 0 9℃ -1℃|2026-12-17 小雨 7 5℃ 1℃"},
        {R"({"days":[{"date":"2026-12-16"}]})", "2026-12-16    "},
        // What is not short text is left out; an icon code that could name another file too.
        {R"({"days":[{"date":"2026-12-16","weather":7,"img":"../../x","high":"9℃9℃9℃9℃9℃9℃9℃9℃9℃","low":null}]})",
         "2026-12-16    "},
        // A day without a date, or not after the one before, ends the list.
        {R"({"days":[{"date":"2026-12-16","img":"1"},{"date":"2026-12-16","img":"2"}]})", "2026-12-16  1  "},
        {R"({"days":[{"date":"2026-12-16","img":"1"},{"weather":"晴"},{"date":"2026-12-18"}]})",
         "2026-12-16  1  "},
        {R"({"days":[{"date":"2026-02-30"}]})", ""},
        {R"({"days":{"date":"2026-12-16"}})", ""},
        {R"({"days":["2026-12-16"]})", ""},
        {R"([{"date":"2026-12-16"}])", ""},
        {"not found\n", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(read(c.json), QString::fromUtf8(c.days)) << c.json;
}

// Only as many days as forecasts reach are read.
TEST(ReadComingDays, AtMostSixteenDays)
{
    QStringList entries;
    // Forty valid days in a row, so nothing but the cap can end the list before the last.
    for (int i = 0; i < 40; ++i)
        entries
            << QStringLiteral(R"({"date":"%1"})").arg(QDate(2026, 12, 1).addDays(i).toString(Qt::ISODate));
    EXPECT_EQ(ReadComingDays(QStringLiteral(R"({"days":[%1]})").arg(entries.join(u','))).size(), 16U);
}

TEST(FetchComingDays, ThePageOrNothing)
{
    // Code 1 has a day to read, code 2 answers with an object that has no days, and code 3 has no
    // page.
    PageServer server({{"/data/days/1.json", R"({"days":[{"date":"2026-12-16","weather":"晴","img":"0"}]})"},
                       {"/data/days/2.json", "{}"}});
    const auto fetch = [&](const char *code) {
        // The "old" day stands in for an absent result. If the call returned an empty list
        // instead, the text would be "0 days", so the two outcomes cannot be mistaken for each
        // other.
        const std::vector<DayForecast> days =
            FetchComingDays(server.urls(), QString::fromLatin1(code))
                .value_or(std::vector<DayForecast>{{QDate(2000, 1, 1), QStringLiteral("old"), {}, {}, {}}});
        return days.size() == 1 ? days.front().weather : QStringLiteral("%1 days").arg(days.size());
    };
    EXPECT_EQ(fetch("1"), u"晴");
    EXPECT_EQ(fetch("2"), u"old") << "an answer without days keeps the last";
    EXPECT_EQ(fetch("3"), u"old") << "a service without the page";
    // The count is taken before the call with an empty code, as the result alone could not show
    // whether a request had been made and had failed.
    const qsizetype asked = server.requests().size();
    EXPECT_EQ(fetch(""), u"old");
    EXPECT_EQ(server.requests().size(), asked) << "no place: nothing asked";
}

} // namespace
