#include "net/cyclereport.h"

#include "calendar/datetexts.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

TEST(CycleReport, EveryKindOfLineReadsBackAsWritten)
{
    WeatherRecord record;
    for (std::size_t i = 0; i < WeatherRecord::kFieldCount; ++i)
        record.field(i) = QStringLiteral("值 \"%1\"\\\t").arg(i); // quotes, a backslash, a control character
    SetDateFields(record, DateTextsFor(QDate(2033, 12, 22)));     // the date fields name a day
    record.airQualityDetail = {QStringLiteral("135"), QStringLiteral("轻度污染"),
                               QStringLiteral("PM2.5、O3")};
    record.comingDays = {{QDate(2027, 2, 6), QStringLiteral("小雨"), QStringLiteral("7"),
                          QStringLiteral("9℃"), QStringLiteral("2℃")}};
    for (const ReportCode code : {ReportCode::Weather, ReportCode::AirQuality}) {
        const QByteArray line = ReportLine(code, record);
        EXPECT_TRUE(line.endsWith('\n'));
        EXPECT_EQ(line.count('\n'), 1);
        const std::optional<CycleLine> read = ReadCycleLine(line);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->kind, CycleLine::Kind::Report);
        EXPECT_EQ(read->code, code);
        EXPECT_EQ(read->record, record);
    }

    const std::optional<CycleLine> message = ReadCycleLine(MessageLine(QStringLiteral("第一行\n第二行")));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->kind, CycleLine::Kind::Message);
    EXPECT_EQ(message->message, u"第一行\n第二行");

    const QJsonObject state{{"answers", QJsonArray{}}, {"pauses", QJsonArray{}}};
    const std::optional<CycleLine> end = ReadCycleLine(GatewayStateLine(state));
    ASSERT_TRUE(end);
    EXPECT_EQ(end->kind, CycleLine::Kind::GatewayState);
    EXPECT_EQ(end->gatewayState, state);

    for (const WeatherProblem problem :
         {WeatherProblem::Offline, WeatherProblem::Refused, WeatherProblem::Abroad, WeatherProblem::NoPlace,
          WeatherProblem::NotToday, WeatherProblem::NoWeather}) {
        const std::optional<CycleLine> why =
            ReadCycleLine(ProblemLine(problem, QStringLiteral("Invalid \"timezone\"")));
        ASSERT_TRUE(why);
        EXPECT_EQ(why->kind, CycleLine::Kind::Problem);
        EXPECT_EQ(why->problem, problem);
        EXPECT_EQ(why->problemDetail, u"Invalid \"timezone\"");
    }
    // A detail is a reason, not a page: a long one is cut where it is written.
    EXPECT_EQ(ReadCycleLine(ProblemLine(WeatherProblem::Refused, QString(5000, u'x')))->problemDetail.size(),
              200);
}

TEST(CycleReport, AnythingElseIsNotALine)
{
    QByteArray report = ReportLine(ReportCode::Weather, {});
    const QByteArray lines[] = {
        "",
        "not json\n",
        "[1,2]\n",
        "{}\n",
        "{\"code\":2}\n",
        "{\"code\":\"0\"}\n",
        QByteArray(report).replace("\"city\":\"\"", "\"city\":7"),
        QByteArray(report).replace("\"city\":\"\",", ""),
        QByteArray(report).replace("\"comingDays\":[]", "\"comingDays\":[{\"date\":\"2027-02-30\"}]"),
        "{\"message\":5}\n",
        "{\"message\":\"a\",\"code\":0}\n",
        "{\"gatewayState\":[]}\n",
        "{\"problem\":\"unknown\",\"detail\":\"\"}\n",
        "{\"problem\":1,\"detail\":\"\"}\n",
        "{\"problem\":\"offline\"}\n",
        "{\"problem\":\"offline\",\"detail\":7}\n",
        "{\"problem\":\"refused\",\"detail\":\"" + QByteArray(201, 'x') + "\"}\n",
        report.left(report.size() / 2),
    };
    for (const QByteArray &line : lines)
        EXPECT_FALSE(ReadCycleLine(line)) << line.constData();
}

// The date fields come from outside: a date that is no day of the calendar is dropped from the
// report, which keeps the rest; a day is given its own names.
TEST(CycleReport, DatesAreDaysOfTheCalendar)
{
    const struct
    {
        const char *year, *month, *day, *weekdayEn;
        const char16_t *expected; // year/month/day lunarMonth lunarDay weekdayCn weekdayEn; empty: dropped
    } cases[] = {
        {"2026", "12", "16", "Wednesday", u"2026/12/16 十一 初八 三 Wednesday"},
        {"2033", "12", "22", "Thursday", u"2033/12/22 闰十一 初一 四 Thursday"},
        {"2026", "12", "16", "Funday", u"2026/12/16 十一 初八 三 Wednesday"}, // the day's own names
        {"2026", "06", "01", "", u"2026/6/1 四 十六 一 Monday"},
        {"2099", "13", "45", "Funday", u""},
        {"2023", "2", "29", "", u""},
        {"0", "1", "1", "", u""},
        {"-2026", "1", "1", "", u""},
        {"2026年", "1", "1", "", u""},
        {" 2026", "1", "1", "", u""},
        {"20260", "1", "1", "", u""},
        {"2026", "", "1", "", u""},
        {"", "", "", "Funday", u""},
        {"99999999999", "1", "1", "", u""},
    };
    for (const auto &c : cases) {
        WeatherRecord record;
        record.year = QString::fromUtf8(c.year);
        record.month = QString::fromUtf8(c.month);
        record.day = QString::fromUtf8(c.day);
        record.weekdayCn = QStringLiteral("八");
        record.weekdayEn = QString::fromUtf8(c.weekdayEn);
        record.lunarMonth = record.lunarDay = QStringLiteral("七");
        record.weather = QStringLiteral("晴");
        const auto read = ReadCycleLine(ReportLine(ReportCode::Weather, record));
        ASSERT_TRUE(read) << c.year << '/' << c.month << '/' << c.day;
        const WeatherRecord &r = read->record;
        const QString got =
            r.year.isEmpty() && r.month.isEmpty() && r.day.isEmpty() && r.lunarMonth.isEmpty() &&
                    r.lunarDay.isEmpty() && r.weekdayCn.isEmpty() && r.weekdayEn.isEmpty()
                ? QString()
                : QStringLiteral("%1/%2/%3 %4 %5 %6 %7")
                      .arg(r.year, r.month, r.day, r.lunarMonth, r.lunarDay, r.weekdayCn, r.weekdayEn);
        EXPECT_EQ(got, QString::fromUtf16(c.expected)) << c.year << '/' << c.month << '/' << c.day;
        EXPECT_EQ(r.weather, u"晴") << "the rest of the report stays";
    }
}

// The air-quality detail travels beside the 17 fields; a line without it reads as no detail.
TEST(CycleReport, AirQualityDetail)
{
    WeatherRecord record;
    record.airQuality = QStringLiteral("中");
    record.airQualityDetail = {QStringLiteral("135"), QStringLiteral("轻度污染"), QStringLiteral("PM2.5")};
    const QByteArray line = ReportLine(ReportCode::AirQuality, record);
    EXPECT_TRUE(
        line.contains(R"("airQualityDetail":{"category":"轻度污染","index":"135","mainPollutants":"PM2.5"})"))
        << line.constData();
    EXPECT_EQ(ReadCycleLine(line)->record.airQualityDetail, record.airQualityDetail);
    const qsizetype at = line.indexOf(",\"airQualityDetail\"");
    const qsizetype end = line.indexOf('}', at) + 1;
    const QByteArray older = line.left(at) + line.mid(end);
    const auto read = ReadCycleLine(older);
    ASSERT_TRUE(read) << older.constData();
    EXPECT_EQ(read->record.airQualityDetail, AirQualityDetail{});
    EXPECT_EQ(read->record.airQuality, u"中");
}

} // namespace
