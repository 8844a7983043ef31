#include "net/cyclereport.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

TEST(CycleReport, EveryKindOfLineReadsBackAsWritten)
{
    WeatherRecord record;
    for (std::size_t i = 0; i < WeatherRecord::kFieldCount; ++i)
        record.field(i) = QStringLiteral("值 \"%1\"\\\t").arg(i); // quotes, a backslash, a control character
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
         {WeatherProblem::Offline, WeatherProblem::NoPlace, WeatherProblem::NoWeather}) {
        const std::optional<CycleLine> why = ReadCycleLine(ProblemLine(problem));
        ASSERT_TRUE(why);
        EXPECT_EQ(why->kind, CycleLine::Kind::Problem);
        EXPECT_EQ(why->problem, problem);
    }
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
        "{\"problem\":\"unknown\"}\n",
        "{\"problem\":1}\n",
        report.left(report.size() / 2),
    };
    for (const QByteArray &line : lines)
        EXPECT_FALSE(ReadCycleLine(line)) << line.constData();
}

} // namespace
