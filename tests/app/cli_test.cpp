/*
 * Starts the built zavu binary as a child process and checks its exit code, standard output and
 * standard error, command by command, along with the files and pictures it leaves. Zavu() feeds
 * standard input and can set the clock, while Shell() serves the cases that need a limit, a pipe
 * or a redirection; both return a Result. The network cases point the program at local servers
 * (TestServer, FakeUpstream, Simulator) through its options, with the clock set where the answers
 * belong to a given day. Children inherit this process's environment, so a variable set with
 * qputenv stays in force for the tests that follow unless it is put back.
 */
#include "../gateway/fakeupstream.h"
#include "../net/simulator.h"
#include "net/fetch.h"
#include "support/fakeclock.h"
#include "support/plainfork.h"
#include "testserver.h"
#include "ui/monthview.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a finished child left behind. The two streams stay raw bytes, so they compare directly with
// the UTF-8 literals of this source and a wrong encoding shows up as a difference.
struct Result
{
    // Zavu() and Shell() put -1 here when the child crashed. No normal exit gives that value, so a
    // crash cannot pass for the 1 of a failed run or the 2 of a refused command line.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the real zavu binary; with a time ("2026-12-15 10:00:00"), its clock starts there, in Beijing
// time (libfaketime): the answers it reads were recorded on a given day.
Result Zavu(const QStringList &args, const QByteArray &input = {}, const char *startTime = nullptr)
{
    QProcess process;
    UsePlainFork(process);
    // Without a time the binary starts directly and runs on the machine's own clock; that suits
    // commands whose output depends on their arguments alone.
    if (startTime) {
        process.setProcessEnvironment(FakeClockEnvironment());
        // The '@' makes the clock start at the given time and run on; a plain date would freeze
        // it. "2026-12-15 10:00:00" is passed as "@2026-12-15 10:00:00", so waits and retries
        // inside the program still come to an end.
        process.start(QStringLiteral("faketime"),
                      QStringList{QStringLiteral("-f"), u'@' + QString::fromLatin1(startTime),
                                  QStringLiteral(ZAVU_BINARY)} +
                          args);
    } else {
        process.start(QStringLiteral(ZAVU_BINARY), args);
    }
    // Closing the channel after the input gives the child an end of file. Without it a command
    // that reads standard input, such as pinyin without an argument, would wait for more until the
    // time limit below. With the default empty input the end comes at once.
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(30'000))
        process.kill();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

TEST(ZavuCli, LunarSingleDatesAndRange)
{
    // The last field is the leap flag: 2020-05-23 opens the second, leap fourth month of that
    // year, so the month name is still 四 and the flag is 1. The other rows checked in this test
    // lie in ordinary months and carry 0.
    EXPECT_EQ(Zavu({"lunar", "2020-05-23"}).out, "2020-05-23\t四\t初一\t1\n");
    // A range includes both ends, so two dates give two lines. This one crosses a lunar new year:
    // a 腊 month that has a 30th day, then the first day of 正.
    EXPECT_EQ(Zavu({"lunar", "2014-01-30", "2014-01-31"}).out,
              "2014-01-30\t腊\t三十\t0\n2014-01-31\t正\t初一\t0\n");
    // The last date the command takes. The day after it, 2101-01-29, is among the refused ones in
    // LunarRejectsBadDates.
    EXPECT_EQ(Zavu({"lunar", "2101-01-28"}).out, "2101-01-28\t腊\t廿九\t0\n");

    const Result all = Zavu({"lunar", "1900-01-31", "2100-12-31"});
    EXPECT_EQ(all.exitCode, 0);
    // One line a day with both ends counted: the 201 years 1900 to 2100 have 201 * 365 + 49 leap
    // days = 73,414 days, less the 30 days of January 1900 before the 31st. The century years 1900
    // and 2100 have no leap day, 2000 has one.
    EXPECT_EQ(all.out.count('\n'), 73'384);
    EXPECT_TRUE(all.out.startsWith("1900-01-31\t正\t初一\t0\n"));
    EXPECT_TRUE(all.out.endsWith("2100-12-31\t腊\t初一\t0\n"));
}

TEST(ZavuCli, LunarRejectsBadDates)
{
    // In order: no date, a month without its leading zero, a day that does not exist, no hyphens,
    // the day before the first one supported, an end one day past the last, an end before the
    // start, and one date too many.
    const QStringList cases[] = {
        {"lunar"},
        {"lunar", "2026-2-17"},
        {"lunar", "2026-02-30"},
        {"lunar", "20260217"},
        {"lunar", "1900-01-30"},
        {"lunar", "2026-01-01", "2101-01-29"},
        {"lunar", "2026-02-17", "2026-02-16"},
        {"lunar", "2026-02-17", "2026-02-18", "2026-02-19"},
    };
    for (const QStringList &args : cases) {
        const Result run = Zavu(args);
        // Exit code 2 stands for a command line that is refused, as against 1 for a run that
        // failed. Standard output must stay empty even where the start of the range is good, so
        // the whole range has to be checked before the first line is printed.
        EXPECT_EQ(run.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.startsWith("zavu: ")) << run.err.constData();
    }
}

// The almanac of known days: 春节 of 丁未 (羊) year, the National Day week of 2026 as published
// (1 to 7 October off, Saturday 10 October worked), a year without a schedule named on stderr.
TEST(ZavuCli, AlmanacDays)
{
    // Twelve fields separated by tabs. An empty field keeps its tab, which is why the position of
    // a field does not depend on the day: the festival is field 5, the mark field 6 and the
    // holiday's name field 7, counted from 0.
    const Result spring = Zavu({"almanac", "2027-02-06"});
    EXPECT_EQ(spring.exitCode, 0);
    EXPECT_EQ(spring.out, "2027-02-06\t正\t初一\t0\t\t春节\t休\t春节\t丁未\t壬寅\t丙辰\t羊\n");
    EXPECT_TRUE(spring.err.isEmpty()) << spring.err.constData();

    const QList<QByteArray> week = Zavu({"almanac", "2026-10-01", "2026-10-11"}).out.split('\n');
    // Eleven days, 1 to 11 October, and the empty piece that split() leaves after the last line
    // end. It must be an ASSERT, because the loop below indexes the list.
    ASSERT_EQ(week.size(), 12);
    // Index i is the day i + 1 of October: 休 at 0 to 6 for the 1st to the 7th, 班 at 9 for the
    // 10th.
    const char *marks[] = {"休", "休", "休", "休", "休", "休", "休", "", "", "班", ""};
    for (int i = 0; i < 11; ++i) {
        const QList<QByteArray> fields = week[i].split('\t');
        ASSERT_EQ(fields.size(), 12) << week[i].constData();
        EXPECT_EQ(fields[6], marks[i]) << week[i].constData();
        // marks[i][0] is the zero terminator for an empty mark, so a day without a mark must have
        // no holiday name either. The worked Saturday does carry the name, since it is worked on
        // account of that holiday.
        EXPECT_EQ(fields[7], marks[i][0] ? "国庆节" : "") << week[i].constData();
    }
    EXPECT_TRUE(week[7].contains("\t寒露\t")) << "the term of 8 October";

    const Result unscheduled = Zavu({"almanac", "2028-01-01"});
    // A year without a schedule is worth a notice on standard error but is no failure: the lunar
    // date and the festival are still right, so the code stays 0.
    EXPECT_EQ(unscheduled.exitCode, 0);
    EXPECT_TRUE(unscheduled.out.contains("\t元旦\t\t\t")) << "the festival, but no 休";
    EXPECT_TRUE(unscheduled.err.contains("no holiday schedule for 2028")) << unscheduled.err.constData();

    // The ends of the range; the last day's names are counted on from lunar(1)'s 2049-12-31, 庚辰.
    const Result all = Zavu({"almanac", "1900-01-31", "2101-01-28"});
    EXPECT_EQ(all.exitCode, 0);
    // The 73,384 days up to 2100-12-31 counted in LunarSingleDatesAndRange and the 28 days of
    // January 2101.
    EXPECT_EQ(all.out.count('\n'), 73'412);
    EXPECT_TRUE(all.out.startsWith("1900-01-31\t正\t初一\t0\t\t春节\t\t\t庚子\t丁丑\t甲辰\t鼠\n"));
    EXPECT_TRUE(all.out.endsWith("2101-01-28\t腊\t廿九\t0\t\t除夕\t\t\t庚申\t己丑\t乙亥\t猴\n"));
}

TEST(ZavuCli, Terms)
{
    const Result year = Zavu({"terms", "2026"});
    EXPECT_EQ(year.exitCode, 0);
    const QList<QByteArray> lines = year.out.split('\n');
    // Twenty-four terms and the empty piece after the last line end, so the last term, 冬至, is at
    // index 23.
    ASSERT_EQ(lines.size(), 25);
    // Three fields: the term, its instant to the minute in Beijing time, and the day it falls on.
    // The day is what the calendar shows, so an instant close to midnight must not be rounded over
    // to the next date.
    EXPECT_EQ(lines[0], "小寒\t2026-01-05T16:23+08:00\t2026-01-05");
    EXPECT_EQ(lines[23], "冬至\t2026-12-22T04:50+08:00\t2026-12-22");
    // To the nearest minute, from the exact instant: 02:39:59.2 is 02:40, 23:59:18 stays on its day.
    EXPECT_EQ(lines[6], "清明\t2026-04-05T02:40+08:00\t2026-04-05");
    EXPECT_TRUE(Zavu({"terms", "2024"}).out.contains("冬至\t2024-12-21T17:21+08:00\t2024-12-21\n"));
    EXPECT_TRUE(Zavu({"terms", "2021"}).out.contains("冬至\t2021-12-21T23:59+08:00\t2021-12-21\n"));
    // The whole range ends with a full buffer: nothing is left to write, and that is no fault.
    const Result all = Zavu({"terms", "1900", "2100"});
    EXPECT_EQ(all.exitCode, 0) << all.err.constData();
    // 201 years, both ends counted, with 24 terms each: 4,824 lines.
    EXPECT_EQ(all.out.count('\n'), 201 * 24);
}

TEST(ZavuCli, AlmanacAndTermsRejectBadInput)
{
    // The days have the same bounds as for lunar. Years run from 1900 to 2100, so 1899 and 2101
    // each miss by one; the remaining terms cases are a missing year, one that is not a number, a
    // range that runs backwards and a third argument.
    const QStringList cases[] = {
        {"almanac"},
        {"almanac", "2026-02-30"},
        {"almanac", "1900-01-30"},
        {"almanac", "2026-01-01", "2101-01-29"},
        {"almanac", "2026-02-17", "2026-02-16"},
        {"terms"},
        {"terms", "1899"},
        {"terms", "2101"},
        {"terms", "20x6"},
        {"terms", "2026", "2025"},
        {"terms", "2026", "2027", "2028"},
    };
    for (const QStringList &args : cases) {
        const Result run = Zavu(args);
        EXPECT_EQ(run.exitCode, 2) << args.join(' ').toStdString();
        // As with lunar, nothing may be printed before the arguments are known to be good: a
        // script reading the output would otherwise take a part of a range for the whole.
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.startsWith("zavu: ")) << run.err.constData();
    }
}

TEST(ZavuCli, Pinyin)
{
    EXPECT_EQ(Zavu({"pinyin", "北京"}).out, "beijing\n");
    // Four input lines give four output lines, so a caller can match them by position. The '\r' of
    // the first is dropped, the punctuation on the second has no pinyin and leaves an empty line,
    // the third is empty already, and the fourth counts although it has no line end.
    const Result lines = Zavu({"pinyin"}, "北京\r\n，。\n\n厦门");
    EXPECT_EQ(lines.exitCode, 0);
    EXPECT_EQ(lines.out, "beijing\n\n\nxiamen\n");
    // No input at all gives no output, not one empty line. This ends only because Zavu() closes
    // the child's standard input.
    EXPECT_EQ(Zavu({"pinyin"}).out, "");
}

TEST(ZavuCli, City)
{
    EXPECT_EQ(Zavu({"city", "广东省", "深圳市"}).out, "101280601\n");
    EXPECT_EQ(Zavu({"city", "北京", "北京"}).out, "101010100\n");
    // A place that is not in the directory is an answer, not an error: the output is empty and the
    // code 0, so a caller has to look at the output rather than at the code.
    const Result none = Zavu({"city", "火星", "北京"});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, "");

    // The option is taken before the two names here and after them in the next cases, so its
    // position must not matter. The code expected comes from the small test directory.
    const Result other = Zavu({"city", "--directory", ZAVU_TEST_DATA "/cities-small.xml", "广东", "佛山"});
    EXPECT_EQ(other.out, "101280800\n");

    // A directory file that cannot be opened counts as a bad command line and ends with 2. One
    // that opens but is broken, as in the case after it, only leaves the place unfound: code 0,
    // with a message on standard error.
    const Result missing = Zavu({"city", "广东", "深圳", "--directory", "/nonexistent/CityID.xml"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_TRUE(missing.err.contains("/nonexistent/CityID.xml"));

    const Result malformed =
        Zavu({"city", "广东", "深圳", "--directory", ZAVU_TEST_DATA "/cities-truncated.xml"});
    EXPECT_EQ(malformed.exitCode, 0);
    EXPECT_EQ(malformed.out, "");
    EXPECT_TRUE(malformed.err.contains("malformed"));

    // One name without the other, then --directory without its value.
    EXPECT_EQ(Zavu({"city", "广东"}).exitCode, 2);
    EXPECT_EQ(Zavu({"city", "广东", "深圳", "--directory"}).exitCode, 2);
}

TEST(ZavuCli, Fetch)
{
    // The page declares GBK and holds 北京 in that encoding, while the output is expected in UTF-8:
    // the test covers decoding by the page's own charset. Any other path gets a 404.
    TestServer server([](TestServer::Connection &c) {
        if (c.request().target == "/page")
            c.send(TestServer::Response(200, "<meta charset=gbk>\n\xB1\xB1\xBE\xA9\nMARK\nnext\nlast\n"));
        else
            c.send(TestServer::Response(404));
    });
    const Result page = Zavu({"fetch", server.url("/page")});
    EXPECT_EQ(page.exitCode, 0);
    EXPECT_EQ(page.out, "<meta charset=gbk>\n北京\nMARK\nnext\nlast\n");
    // With --stop the output is the line that holds the mark and the one after it. What comes
    // before the mark and the line "last" are left out.
    EXPECT_EQ(Zavu({"fetch", server.url("/page"), "--stop", "MARK"}).out, "MARK\nnext\n");

    const Result missing = Zavu({"fetch", server.url("/missing")});
    // A page that could not be had ends with 1, unlike the missing arguments further down, which
    // end with 2. The HTTP status has to appear in the message, since the code alone does not tell
    // a 404 from a failed connection.
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_TRUE(missing.err.contains("404")) << missing.err.constData();
    EXPECT_TRUE(page.err.isEmpty()) << "silent without --verbose";
    const Result verbose = Zavu({"fetch", server.url("/page"), "--verbose"});
    // The log goes to standard error, so a program that reads the page from standard output gets
    // the same bytes with --verbose as without.
    EXPECT_EQ(verbose.out, page.out);
    EXPECT_TRUE(verbose.err.contains("GET " + server.url("/page") + ": 200, ")) << verbose.err.constData();
    EXPECT_EQ(verbose.err.count('\n'), 2) << "both exchanges";
    EXPECT_EQ(Zavu({"fetch"}).exitCode, 2);
    EXPECT_EQ(Zavu({"fetch", server.url("/page"), "--stop"}).exitCode, 2);
}

// The reports of one cycle through the built-in gateway, against the fake live sources, on a day.
QList<QJsonObject> GatewayCycle(const FakeUpstream &upstream, const char *startTime,
                                const QStringList &options = {})
{
    // One base address is handed over for all three live sources; the fake server tells the
    // requests apart by endpoint.
    const QString live = upstream.urls().forecast;
    // None of the service base URLs is set, which is what sends the cycle through the built-in
    // gateway. The retry time of 0.01 s replaces the default of 5 s, so the places without air
    // quality do not hold up the test. The options of the caller come last.
    const Result run =
        Zavu(QStringList{"cycle", "--ip-location-api-url", live, "--forecast-api-url", live,
                         "--air-quality-api-url", live, "--air-quality-retry-seconds", "0.01"} +
                 options,
             {}, startTime);
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    QList<QJsonObject> reports;
    // trimmed() takes off the last line end; without it split() would give an empty third piece
    // and the count below would be wrong.
    for (const QByteArray &line : run.out.trimmed().split('\n'))
        reports.append(QJsonDocument::fromJson(line).object());
    // An EXPECT does not end the function, so the list comes back whatever its length. That is why
    // the callers assert its size before they take reports[1].
    EXPECT_EQ(reports.size(), 2) << run.out.constData();
    return reports;
}

// No service URLs: the cycle goes through the built-in gateway, filled from (fake) live sources.
TEST(ZavuCli, CycleThroughTheBuiltInGateway)
{
    FakeUpstream upstream;
    QTemporaryDir config; // no settings file of the user's
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const struct
    {
        double latitude;
        double longitude;
        const char *fields[7]; // province, city, temperature, weather, iconCode, wind, airQuality
    } places[] = {
        {39.905, 116.4053, {"北京市", "北京市", "2℃~-8℃", "晴", "0", "西北风4级", "良"}},
        {43.7928, 87.6177, {"新疆维吾尔自治区", "乌鲁木齐市", "-10℃~-18℃", "中雪", "15", "微风", ""}},
        {18.2479, 109.5083, {"海南省", "三亚市", "28℃~21℃", "阵雨", "3", "东北风5级", ""}},
    };
    for (const auto &place : places) {
        SCOPED_TRACE(place.fields[1]);
        // Only the location changes from place to place; for the forecast and the air quality
        // nothing is set here, so the fake server's own answers apply.
        upstream.answer(FakeUpstream::Endpoint::IpApi, IpApiAnswer(place.latitude, place.longitude));
        const QList<QJsonObject> reports = GatewayCycle(upstream, "2026-12-15 10:00:00");
        ASSERT_EQ(reports.size(), 2);
        // A cycle reports twice: first with the weather, then again once the air quality has been
        // dealt with. The second report is therefore the one that has the fields together.
        const QJsonObject &report = reports[1];
        // The index moves in step with the names, so this list and the fields of the table must
        // keep the same order. A name added to one and not to the other would compare the wrong
        // pairs from there on.
        int i = 0;
        for (const char *name :
             {"province", "city", "temperature", "weather", "iconCode", "wind", "airQuality"})
            EXPECT_EQ(report[QLatin1StringView(name)].toString(), QString::fromUtf8(place.fields[i++]))
                << name;
        EXPECT_EQ(report["year"].toString(), u"2026");
    }
    // Looked at after the loop because one server serves the three places and its list holds the
    // requests of them all. A request that has a reason against it fails the test and prints that
    // reason with the path.
    for (const FakeUpstream::Request &request : upstream.requests())
        EXPECT_TRUE(request.reason.isEmpty())
            << request.path.toStdString() << ": " << request.reason.constData();
}

// The recorded answers of the real services, through the built-in gateway, on the day they were
// recorded: 北京 by IP and by hand; nothing at all for a failed or foreign location.
TEST(ZavuCli, CycleThroughTheGatewayOnRecordedAnswers)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const char *recordedAt = "2026-08-27 19:05:00";
    // With both names given the place is settled without the IP address, so the case that uses
    // this can let ip-api fail with 500 and still expect weather. The names also come out as
    // typed: 北京 and beijing, where the address gives 北京市 and beijingshi.
    const QStringList byHand = {"--province", "北京", "--city", "北京"};
    // The recording's days from today on, as the month view gets them.
    const char *kBeijingDays = "2026-08-27 阴 2 30℃ 22℃|2026-08-28 小雨 7 24℃ 21℃|2026-08-29 阴 2 30℃ 19℃|"
                               "2026-08-30 晴 0 31℃ 19℃";
    const struct
    {
        const char *name;
        QByteArray ipApi;
        QStringList options;
        const char *fields[8]; // province, city, temperature, weather, iconCode, wind, airQuality, cityPinyin
        // The list comingDays flattened to one text: date, weather, img, high and low joined by
        // spaces, the days joined by '|'. "2026-08-28 小雨 7 24℃ 21℃" is one day. Empty where no
        // place was found, since there is then no forecast to take days from.
        const char *comingDays;
    } cases[] = {
        {"北京 by IP",
         IpApiAnswer(39.9042, 116.4074),
         {},
         {"北京市", "北京市", "30℃~22℃", "阴", "2", "", "", "beijingshi"},
         kBeijingDays},
        {"北京 by hand",
         TestServer::Response(500),
         byHand,
         {"北京", "北京", "30℃~22℃", "阴", "2", "", "", "beijing"},
         kBeijingDays},
        {"ip-api failed",
         TestServer::Response(200, Recorded(QStringLiteral("ipapi-fail-invalid-query-bkrs.json"))),
         {},
         {"", "", "", "", "", "", "", ""},
         ""},
        {"in Montreal",
         TestServer::Response(200, Recorded(QStringLiteral("ipapi-montreal-zhcn-bkrs.json"))),
         {},
         {"", "", "", "", "", "", "", ""},
         ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, so that requests() holds the requests of this case alone and
        // no answer set for an earlier one is left.
        FakeUpstream upstream;
        upstream.answer(FakeUpstream::Endpoint::IpApi, c.ipApi);
        // The recording is tied to the coordinates 39.9050, 116.4053, while the address is placed
        // at 39.9042, 116.4074. The forecast has to be asked for at the city's own position: a
        // request with the address's coordinates would get the 500 set next and no weather.
        upstream.answer(
            FakeUpstream::Endpoint::Forecast, 39.9050, 116.4053,
            TestServer::Response(200, Recorded(QStringLiteral("om-forecast-beijing-kunxos.json"))));
        upstream.answer(FakeUpstream::Endpoint::Forecast, TestServer::Response(500)); // any other place
        const QList<QJsonObject> reports = GatewayCycle(upstream, recordedAt, c.options);
        ASSERT_EQ(reports.size(), 2);
        const QJsonObject &report = reports[1];
        int i = 0;
        for (const char *name :
             {"province", "city", "temperature", "weather", "iconCode", "wind", "airQuality", "cityPinyin"})
            EXPECT_EQ(report[QLatin1StringView(name)].toString(), QString::fromUtf8(c.fields[i++])) << name;
        QStringList days;
        for (const QJsonValue &day : report["comingDays"].toArray()) {
            QStringList fields;
            for (const char *name : {"date", "weather", "img", "high", "low"})
                fields << day.toObject()[QLatin1StringView(name)].toString();
            days << fields.join(u' ');
        }
        EXPECT_EQ(days.join(u'|'), QString::fromUtf8(c.comingDays));
        // The date is the recording's day, from the forecast or the clock.
        EXPECT_EQ(report["month"].toString() + u'-' + report["day"].toString(), u"8-27");
        // Month and day put together without a separator: 七 and 十五, the fifteenth day of the
        // seventh month. It is expected in the failed cases too, as the date does not depend on a
        // location.
        EXPECT_EQ(report["lunarMonth"].toString() + report["lunarDay"].toString(), u"七十五");
        // Collected over the requests because the air quality has to be asked for exactly when a
        // city was found, and both directions can go wrong: a place without the request, or a
        // request without a place.
        bool askedAirQuality = false;
        for (const FakeUpstream::Request &request : upstream.requests()) {
            EXPECT_TRUE(request.reason.isEmpty())
                << request.path.toStdString() << ": " << request.reason.constData();
            if (request.endpoint == FakeUpstream::Endpoint::AirQuality) {
                askedAirQuality = true;
                EXPECT_EQ(request.query.queryItemValue(QStringLiteral("latitude")), u"39.9050");
            }
            // True for a forecast request in a run that ended without a city, which must not
            // happen. In a run with a city the second half is false and forecast requests are free
            // to occur.
            EXPECT_FALSE(request.endpoint == FakeUpstream::Endpoint::Forecast &&
                         report["city"].toString().isEmpty())
                << "no place: no forecast is asked for";
        }
        EXPECT_EQ(askedAirQuality, !report["city"].toString().isEmpty()) << "the place's pinyin is found";
    }
}

// The check a user runs when there is no weather: a verdict per step, exit 0 only when all pass.
TEST(ZavuCli, DoctorGivesAVerdictForEachStep)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const QByteArray beijing = IpApiAnswer(39.9042, 116.4074);
    const struct
    {
        const char *name;
        QByteArray ipApi;
        int exitCode;
        // Pieces of the output, not whole lines, so that a check can leave out what may vary. They
        // must stand in the order in which the program prints them.
        QList<QByteArray> lines;  // shown in this order
        // This and the two members after it have defaults, so a case names them only where it
        // differs. An empty answer means that the fake server's own one stays in force.
        QByteArray forecast = {}; // Open-Meteo's answer for Beijing, when not the usual one
        const char *now = "2026-12-15 10:00:00";
        // Added at the end of the command line; the case with the city set by hand uses it to do
        // without ip-api.
        QStringList options = {};
    } cases[] = {
        {"all good",
         IpApiAnswer(39.9042, 116.4074),
         0,
         {"== 1 设置 / Settings", "[通过 OK] 设置可用 / settings in force", "== 2 数据源 / Live sources",
          "lang=zh-CN", "→ HTTP 200", "[通过 OK] ip-api 有回应 / ip-api answers", "timezone=Asia/Shanghai",
          "[通过 OK] Open-Meteo 预报有回应", "[通过 OK] Open-Meteo 空气质量有回应", "== 3 位置 / Location",
          "[通过 OK] 北京市 北京市，代码 101010100", "== 4 页面 / Pages", "temp1=2℃~-8℃", "[通过 OK] 有天气",
          "[通过 OK] 空气质量：良", "结论：一切正常 / Verdict: all good"}},
        {"in Montreal: a place abroad, named as such",
         TestServer::Response(200, Recorded(QStringLiteral("ipapi-montreal-zhcn-bkrs.json"))),
         1,
         {"[失败 FAIL] ip-api 给出的位置在中国大陆以外（CA）", "choose the city in 设置… (Settings)",
          "[失败 FAIL] 无法确定所在城市：请在菜单的“设置…”中指定城市", "[失败 FAIL] 没有地点",
          "Verdict: 3 check(s) failed"}},
        {"in Hong Kong: outside mainland China, named as such",
         TestServer::Response(200, Recorded(QStringLiteral("ipapi-hongkong-zhcn-zkyunjian.json"))),
         1,
         {"[失败 FAIL] ip-api 给出的位置在中国大陆以外（HK）",
          "ip-api places this address outside mainland China (HK)", "[失败 FAIL] 无法确定所在城市"}},
        {"in Montreal with the city set by hand: ip-api is not needed",
         TestServer::Response(200, Recorded(QStringLiteral("ipapi-montreal-zhcn-bkrs.json"))),
         0,
         {"[通过 OK] 已手动指定城市，不需要 ip-api / not needed: the city is set by hand",
          "[通过 OK] 北京 北京", "结论：一切正常"},
         {},
         "2026-12-15 10:00:00",
         {"--province", "北京", "--city", "北京"}},
        {"a refusal is a refusal, with the service's reason",
         beijing,
         1,
         {"[失败 FAIL] Open-Meteo 预报拒绝了请求：HTTP 400 Cannot initialize WeatherVariable",
          "refused the request: HTTP 400"},
         TestServer::Response(400, Recorded(QStringLiteral("om-error-400-docs.json")))},
        {"yesterday's answer: the clock may be wrong",
         beijing,
         1,
         {"[失败 FAIL] Open-Meteo 预报的回答不是今天的（它说 2026-12-15，本机说 "
          "2026-12-17）：本机的时钟可能不对",
          "this machine's clock may be wrong"},
         {},
         "2026-12-17 10:00:00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeUpstream upstream;
        upstream.answer(FakeUpstream::Endpoint::IpApi, c.ipApi);
        if (!c.forecast.isEmpty())
            upstream.answer(FakeUpstream::Endpoint::Forecast, 39.9050, 116.4053, c.forecast);
        const QString live = upstream.urls().forecast;
        const Result run = Zavu(QStringList{"doctor", "--ip-location-api-url", live, "--forecast-api-url",
                                            live, "--air-quality-api-url", live}
                                    << c.options,
                                {}, c.now);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out.constData() << run.err.constData();
        // The search goes on from the start of the last match, so two texts may come from one line
        // but not in the wrong order. A missing text gives -1; std::max then keeps the old
        // position, and the texts after it are still checked from there.
        qsizetype at = 0;
        for (const QByteArray &line : c.lines) {
            const qsizetype found = run.out.indexOf(line, at);
            EXPECT_GE(found, 0) << line.constData() << "\n" << run.out.constData();
            at = std::max(at, found);
        }
        for (const FakeUpstream::Request &request : upstream.requests())
            EXPECT_TRUE(request.reason.isEmpty()) << request.reason.constData();
    }
    // Nothing answers: every step still ends, with failures.
    const Result offline =
        Zavu({"doctor", "--ip-location-api-url", "http://127.0.0.1:1", "--forecast-api-url",
              "http://127.0.0.1:1", "--air-quality-api-url", "http://127.0.0.1:1"});
    // The three sources are a loopback port on which nothing is expected to listen. The connection
    // is refused at once, so the case needs no network and does not wait for a time limit.
    EXPECT_EQ(offline.exitCode, 1);
    EXPECT_TRUE(offline.out.contains("Failed to connect")) << offline.out.constData();
    EXPECT_TRUE(offline.out.contains("[失败 FAIL] 无法连接 ip-api：没有网络，或网络不通"))
        << offline.out.constData();
    EXPECT_TRUE(offline.out.contains("cannot connect to Open-Meteo forecast: no network"))
        << offline.out.constData();
    EXPECT_EQ(Zavu({"doctor", "now"}).exitCode, 2);
}

// A proxy that gives no answer and too few open files are named as such, not as a network that is
// down or settings that are wrong.
TEST(ZavuCli, DoctorNamesAFailingProxyAndTooFewOpenFiles)
{
    // Runs doctor behind a shell fragment, which can lower a limit before the program starts.
    // After -c the first argument is the shell's $0, here the binary, and the rest are its
    // arguments; exec replaces the shell, so the limit is in force in zavu itself. The place is
    // set by hand so that the verdicts turn on the forecast and the air quality.
    const auto doctor = [](const QStringList &environment, const QString &shell) {
        QProcess process;
        UsePlainFork(process);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The proxy settings of the machine running the test are taken out first. Otherwise they
        // would be used, or named in the output, instead of those of the case.
        for (const char *name :
             {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            env.remove(name);
        for (const QString &pair : environment)
            env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        process.setProcessEnvironment(env);
        // Sources by a name that only a proxy would resolve: nothing is asked of the network.
        process.start(QStringLiteral("/bin/sh"),
                      {"-c", shell + QStringLiteral("; exec \"$0\" \"$@\""), ZAVU_BINARY, "--province",
                       "北京", "--city", "北京", "--ip-location-api-url", "http://upstream.invalid",
                       "--forecast-api-url", "http://upstream.invalid", "--air-quality-api-url",
                       "http://upstream.invalid", "doctor"});
        process.waitForFinished(60'000);
        return Result{process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
    };
    // "true" fills the place of the shell fragment and does nothing, so this case differs from the
    // others in its environment alone.
    const Result proxied = doctor({"http_proxy=http://127.0.0.1:1"}, QStringLiteral("true"));
    EXPECT_EQ(proxied.exitCode, 1);
    EXPECT_TRUE(proxied.out.contains("proxy for http://upstream.invalid: http://127.0.0.1:1 (http_proxy)"))
        << proxied.out.constData();
    EXPECT_TRUE(
        proxied.out.contains("[失败 FAIL] 代理服务器 http://127.0.0.1:1 (http_proxy) 没有回应，无法连接 "
                             "Open-Meteo 预报：请检查代理设置 / the proxy http://127.0.0.1:1 (http_proxy) "
                             "gives no answer, so Open-Meteo forecast cannot be reached"))
        << proxied.out.constData();
    EXPECT_FALSE(proxied.out.contains("no network")) << proxied.out.constData();
    EXPECT_FALSE(proxied.out.contains("too few open files"));

    // The exception list names localhost, which does not match upstream.invalid, so the proxy
    // still applies. The message has to name the variable that set it, here all_proxy.
    const Result socks =
        doctor({"all_proxy=socks5://127.0.0.1:1", "no_proxy=localhost"}, QStringLiteral("true"));
    EXPECT_TRUE(socks.out.contains("the proxy socks5://127.0.0.1:1 (all_proxy) gives no answer"))
        << socks.out.constData();

    // Without -S or -H, ulimit sets the soft and the hard limit together, so the program cannot
    // raise it again and stays at 12 files, below the 32 it needs.
    const Result limited = doctor({}, QStringLiteral("ulimit -n 12"));
    EXPECT_EQ(limited.exitCode, 1);
    EXPECT_TRUE(limited.out.contains("open files: at most 12 at once")) << limited.out.constData();
    EXPECT_TRUE(
        limited.out.contains("[失败 FAIL] 可同时打开的文件太少（ulimit -n 12），天气更新至少需要 32 个 / too "
                             "few open files: only 12 files may be open at once"))
        << limited.out.constData();
    // The cycle itself says why it cannot run.
    QProcess cycle;
    UsePlainFork(cycle);
    // Started here without the helper because the command is cycle, not doctor. It takes no
    // options: the limit is too low for any cycle, so it has to stop before it asks anything.
    cycle.start(QStringLiteral("/bin/sh"), {"-c", "ulimit -n 12; exec \"$0\" cycle", ZAVU_BINARY});
    cycle.waitForFinished(30'000);
    EXPECT_EQ(cycle.exitCode(), 1);
    const QByteArray said = cycle.readAllStandardError();
    EXPECT_TRUE(
        said.contains("zavu: cycle: only 12 files may be open at once (ulimit -n, at most 12); a weather "
                      "cycle needs 32"))
        << said.constData();
    EXPECT_TRUE(cycle.readAllStandardOutput().isEmpty());
    // A soft limit under a higher hard one is raised: nothing to say.
    const Result raised = doctor({}, QStringLiteral("ulimit -Sn 12"));
    // With -S only the soft limit is lowered, so the program can lift it up to the hard one. The
    // line on open files still gives the 12 it was started with, while the failure must be absent.
    // The exit code is not looked at, as the sources cannot be reached anyway.
    EXPECT_FALSE(raised.out.contains("too few open files")) << raised.out.constData();
    EXPECT_TRUE(raised.out.contains("open files: at most 12 at once")) << raised.out.constData();
}

// Ends a process and the processes it started (faketime runs the program it is given as a child).
void KillWithChildren(QProcess &process)
{
    // The children are listed per thread under /proc, hence the loop over the tasks. This must
    // come before the parent is killed: once it is gone its /proc entry goes too and the children
    // belong to another process. Only direct children are found, which is enough for faketime and
    // the program it starts.
    const QString tasks = QStringLiteral("/proc/%1/task").arg(process.processId());
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks + u'/' + task + QStringLiteral("/children"));
        if (children.open(QIODevice::ReadOnly)) {
            for (const QByteArray &child : children.readAll().split(' ')) {
                // The list ends with a space, so the last piece is empty and reads as 0. The test
                // for pid > 0 is essential: kill() with 0 would send SIGKILL to the test's own
                // process group.
                if (const pid_t pid = pid_t(child.trimmed().toInt()); pid > 0)
                    ::kill(pid, SIGKILL);
            }
        }
    }
    process.kill();
    process.waitForFinished();
}

TEST(ZavuCli, ServeRunsTheGatewayAlone)
{
    FakeUpstream upstream;
    const QString live = upstream.urls().forecast;
    QProcess serve;
    UsePlainFork(serve);
    serve.setProcessEnvironment(FakeClockEnvironment()); // on the day of the written answers
    serve.start(QStringLiteral("faketime"), {"-f", "@2026-12-15 10:00:00", QStringLiteral(ZAVU_BINARY),
                                             "serve", "--forecast-api-url", live});
    // The gateway prints its address once it listens, so the first output doubles as the signal
    // that requests can be sent. The ASSERT keeps the test from going on with an empty address.
    ASSERT_TRUE(serve.waitForReadyRead(10'000)) << serve.readAllStandardError().constData();
    const QByteArray line = serve.readLine().trimmed();
    ASSERT_TRUE(line.startsWith("zavu: gateway listening on http://127.0.0.1:")) << line.constData();
    const QString base = QString::fromUtf8(line.mid(line.indexOf("http://")));
    QString page;
    EXPECT_TRUE(FetchUrlText(base + QStringLiteral("/data/101010100.html"), page));
    EXPECT_TRUE(page.contains(QStringLiteral("\"wind1\":\"西北风4级\""))) << page.toStdString();
    FetchReport report;
    // A name that is not a city code has no page. The fetch returns false for any failure, so the
    // report is needed to tell the expected 404 from a gateway that stopped answering.
    EXPECT_FALSE(
        FetchUrlText(base + QStringLiteral("/data/abc.html"), page, {}, DefaultFetchOptions(), &report));
    EXPECT_EQ(report.status, 404);
    KillWithChildren(serve); // faketime runs zavu as its child

    // 70000 is above 65535, the highest TCP port. Both values are refused as bad command lines,
    // with 2.
    EXPECT_EQ(Zavu({"serve", "--port", "70000"}).exitCode, 2);
    EXPECT_EQ(Zavu({"serve", "--address", "localhost.example"}).exitCode, 2);
}

TEST(ZavuCli, CycleAgainstTheSimulator)
{
    QFile dataFile(QStringLiteral(ZAVU_SOURCE_DIR "/tools/simulator/data.json"));
    ASSERT_TRUE(dataFile.open(QIODevice::ReadOnly));
    // The simulator serves the data file of the tool of the same name, so the values expected
    // below come from there. A change to that file has to be made here as well.
    Simulator simulator(QJsonDocument::fromJson(dataFile.readAll()).object());
    const QString base = simulator.base();
    ASSERT_FALSE(base.isEmpty());
    QTemporaryDir config; // no settings file of the user's
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // With the base URLs and the probe address given, the cycle asks the simulator directly and
    // the built-in gateway has no part in it.
    const Result run =
        Zavu({"cycle", "--ip-lookup-base-url", base, "--forecast-base-url", base, "--weather-base-url", base,
              "--air-quality-base-url", base, "--probe-urls", base});
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    const QJsonObject weather = QJsonDocument::fromJson(lines[0]).object();
    const QJsonObject air = QJsonDocument::fromJson(lines[1]).object();
    // The code says which report it is, 0 for the weather and 1 for the air quality; the 1 is not
    // a failure.
    EXPECT_EQ(weather["code"].toInt(), 0);
    EXPECT_EQ(air["code"].toInt(), 1);
    EXPECT_EQ(air.size(), 20) << "code, the 17 fields, the coming days and the air-quality detail";
    EXPECT_EQ(air["airQualityDetail"].toObject(),
              (QJsonObject{{"index", "42"}, {"category", "优"}, {"mainPollutants", ""}}));
    EXPECT_EQ(air["comingDays"].toArray().size(), 0) << "the simulated service has no forecast answer";
    // Fifteen of the 17 fields, written as name=value. The value is taken from the first '=' on,
    // so it could hold another one.
    const QStringList served = {"year=2026",
                                "month=12",
                                "day=15",
                                "lunarMonth=十一",
                                "lunarDay=初七",
                                "weekdayCn=二",
                                "weekdayEn=Tuesday",
                                "cityPinyin=shenzuo",
                                "province=广东",
                                "city=深圳",
                                "temperature=22℃~15℃",
                                "weather=多云",
                                "iconCode=1",
                                "wind=东北风3级",
                                "airQuality=优"};
    for (const QString &pair : served) {
        const QString name = pair.section(u'=', 0, 0);
        EXPECT_EQ(air[name].toString(), pair.section(u'=', 1)) << name.toStdString();
    }
    // The weather report goes out before the air quality is known, so the field is still empty
    // there, while the second report has 优.
    EXPECT_EQ(weather["airQuality"].toString(), QString());
}

TEST(ZavuCli, OncePrintAppliesACycleToTheWindow)
{
    QFile dataFile(QStringLiteral(ZAVU_SOURCE_DIR "/tools/simulator/data.json"));
    ASSERT_TRUE(dataFile.open(QIODevice::ReadOnly));
    Simulator simulator(QJsonDocument::fromJson(dataFile.readAll()).object());
    const QString base = simulator.base();
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // On the simulator's day: a later clock keeps its own day on the date lines.
    const Result run =
        Zavu({"--once", "--print", "--ip-lookup-base-url", base, "--forecast-base-url", base,
              "--weather-base-url", base, "--air-quality-base-url", base, "--probe-urls", base},
             {}, "2026-12-15 10:00:00");
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    const QJsonArray controls = QJsonDocument::fromJson(run.out).array();
    ASSERT_EQ(controls.size(), 10) << run.out.constData();
    // Keyed by name, so the test does not depend on the order in which the window lists its
    // controls. The count is checked before, because two controls of one name would fall together
    // here.
    QMap<QString, QJsonObject> byName;
    for (const QJsonValue &c : controls)
        byName[c.toObject()["name"].toString()] = c.toObject();
    EXPECT_EQ(byName["Weather"]["text"].toString(), u"今天 多云  22℃~15℃");
    EXPECT_TRUE(byName["Weather"]["visible"].toBool());
    EXPECT_EQ(byName["WindAndQuaL"]["text"].toString(), u"东北风3级  空气质量:优");
    // A range of character positions whose end is not included. 东北风3级 takes 0 to 4, the two spaces
    // 5 and 6, 空气质量: 7 to 11, so the level 优 is 12 up to 13.
    const QJsonArray highlight = byName["WindAndQuaL"]["highlight"].toArray();
    EXPECT_EQ(highlight.size(), 2);
    EXPECT_EQ(highlight.at(0).toInt(), 12); // the level, the last of 13 characters
    EXPECT_EQ(highlight.at(1).toInt(), 13);
    EXPECT_TRUE(byName["WLog"]["icon"].toString().endsWith(u"/res/image/weather/d1.png"));
    EXPECT_TRUE(byName["WLog"]["visible"].toBool());
    EXPECT_EQ(byName["NMD"]["text"].toString(), u"农历  十一月初七");
    // No festival falls on this day, so the accent is empty. PrintAndSnapshotOfAnotherDay has the
    // opposite case.
    EXPECT_EQ(byName["NMD"]["accent"].toString(), u"");
}

// A day drawn instead of today: its festival after the lunar date, its badge on the figure.
TEST(ZavuCli, PrintAndSnapshotOfAnotherDay)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("chunjie.png"));
    // --print and --snapshot together give the JSON on standard output and the picture in the
    // file, both of the same day; the program's clock is left alone, as the preset date replaces
    // today.
    const Result run = Zavu({"--snapshot", picture, "--print", "--preset", "date=2027-02-06"});
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(QImage(picture).size(), QSize(253, 185));
    QMap<QString, QJsonObject> byName;
    for (const QJsonValue &c : QJsonDocument::fromJson(run.out).array())
        byName[c.toObject()["name"].toString()] = c.toObject();
    EXPECT_EQ(byName["NMD"]["text"].toString(), u"农历  正月初一") << run.out.constData();
    EXPECT_EQ(byName["NMD"]["accent"].toString(), u"春节");
    EXPECT_EQ(byName["D"]["text"].toString(), u"6");
    EXPECT_EQ(byName["D"]["badge"].toString(), u"休");
    EXPECT_EQ(byName["YM"]["text"].toString(), u"2027年 2月");

    // A leap month is named as such on the widget, as everywhere.
    const struct
    {
        const char *date;
        const char16_t *line;
    } leap[] = {{"date=2023-03-22", u"农历  闰二月初一"},
                {"date=2025-07-25", u"农历  闰六月初一"},
                {"date=2033-12-22", u"农历  闰十一月初一"},
                {"date=2101-01-28", u"农历  腊月廿九"}};
    for (const auto &l : leap) {
        // The picture is written over each time, as only the printed text counts here.
        const Result printed = Zavu({"--snapshot", picture, "--print", "--preset", l.date});
        // Stays empty if no control is called NMD, so a missing control fails the comparison below
        // instead of passing unnoticed.
        QString text;
        for (const QJsonValue &c : QJsonDocument::fromJson(printed.out).array()) {
            if (c.toObject()["name"].toString() == u"NMD")
                text = c.toObject()["text"].toString();
        }
        EXPECT_EQ(text, QString::fromUtf16(l.line)) << l.date;
    }

    // A day that does not exist, the day before the first one supported, and a word. The message
    // has to show the form that is expected.
    for (const char *bad : {"date=2027-02-30", "date=1900-01-30", "date=tomorrow"}) {
        const Result refused = Zavu({"--snapshot", picture, "--preset", bad});
        EXPECT_EQ(refused.exitCode, 2) << bad;
        EXPECT_TRUE(refused.err.contains("date=YYYY-MM-DD")) << refused.err.constData();
    }
}

TEST(ZavuCli, Snapshot)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.png"));
    const QString full = dir.filePath(QStringLiteral("full.png"));
    const Result first = Zavu({"--snapshot", plain});
    EXPECT_EQ(first.exitCode, 0) << first.err.constData();
    EXPECT_TRUE(first.out.contains(plain.toUtf8()));
    // One --preset takes several field=value pairs up to the end of the command line.
    const Result second = Zavu({"--snapshot", full, "--preset", "weather=多云", "temperature=8℃~2℃",
                                "wind=微风", "airQuality=良", "iconCode=1"});
    EXPECT_EQ(second.exitCode, 0) << second.err.constData();

    const QImage without(plain);
    const QImage with(full);
    ASSERT_EQ(without.size(), QSize(253, 185));
    ASSERT_EQ(with.size(), QSize(253, 185));
    EXPECT_TRUE(with.hasAlphaChannel());
    // The corner lies outside the drawn figures and must be fully transparent, so that the desktop
    // shows through instead of a filled rectangle.
    EXPECT_EQ(with.pixelColor(0, 0).alpha(), 0);
    // The weather line and the icon appear only with the presets.
    EXPECT_NE(without.copy(19, 143, 230, 40), with.copy(19, 143, 230, 40));

    // No file name, a field that does not exist, a preset without '=', and an option that is not
    // known.
    for (const QStringList &bad :
         {QStringList{"--snapshot"}, QStringList{"--snapshot", full, "--preset", "nofield=1"},
          QStringList{"--snapshot", full, "--preset", "novalue"},
          QStringList{"--snapshot", full, "--extra"}}) {
        const Result run = Zavu(bad);
        EXPECT_EQ(run.exitCode, 2) << bad.join(' ').toStdString();
        EXPECT_TRUE(run.err.startsWith("zavu: ")) << run.err.constData();
    }
    const Result unwritable = Zavu({"--snapshot", dir.filePath(QStringLiteral("missing/dir/x.png"))});
    // The command line is fine here, but the directory does not exist. That is a failed run, so
    // the code is 1 and not the 2 of the cases above.
    EXPECT_EQ(unwritable.exitCode, 1);
}

// The month view as a picture: of the month named, or of today's; months outside the almanac refused.
TEST(ZavuCli, SnapshotOfTheMonthViewAndTheSettingsDialog)
{
    QTemporaryDir dir;
    const QString february = dir.filePath(QStringLiteral("february.png"));
    const QString today = dir.filePath(QStringLiteral("today.png"));
    const Result run = Zavu({"--snapshot", february, "--month", "2027-02"});
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    // --month without a value takes the month of the day shown. With the preset date that is
    // December 2026, so the result does not depend on when the test runs.
    const Result current = Zavu({"--snapshot", today, "--month", "--preset", "date=2026-12-15"});
    EXPECT_EQ(current.exitCode, 0) << current.err.constData();
    const QImage first(february);
    const QImage second(today);
    EXPECT_EQ(first.size(), QSize(324, 376));
    EXPECT_EQ(second.size(), QSize(324, 376));
    EXPECT_EQ(first.pixelColor(0, 0).alpha(), 0) << "rounded corners, transparent";
    // A point well inside the view must be opaque, or the transparent corner checked before it
    // would also hold for an empty picture.
    EXPECT_EQ(first.pixelColor(160, 200).alpha(), 255);
    EXPECT_NE(first, second);

    // The first and the last month are refused as a whole although some of their days are
    // supported: the almanac begins on 1900-01-31 and ends on 2101-01-28, so neither month could
    // be filled. The last case asks for a month without a snapshot to draw it in.
    for (const QStringList &bad : {QStringList{"--snapshot", february, "--month", "1900-01"},
                                   QStringList{"--snapshot", february, "--month", "2101-01"},
                                   QStringList{"--snapshot", february, "--month", "2027-13"},
                                   QStringList{"--snapshot", february, "--month", "2027-2"},
                                   QStringList{"--snapshot", february, "--month", "february"},
                                   QStringList{"--once", "--print", "--month"}}) {
        const Result refused = Zavu(bad);
        EXPECT_EQ(refused.exitCode, 2) << bad.join(' ').toStdString();
        EXPECT_TRUE(refused.err.contains("--month")) << refused.err.constData();
    }

    const QString dialog = dir.filePath(QStringLiteral("settings.png"));
    const Result settings = Zavu({"--snapshot", dialog, "--settings"});
    EXPECT_EQ(settings.exitCode, 0) << settings.err.constData();
    EXPECT_GT(QImage(dialog).height(), 400) << "the settings dialog";
}

// Snapshots show the user's dates as the widget does: the month view grows by their band, and
// --event draws the dialog of the first date on the day shown.
TEST(ZavuCli, SnapshotsShowTheUsersDates)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath(QStringLiteral("zavu"));
    QFile events(dir.filePath(QStringLiteral("zavu/events.ics")));
    ASSERT_TRUE(events.open(QIODevice::WriteOnly));
    // A yearly event in the Chinese calendar, on day 15 of month 8. It starts on 2000-09-12 and
    // comes round on 2026-09-25, the day both snapshots show; a rule read by the Gregorian
    // calendar would put it on 15 August and neither picture would have it.
    events.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:m@test\r\n"
                 "DTSTART;VALUE=DATE:20000912\r\nRRULE:RSCALE=CHINESE;FREQ=YEARLY;BYMONTH=8;BYMONTHDAY=15\r\n"
                 "SUMMARY:妈妈生日\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    // Closing writes out what is still buffered. The child would otherwise find an empty or
    // partial file.
    events.close();
    // Kept and put back after the three runs, because the events file must not reach the tests
    // that follow. A variable that was unset comes back as an empty one, which the XDG rules treat
    // as unset.
    const QByteArray before = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    const QString month = dir.filePath(QStringLiteral("month.png"));
    const Result view = Zavu({"--snapshot", month, "--month", "--preset", "date=2026-09-25"});
    const QString dialog = dir.filePath(QStringLiteral("event.png"));
    const Result edit = Zavu({"--snapshot", dialog, "--event", "--preset", "date=2026-09-25"});
    // --event describes what a snapshot shows, so with --once it has to be refused. It runs while
    // the variable is still set, so the refusal is not for want of an event.
    const Result alone = Zavu({"--once", "--print", "--event"});
    qputenv("XDG_DATA_HOME", before);
    EXPECT_EQ(view.exitCode, 0) << view.err.constData();
    EXPECT_EQ(QImage(month).size(), QSize(324, 376 + MonthView::kEventsHeight))
        << "the band of the day's dates";
    EXPECT_EQ(edit.exitCode, 0) << edit.err.constData();
    EXPECT_GT(QImage(dialog).height(), 250) << "the event dialog";
    EXPECT_EQ(alone.exitCode, 2);
    EXPECT_TRUE(alone.err.contains("--event")) << alone.err.constData();
}

// The number of pixels on row y between x0 and x1 that are neither paper nor text: the blur of the
// edges crossed.
int EdgePixels(const QImage &image, int y, int x0, int x1)
{
    int blurred = 0;
    for (int x = x0; x < x1; ++x) {
        const int grey = qGray(image.pixel(x, y));
        // The comparison adds 1 or 0. Both bounds are excluded: darker pixels count as text,
        // lighter ones as paper. Greys of 30, 180 and 250 add 0, 1 and 0.
        blurred += grey > 140 && grey < 220;
    }
    return blurred;
}

TEST(ZavuCli, SnapshotAtDevicePixelRatio2IsDrawnAtFullResolution)
{
    const struct
    {
        const char *what;
        QStringList options;
        QSize logical;
        int row, left, right; // a row across large figures, in logical pixels
    } cases[] = {
        {"the window", {}, {253, 185}, 85, 2, 238},
        {"the month view", {"--month", "2027-02"}, {324, 376}, 78, 8, 316},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString one = dir.filePath(QStringLiteral("1x.png"));
        const QString two = dir.filePath(QStringLiteral("2x.png"));
        ASSERT_EQ(Zavu(QStringList{"--snapshot", one} + c.options).exitCode, 0);
        // Not run through Zavu(), which has no way to set one variable for a single child.
        QProcess process;
        UsePlainFork(process);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(ZAVU_BINARY),
                      QStringList{QStringLiteral("--snapshot"), two} + c.options);
        ASSERT_TRUE(process.waitForFinished(30'000));
        ASSERT_EQ(process.exitCode(), 0);

        const QImage sharp(two);
        // 506 by 370 for the window. The comparison below needs both pictures at this size.
        ASSERT_EQ(sharp.size(), 2 * c.logical); // twice the device pixels each way
        // The yardstick: the 1x picture stretched to twice its size. Smooth scaling turns each
        // hard edge into several grey pixels, and a program that drew at 1x and enlarged the
        // result would look like this.
        const QImage upscaled = QImage(one)
                                    .scaled(sharp.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_ARGB32);
        // Across large figures: the edges drawn at full resolution are sharper than the same picture
        // drawn at 1x and scaled up.
        const int y = 2 * c.row;
        EXPECT_LT(EdgePixels(sharp, y, 2 * c.left, 2 * c.right),
                  EdgePixels(upscaled, y, 2 * c.left, 2 * c.right));
        EXPECT_GT(EdgePixels(upscaled, y, 2 * c.left, 2 * c.right), 0);
    }
}

TEST(ZavuCli, AutostartOnAndOff)
{
    QTemporaryDir config;
    // The entry is written below a private configuration directory, so the login settings of
    // whoever runs the test are not touched.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    const auto run = [&](const QStringList &args) {
        QProcess process;
        UsePlainFork(process);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(ZAVU_BINARY), args);
        process.waitForFinished(30'000);
        return std::pair{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
    };
    const QString entry = config.path() + QStringLiteral("/autostart/io.github.zavu.Zavu.desktop");

    const auto [onCode, onOut] = run({"--autostart", "on"});
    EXPECT_EQ(onCode, 0);
    EXPECT_TRUE(onOut.contains(entry)) << onOut.toStdString();
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    // The path is in double quotes, as the Exec line of a desktop entry needs for a path with
    // spaces or other reserved characters.
    EXPECT_TRUE(text.contains("Exec=\"" + QByteArray(ZAVU_BINARY) + "\"\n")) << text.constData();

    const auto [offCode, offOut] = run({"--autostart", "off"});
    EXPECT_EQ(offCode, 0);
    EXPECT_TRUE(offOut.contains(u"removed"));
    EXPECT_FALSE(QFile::exists(entry));
    // Switching off what is already off succeeds, so a script may repeat it. Only the message
    // differs, "was not set" instead of "removed".
    const auto [againCode, againOut] = run({"--autostart", "off"});
    EXPECT_EQ(againCode, 0);
    EXPECT_TRUE(againOut.contains(u"was not set"));
    EXPECT_EQ(run({"--autostart", "sometimes"}).first, 2);

    // A FIFO where the entry goes is refused at once, not opened and waited on, and stays a FIFO.
    ASSERT_EQ(::mkfifo(QFile::encodeName(entry).constData(), 0600), 0);
    QProcess fifo;
    UsePlainFork(fifo);
    fifo.setProcessEnvironment(env);
    fifo.start(QStringLiteral(ZAVU_BINARY), {QStringLiteral("--autostart"), QStringLiteral("on")});
    const bool ended = fifo.waitForFinished(20'000);
    if (!ended) { // release the writer so the test fails instead of hanging
        // Opening the reading end lets a writer blocked in open() go on. O_NONBLOCK keeps this
        // call itself from waiting in case there is no writer.
        const int fd = ::open(QFile::encodeName(entry).constData(), O_RDONLY | O_NONBLOCK);
        fifo.waitForFinished(5'000);
        ::close(fd);
    }
    ASSERT_TRUE(ended) << "the write waited on the FIFO";
    EXPECT_EQ(fifo.exitCode(), 1);
    EXPECT_TRUE(fifo.readAllStandardError().contains("FIFO"));
    EXPECT_FALSE(QFileInfo(entry).isFile()); // still the FIFO, not replaced by a file
}

TEST(ZavuCli, HelpVersionAndUnknownCommand)
{
    const Result help = Zavu({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char *form : {"zavu lunar", "zavu pinyin", "zavu city", "zavu fetch", "zavu --version",
                             "zavu --autostart on|off", "--config FILE", "--verbose"})
        EXPECT_TRUE(help.out.contains(form)) << form;
    const Result version = Zavu({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith("zavu "
                                       ""))
        << version.out.constData();
    const Result unknown = Zavu({"weather"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.contains("weather"));
}

TEST(ZavuCli, WithoutDisplayTheWidgetDrawsASnapshot)
{
    QTemporaryDir home;
    QProcess process;
    UsePlainFork(process);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these three there is no display to use and no platform chosen by hand, so the
    // program has to notice by itself that it cannot show a window.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(ZAVU_BINARY), {});
    ASSERT_TRUE(process.waitForFinished(30'000));
    EXPECT_EQ(process.exitCode(), 0);
    // The picture goes to the cache directory, in the program's own folder, because no file was
    // named. The path is printed as well, so the user can find it.
    const QString file = home.path() + QStringLiteral("/zavu/snapshot.png");
    EXPECT_TRUE(process.readAllStandardOutput().contains(file.toUtf8()));
    EXPECT_EQ(QImage(file).size(), QSize(253, 185));
}

// Runs a command line through the shell, with env: for limits (ulimit) the test cannot set itself.
Result Shell(const QString &command,
             const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    UsePlainFork(process);
    process.setProcessEnvironment(env);
    // Standard input is not closed here as Zavu() does it. A command that reads its input needs a
    // source of its own, such as a pipe or /dev/null.
    process.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), command});
    if (!process.waitForFinished(30'000))
        process.kill();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

QString Quoted(const QString &text)
{
    // Inside single quotes the shell takes everything literally except the quote itself, which has
    // to be closed, escaped and opened again: it's becomes 'it'\''s'. The text is copied first
    // because replace() changes the string it is called on.
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

// A snapshot named at a FIFO or a device is refused at once and says why: the write once waited in
// open() for a reader, and root replaced a device node by the picture.
TEST(ZavuCli, SnapshotIntoAFifoOrADeviceIsRefused)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString toNull = dir.filePath(QStringLiteral("null.png"));
    // The link leads to a device, so the refusal has to follow it: looking at the name alone would
    // find nothing but a link. The message names the target for the same reason.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), toNull));
    const struct
    {
        QString file;
        const char *why;
    } cases[] = {
        {fifo, "it is a FIFO (named pipe), not a regular file"},
        {toNull, "it links to /dev/null, which is a character device, not a regular file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // timeout: a write that waits for a reader ends the test with 124 rather than hanging it.
        const Result run = Shell(QStringLiteral("exec timeout 20 %1 --snapshot %2")
                                     .arg(Quoted(QStringLiteral(ZAVU_BINARY)), Quoted(c.file)));
        EXPECT_EQ(run.exitCode, 1) << run.err.constData();
        EXPECT_TRUE(run.err.contains(
            (QStringLiteral("zavu: the snapshot is not written: %1: not written: ").arg(c.file) +
             QLatin1StringView(c.why))
                .toUtf8()))
            << run.err.constData();
    }
    struct stat info = {};
    // lstat() looks at the entry itself and does not open it, so the check cannot block on the
    // FIFO.
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_TRUE(QFileInfo(toNull).isSymLink());
    // QDir::System brings in FIFOs and devices, which a plain listing leaves out, and QDir::Hidden
    // brings in dot files. The list must be exactly the two names: both still there, no temporary
    // file beside them.
    EXPECT_EQ(
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList({"fifo.png", "null.png"}));
}

// A snapshot that cannot be written whole (a file size limit stands in for a full disk) leaves the
// picture that was there, and says so.
TEST(ZavuCli, SnapshotOnAFullDiskKeepsTheOldPicture)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("snapshot.png"));
    {
        // In a scope of its own, so that the file is closed and its text on disk before the
        // program runs.
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old picture");
    }
    // SIGXFSZ ignored: a write past the limit fails with EFBIG instead of killing the program.
    const Result run = Shell(QStringLiteral("trap '' XFSZ; ulimit -f 1; exec %1 --snapshot %2")
                                 .arg(Quoted(QStringLiteral(ZAVU_BINARY)), Quoted(file)));
    // In bash ulimit -f counts blocks of 1,024 bytes, so no file may grow past 1 KiB, and the
    // picture needs more than that.
    EXPECT_EQ(run.exitCode, 1) << run.err.constData();
    EXPECT_TRUE(run.err.contains("cannot write")) << run.err.constData();
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The old bytes must be there in full. Writing straight into the file would have emptied it
    // before the limit was reached.
    EXPECT_EQ(kept.readAll(), "the old picture");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"snapshot.png"})
        << "no temporary file left";
}

// A lock that cannot be made is an error with a message, not "another zavu runs".
TEST(ZavuCli, ALockThatCannotBeMadeEndsWithAnError)
{
    QTemporaryDir dir;
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    // The lock's name is taken by a directory that is not empty, so the program can neither create
    // its lock file there nor clear the name away.
    ASSERT_TRUE(QDir().mkpath(runtime + QStringLiteral("/zavu.lock/inside")));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // The offscreen platform lets the widget start without a display, so the run gets as far as
    // the lock instead of ending earlier for another reason.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.path());
    const Result run = Shell(Quoted(QStringLiteral(ZAVU_BINARY)), env);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("zavu.lock")) << run.err.constData();
}

// Every command whose standard output cannot be written (a full device) ends with an error, saying so.
TEST(ZavuCli, OutputToAFullDeviceIsAnError)
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Two of the commands switch autostart on and off, so the configuration directory must be a
    // private one.
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        env.insert(QString::fromLatin1(name), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString closed = QStringLiteral("http://127.0.0.1:9");
    // The address is filled in here, before the text joins the commands. The only %1 left in them
    // is then the binary, and the later arg() cannot put it in the wrong place.
    const QString services =
        QStringLiteral("--ip-lookup-base-url %1 --forecast-base-url %1 --weather-base-url "
                       "%1 --air-quality-base-url %1 --probe-urls %1")
            .arg(closed);
    // Shell commands, %1 the binary.
    const QString commands[] = {
        QStringLiteral("%1 lunar 2026-02-17"),
        QStringLiteral("%1 lunar 1900-01-31 2100-12-31"),
        QStringLiteral("%1 almanac 2026-02-17"),
        QStringLiteral("%1 terms 2026"),
        QStringLiteral("%1 pinyin 北京"),
        // Input without end: a failed write that went unnoticed would never end.
        QStringLiteral("yes 北京 | %1 pinyin"),
        QStringLiteral("%1 city 北京 北京"),
        QStringLiteral("%1 --help"),
        QStringLiteral("%1 --version"),
        QStringLiteral("%1 --autostart on"),
        QStringLiteral("%1 --autostart off"),
        QStringLiteral("%1 --once --print ") + services,
        QStringLiteral("%1 doctor ") + services,
        QStringLiteral("%1 cycle ") + services,
    };
    for (const QString &command : commands) {
        SCOPED_TRACE(command.toStdString());
        // The redirection is added at the end, so in the pipeline it applies to zavu and not to
        // yes, and the shell returns the code of that last command. Each write to /dev/full fails
        // as on a full disk.
        const Result run =
            Shell(command.arg(Quoted(QStringLiteral(ZAVU_BINARY))) + QStringLiteral(" >/dev/full"), env);
        EXPECT_EQ(run.exitCode, 1) << run.err.constData();
        EXPECT_TRUE(run.err.contains("zavu: cannot write the output: ")) << run.err.constData();
        // Why, where the command's own writes failed (the cycle's flushes after each line fail
        // instead, and only the stream's error is left to tell).
        if (!command.contains(u"cycle")) {
            EXPECT_TRUE(run.err.contains(": No space left on device\n")) << run.err.constData();
        }
    }
}

// A settings option left without its value is refused before anything starts: the widget would pass
// it on to every weather cycle, where it would take the next argument as its value.
TEST(ZavuCli, ASettingsOptionWithoutItsValueIsRefused)
{
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const struct
    {
        // Put into the shell command without quotes, so that it splits into separate arguments.
        // The option left without a value is the last word in each case.
        const char *args;
        const char *option;
    } cases[] = {
        {"--province", "--province"},
        {"--city 北京 --province", "--province"},
        {"--config", "--config"},
        {"--province 北京 almanac 2026-02-17 --city", "--city"},
        {"cycle --for-widget --province", "--province"},
        {"lunar 2026-02-17 --province", "--province"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        // exec makes the code that of the program itself. Standard input comes from /dev/null, so
        // a command that wrongly went on to read it would end rather than wait.
        const Result run = Shell(QStringLiteral("exec %1 %2 </dev/null")
                                     .arg(Quoted(QStringLiteral(ZAVU_BINARY)), QString::fromUtf8(c.args)),
                                 env);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, QByteArray("zavu: ") + c.option + " needs a value\nTry 'zavu --help'.\n");
        EXPECT_TRUE(run.out.isEmpty()) << run.out.constData();
        // The runtime directory is where a started widget makes its lock, so an empty one shows
        // that the refusal came first.
        EXPECT_TRUE(QDir(runtime).isEmpty()) << "the widget did not start";
    }
}

// The user's holiday file through the almanac: laid over the shipped days, what it did to a shipped
// year said; a bad file gives a few escaped lines; a name the output could not carry is refused.
TEST(ZavuCli, AlmanacWithAUserHolidayFile)
{
    QTemporaryDir data;
    ASSERT_TRUE(QDir().mkpath(data.filePath(QStringLiteral("zavu"))));
    const QString file = data.filePath(QStringLiteral("zavu/holidays-cn.csv"));
    // Writes the file anew for each call, so the cases do not add up, and closes it before the
    // program starts. A range of two days or a single one is passed on as it is.
    const auto almanac = [&](const QByteArray &text, const QStringList &days) {
        QFile own(file);
        EXPECT_TRUE(own.open(QIODevice::WriteOnly | QIODevice::Truncate));
        own.write(text);
        own.close();
        QProcess process;
        UsePlainFork(process);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), data.path());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(ZAVU_BINARY), QStringList{QStringLiteral("almanac")} + days);
        EXPECT_TRUE(process.waitForFinished(30'000));
        return Result{process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
    };

    // One corrected day of 2026 leaves the rest of the shipped year, and says what it did.
    const Result corrected = almanac("2026-10-10,休,国庆节\n", {"2026-02-17", "2026-10-10"});
    EXPECT_EQ(corrected.exitCode, 0);
    const QList<QByteArray> days = corrected.out.split('\n');
    // 17 February to 10 October, both ends counted: 12 + 31 + 30 + 31 + 30 + 31 + 31 + 30 + 10 =
    // 236.
    ASSERT_EQ(days.size(), 237); // 236 days and the empty rest after the last line end
    EXPECT_TRUE(days.front().contains("\t休\t春节\t")) << days.front().constData();
    // Index 235 is the last day, 10 October. The shipped schedule has it as 班, a worked Saturday,
    // so 休 here can only come from the user's file.
    EXPECT_TRUE(days[235].contains("\t休\t国庆节\t")) << days[235].constData();
    EXPECT_EQ(corrected.err, "zavu: " + file.toUtf8() +
                                 " corrects the shipped 2026 schedule: it changes 2026-10-10; the other 38 "
                                 "shipped days of 2026 stay\n");

    // The days of a newly published year, its New Year break starting in December: 2027 stays whole.
    const Result added = almanac("2027-12-31,休,元旦节\n2028-01-01,休,元旦节\n2028-01-02,班,元旦节\n",
                                 {"2027-02-06", "2028-01-03"});
    EXPECT_EQ(added.exitCode, 0);
    // The file holds a day of 2027, yet 春节 of that year is still marked: one added day must not
    // replace the shipped year.
    EXPECT_TRUE(added.out.startsWith("2027-02-06\t正\t初一\t0\t\t春节\t休\t春节\t")) << added.out.constData();
    EXPECT_TRUE(added.out.contains("2027-12-31\t腊\t初四\t0\t\t\t休\t元旦节\t")) << added.out.constData();
    // The days added are not in the shipped schedule, so nothing is corrected and nothing is said.
    // The notice of a missing schedule for 2028 must be gone too, since the file now supplies one.
    EXPECT_TRUE(added.err.isEmpty()) << added.err.constData();

    // A tab in a name would split the line: the line is refused, every output line keeps its fields.
    const Result tab = almanac("2028-01-01,休,元\t旦\n", {"2028-01-01"});
    // One day is one line of twelve fields, hence eleven tabs. A name with a tab let through would
    // make it twelve.
    EXPECT_EQ(tab.out.count('\t'), 11) << tab.out.constData();
    EXPECT_TRUE(tab.err.contains("line 1: the name '元\\t旦' holds a tab or another control character"))
        << tab.err.constData();

    // Random bytes: a few lines, a count, and nothing a terminal would take as a command.
    QByteArray noise(qsizetype(64) * 1024, Qt::Uninitialized);
    // A fixed start gives the same bytes in each run, so a failure can be repeated. The arithmetic
    // is unsigned and wraps at 32 bits; the top byte is taken because the low bits of such a
    // sequence repeat after short periods.
    quint32 seed = 27;
    for (char &byte : noise) {
        seed = seed * 1664525u + 1013904223u;
        byte = char(seed >> 24);
    }
    const Result random = almanac(noise, {"2026-02-17"});
    EXPECT_EQ(random.exitCode, 0);
    EXPECT_LE(random.err.count('\n'), 8) << random.err.constData();
    EXPECT_TRUE(random.err.contains("more problems like these")) << random.err.constData();
    // The cast matters: char may be signed, and the bytes of Chinese text would then be negative
    // and fail the comparison with 0x20.
    for (const char byte : random.err)
        EXPECT_TRUE(byte == '\n' || uchar(byte) >= 0x20) << int(byte);
    // In UTF-8 this control character is two bytes, both above 0x20, so the loop before it would
    // let it through.
    EXPECT_FALSE(random.err.contains("\xc2\x9b")) << "no C1 control either";
}

// A display named but not answering: an error naming it, exit 1, and nothing left in the runtime
// directory (no lock, no socket); Qt's own failure to start a platform ends the same way.
TEST(ZavuCli, ADisplayThatDoesNotAnswerIsAnError)
{
    // Looks for a display number that nobody uses, by the socket and the lock file of an X server.
    // If 99 is taken the tests use 100, and so on; a server that did answer would let the widget
    // start.
    int number = 99;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) ||
           QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
        ++number;
    const QString x = QStringLiteral(":%1").arg(number);
    // An empty member means that the variable is unset. The messages name the displays that were
    // tried in their order, and where Wayland is asked for without a name, the default wayland-0.
    const struct
    {
        QString display;
        QString wayland;
        QString platform;
        QString message;
    } cases[] = {
        {x, {}, {}, QStringLiteral("zavu: cannot connect to the display %1\n").arg(x)},
        {{},
         QStringLiteral("nonexistent"),
         {},
         QStringLiteral("zavu: cannot connect to the Wayland display nonexistent (and DISPLAY, for an X "
                        "display, is unset)\n")},
        {x,
         QStringLiteral("nonexistent"),
         {},
         QStringLiteral("zavu: cannot connect to the Wayland display nonexistent, nor to the display %1\n")
             .arg(x)},
        {{},
         {},
         QStringLiteral("xcb"),
         QStringLiteral("zavu: cannot connect to an X display: DISPLAY is unset\n")},
        {x,
         {},
         QStringLiteral("wayland;xcb"),
         QStringLiteral("zavu: cannot connect to the Wayland display wayland-0, nor to the display %1\n")
             .arg(x)},
        {{}, {}, QStringLiteral("nosuchplatform"), QStringLiteral("zavu: cannot show the window: ")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.display + u' ' + c.wayland + u' ' + c.platform).toStdString());
        QTemporaryDir dir;
        const QString runtime = dir.filePath(QStringLiteral("runtime"));
        ASSERT_TRUE(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
            env.remove(QString::fromLatin1(name));
        // Inserting an empty value would set the variable to nothing rather than leave it unset,
        // and the messages tell the two apart by saying "is unset".
        const auto set = [&](const char *name, const QString &value) {
            if (!value.isEmpty())
                env.insert(QString::fromLatin1(name), value);
        };
        set("DISPLAY", c.display);
        set("WAYLAND_DISPLAY", c.wayland);
        set("QT_QPA_PLATFORM", c.platform);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
        env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.path());
        const Result run = Shell(Quoted(QStringLiteral(ZAVU_BINARY)), env);
        EXPECT_EQ(run.exitCode, 1);
        if (c.platform == u"nosuchplatform") { // Qt's own lines come first: Qt tried it
            EXPECT_TRUE(QString::fromUtf8(run.err).contains(c.message)) << run.err.constData();
        } else {
            // Compared whole, so an extra line from Qt or a second message about the same failure
            // is caught as well.
            EXPECT_EQ(QString::fromUtf8(run.err), c.message);
        }
        EXPECT_FALSE(run.err.contains("core dumped")) << run.err.constData();
        EXPECT_EQ(QDir(runtime).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{});
    }
}

} // namespace
