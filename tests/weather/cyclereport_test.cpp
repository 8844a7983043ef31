/*
 * Checks the one-line JSON format that carries a report, a message, a gateway state or a problem.
 * The writer functions turn a value into a line, and ReadCycleLine turns the line back into a
 * CycleLine, or into an empty optional when the line breaks a rule. The first tests compare what
 * is read with what was written and feed in lines that must be refused. The fixture tests start
 * from one good record and change a single member, so that a refusal has one cause; the last one
 * checks the bounds on a line's length.
 */
#include "weather/cyclereport.h"

#include "calendar/datetexts.h"
#include "net/services.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

TEST(CycleReport, EveryKindOfLineReadsBackAsWritten)
{
    // The whole record is compared further down, so a field that gets lost or changed on the way
    // fails the test even though it is not named there.
    WeatherRecord record;
    record.province = QStringLiteral("新疆维吾尔自治区");
    record.city = QStringLiteral("克孜勒苏柯尔克孜自治州");
    record.cityPinyin = QStringLiteral("kezilesukeerkezizizhizhou");
    record.temperature = QStringLiteral("-12℃~-20℃");
    record.weather = QStringLiteral("多云 \"转\"\\晴"); // quotes and a backslash
    record.iconCode = QStringLiteral("d01");
    record.wind = QStringLiteral("北风3-4级转南风小于3级");
    record.airQuality = QStringLiteral("中");
    // The reader rebuilds the names of a day from its date, so the record only compares equal if
    // its date fields are already the texts that DateTextsFor gives. This day falls in a leap
    // month, 闰十一 初一, as the table of dates below shows.
    SetDateFields(record, DateTextsFor(QDate(2033, 12, 22))); // the date fields name a day
    // The detail has to agree with the short word in airQuality: 135 and 轻度污染 go with 中. A detail
    // that contradicts the word would not read back.
    record.airQualityDetail = {QStringLiteral("135"), QStringLiteral("轻度污染"),
                               QStringLiteral("PM2.5、O3")};
    record.comingDays = {{QDate(2027, 2, 6), QStringLiteral("小雨"), QStringLiteral("7"),
                          QStringLiteral("9℃"), QStringLiteral("2℃")}};
    // Both codes carry the same full record; the code does not limit which fields travel.
    for (const ReportCode code : {ReportCode::Weather, ReportCode::AirQuality}) {
        const QByteArray line = ReportLine(code, record);
        EXPECT_TRUE(line.endsWith('\n'));
        // The newline ends the line, so it may occur only once, at the end. One inside a text
        // would split the report in two for a reader that takes it line by line.
        EXPECT_EQ(line.count('\n'), 1);
        const std::optional<CycleLine> read = ReadCycleLine(line);
        // The optional is dereferenced below, so the test has to stop here if it is empty.
        ASSERT_TRUE(read);
        EXPECT_EQ(read->kind, CycleLine::Kind::Report);
        EXPECT_EQ(read->code, code);
        EXPECT_EQ(read->record, record);
    }

    const std::optional<CycleLine> message =
        ReadCycleLine(MessageLine(QStringLiteral("更新标志文件不存在！")));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->kind, CycleLine::Kind::Message);
    EXPECT_EQ(message->message, u"更新标志文件不存在！");
    // A message with control characters comes over escaped, and cut.
    EXPECT_EQ(ReadCycleLine(MessageLine(QStringLiteral("第一行\n\x1b[31m")))->message, u"第一行\\n\\x1b[31m");
    // The cut matters because the reader does not shorten: the next test gives it a message of 201
    // characters, and it refuses the line.
    EXPECT_EQ(ReadCycleLine(MessageLine(QString(5000, u'x')))->message.size(), 200);

    const QJsonObject state{{"answers", QJsonArray{}}, {"pauses", QJsonArray{}}};
    const std::optional<CycleLine> end = ReadCycleLine(GatewayStateLine(state));
    ASSERT_TRUE(end);
    EXPECT_EQ(end->kind, CycleLine::Kind::GatewayState);
    EXPECT_EQ(end->gatewayState, state);

    // The kinds are listed by hand, so one added to WeatherProblem is not tested until it is added
    // here too.
    for (const WeatherProblem problem :
         {WeatherProblem::Offline, WeatherProblem::Proxy, WeatherProblem::Refused, WeatherProblem::Abroad,
          WeatherProblem::NoPlace, WeatherProblem::NotToday, WeatherProblem::NoWeather}) {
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
    // An empty record still writes its members, such as "city":"" and "comingDays":[], and the
    // replacements below rely on that exact spelling. If the writer spelled them differently,
    // replace() would change nothing and the line would read as a good report.
    QByteArray report = ReportLine(ReportCode::Weather, {});
    // Each entry breaks the format in its own way: no JSON object, a member missing or of the
    // wrong type, a date such as 30 February, members of two kinds in one line, a text one
    // character over 200, a control character the writer would have escaped, or a line cut in
    // half.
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
        "{\"problem\":\"refused\",\"detail\":\"\\u001b[2J\"}\n",
        "{\"message\":\"\\u001b[2J\"}\n",
        "{\"message\":\"" + QByteArray(201, 'x') + "\"}\n",
        "{\"gatewayState\":{},\"code\":0}\n",
        report.left(report.size() / 2),
    };
    for (const QByteArray &line : lines)
        EXPECT_FALSE(ReadCycleLine(line)) << line.constData();
}

// The date fields come from outside: a date that is no day of the calendar is dropped from the
// report, which keeps the rest; a day is given its own names.
TEST(CycleReport, DatesAreDaysOfTheCalendar)
{
    // A valid calendar date is not enough. QDate takes years such as -2026 and 20260, yet both are
    // dropped here, as are a leading space and a trailing 年. Leading zeros are accepted but not
    // kept: 06 and 01 come back as 6 and 1.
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
        // These names are wrong for every row: 八 is no weekday, and no expected text has 七 as its
        // lunar month or day. A match therefore shows that the names were made from the date and
        // not copied from the record.
        record.weekdayCn = QStringLiteral("八");
        record.weekdayEn = QString::fromUtf8(c.weekdayEn);
        record.lunarMonth = record.lunarDay = QStringLiteral("七");
        record.weather = QStringLiteral("晴");
        const auto read = ReadCycleLine(ReportLine(ReportCode::Weather, record));
        ASSERT_TRUE(read) << c.year << '/' << c.month << '/' << c.day;
        const WeatherRecord &r = read->record;
        // The result is empty only if all seven fields are. Had the reader dropped the names but
        // left the year, the text would be "2099//" and some spaces, which does not equal the
        // empty expectation.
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
    // Takes the member out together with the comma before it, so the rest stays valid JSON. The
    // detail holds no nested object, so the first closing brace after its name is its own.
    const qsizetype at = line.indexOf(",\"airQualityDetail\"");
    const qsizetype end = line.indexOf('}', at) + 1;
    const QByteArray older = line.left(at) + line.mid(end);
    const auto read = ReadCycleLine(older);
    ASSERT_TRUE(read) << older.constData();
    // Leaving out the whole detail is allowed and keeps the word 中. A detail that is there but
    // lacks one of its members is refused, as a fixture test below checks.
    EXPECT_EQ(read->record.airQualityDetail, AirQualityDetail{});
    EXPECT_EQ(read->record.airQuality, u"中");
}

} // namespace

// A report is checked field by field as a page is: the writer leaves out what the pages' rules leave
// out, and a line that holds it anyway (a process that is not the cycle) is no report at all.
class ReportFields : public testing::Test
{
protected:
    // Each value has to pass the reader's rules by itself and with the others: 75, 良 and the word
    // 良 belong together. The date fields stay empty, which a report may have.
    ReportFields()
    {
        m_good.city = QStringLiteral("北京");
        m_good.province = QStringLiteral("北京");
        m_good.cityPinyin = QStringLiteral("beijing");
        m_good.weather = QStringLiteral("晴");
        m_good.temperature = QStringLiteral("8℃~2℃");
        m_good.wind = QStringLiteral("微风");
        m_good.iconCode = QStringLiteral("0");
        m_good.airQuality = QStringLiteral("良");
        m_good.airQualityDetail = {QStringLiteral("75"), QStringLiteral("良"), QStringLiteral("PM2.5")};
        m_good.comingDays = {{QDate(2026, 12, 17), QStringLiteral("小雨"), QStringLiteral("7"),
                              QStringLiteral("9℃"), QStringLiteral("2℃")}};
    }
    // The good record's line with one member of the JSON object replaced.
    QByteArray with(const QString &key, const QJsonValue &value) const
    {
        // Changes the finished JSON and not the record, so a value the writer would leave out
        // still reaches the reader. insert() also adds a member that was not there. Compact output
        // has no newline, so one is appended.
        QJsonObject object = QJsonDocument::fromJson(ReportLine(ReportCode::AirQuality, m_good)).object();
        object.insert(key, value);
        return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    }
    WeatherRecord m_good;
};

TEST_F(ReportFields, AFieldThePagesRulesLeaveOutIsNoReport)
{
    // The unchanged record has to pass first; otherwise the refusals below would prove nothing
    // about the changed member.
    ASSERT_TRUE(ReadCycleLine(ReportLine(ReportCode::AirQuality, m_good)));
    EXPECT_EQ(ReadCycleLine(ReportLine(ReportCode::AirQuality, m_good))->record, m_good);
    const struct
    {
        const char *field;
        QString value;
    } cases[] = {
        {"weather", QStringLiteral("\x1b[31m晴")},                         // an escape sequence
        {"weather", QStringLiteral("一二三四五六七八九十一二三四五六七")}, // 17 characters
        {"temperature", QStringLiteral("8℃\u202e2℃")},                     // a direction override
        {"wind", QStringLiteral("微风\x7f")},
        {"iconCode", QStringLiteral("../1")},
        {"iconCode", QStringLiteral("123456789")},
        {"city", QString(33, u'京')},
        {"province", QStringLiteral("北京\n")},
        {"cityPinyin", QStringLiteral("bei\njing")},
        {"cityPinyin", QStringLiteral("běijīng")},
        {"airQuality", QStringLiteral("好")},
        {"spare7", QStringLiteral("x")},
        {"spare15", QStringLiteral(" ")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        // The same bad value is tried from both sides. Put straight into the line, it makes the
        // reader refuse the whole report; given to the writer in a record, it costs only that
        // field.
        EXPECT_FALSE(ReadCycleLine(with(QString::fromLatin1(c.field), c.value)));
        WeatherRecord record = m_good;
        *record.fieldNamed(QString::fromLatin1(c.field)) = c.value;
        const auto written = ReadCycleLine(ReportLine(ReportCode::AirQuality, record));
        ASSERT_TRUE(written) << "the writer leaves the field out";
        WeatherRecord expected = m_good;
        expected.fieldNamed(QString::fromLatin1(c.field))->clear();
        // Without a valid word there is nothing for the detail 75 and 良 to agree with, so it is
        // emptied along with the word.
        if (QLatin1StringView(c.field) == u"airQuality")
            expected.airQualityDetail = {}; // the reading of no word
        EXPECT_EQ(written->record, expected);
    }

    const QJsonObject day{
        {"date", "2026-12-17"}, {"weather", "小雨"}, {"img", "7"}, {"high", "9℃"}, {"low", "2℃"}};
    const auto dayWith = [&day](const char *key, const QJsonValue &value) {
        QJsonObject changed = day;
        changed.insert(QLatin1StringView(key), value);
        return changed;
    };
    // The dates run from 17 December 2026 to 2 January 2027, each valid and in order, so it is
    // their number that gets the list refused.
    QJsonArray seventeen;
    for (int i = 0; i < 17; ++i)
        seventeen.append(dayWith("date", QDate(2026, 12, 17).addDays(i).toString(Qt::ISODate)));
    // Some of these are wrong only in combination. 175 and 中度污染 fit each other but not the good
    // record's word 良, and 75 is paired with 优 where that record has 良. The same day twice is
    // refused because the dates have to rise.
    const QByteArray others[] = {
        with(QStringLiteral("extra"), QStringLiteral("1")),
        with(QStringLiteral("code"), 1.5),
        with(QStringLiteral("airQualityDetail"),
             QJsonObject{{"index", "75"}, {"category", "优"}, {"mainPollutants", ""}}),
        with(QStringLiteral("airQualityDetail"),
             QJsonObject{{"index", "75"}, {"category", "良"}, {"mainPollutants", "PM2.5、soot"}}),
        with(QStringLiteral("airQualityDetail"),
             QJsonObject{{"index", "175"}, {"category", "中度污染"}, {"mainPollutants", ""}}),
        with(QStringLiteral("airQualityDetail"), QJsonObject{{"index", "75"}, {"category", "良"}}),
        with(QStringLiteral("comingDays"), QJsonArray{dayWith("img", "../7")}),
        with(QStringLiteral("comingDays"), QJsonArray{dayWith("weather", QString(17, u'雨'))}),
        with(QStringLiteral("comingDays"), QJsonArray{dayWith("extra", "1")}),
        with(QStringLiteral("comingDays"), QJsonArray{day, day}), // not in order
        with(QStringLiteral("comingDays"), seventeen),
        with(QStringLiteral("comingDays"), QJsonObject{}),
    };
    for (const QByteArray &line : others)
        EXPECT_FALSE(ReadCycleLine(line)) << line.constData();
}

// Every report the cycle writes is within the line bound the widget reads: the last coming days go
// where they would pass it.
TEST_F(ReportFields, AReportStaysWithinTheLineBound)
{
    // The bound counts bytes, while the field limits count characters. 京, 雨 and ℃ take three bytes
    // each in UTF-8, so texts at their longest fill the line fastest.
    WeatherRecord record = m_good;
    record.province = record.city = QString(kLongestPlaceName, u'京');
    record.cityPinyin = QString(6 * kLongestPlaceName, u'x');
    record.weather = record.temperature = record.wind = QString(kLongestShortText, u'雨');
    record.comingDays.clear();
    // The three 16-character texts of a day take 48 bytes each, and the icon code 8: 152 bytes
    // before the date and the member names, or 2432 for sixteen days.
    for (int i = 0; i < 16; ++i)
        record.comingDays.push_back({QDate(2026, 12, 17).addDays(i), QString(16, u'雨'),
                                     QStringLiteral("12345678"), QString(16, u'℃'), QString(16, u'℃')});
    const QByteArray line = ReportLine(ReportCode::AirQuality, record);
    // The bound leaves out the closing newline, hence the one byte more.
    EXPECT_LE(line.size(), kLongestCycleLine + 1);
    const auto read = ReadCycleLine(line);
    ASSERT_TRUE(read);
    // Some days have to go, but not nearly all, and the first one has to stay: the list is
    // shortened from its far end.
    EXPECT_GT(read->record.comingDays.size(), 5U);
    EXPECT_LT(read->record.comingDays.size(), 16U);
    EXPECT_EQ(read->record.comingDays.front(), record.comingDays.front());

    // The bound is chosen from the start of a line, before the rest has arrived. Only the first
    // member counts: a line that opens with "code" gets the shorter bound even if "gatewayState"
    // follows.
    EXPECT_EQ(LongestCycleLine(R"({"gatewayState":{"answers":[)"), kLongestStateLine);
    EXPECT_EQ(LongestCycleLine(R"({"gate)"), kLongestStateLine) << "it may still become the state";
    EXPECT_EQ(LongestCycleLine(R"({"code":0,"gatewayState":)"), kLongestCycleLine);
    EXPECT_EQ(LongestCycleLine("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"), kLongestCycleLine);
    // JSON allows spaces after the object, so this line would still parse. Its length alone gets
    // it refused.
    EXPECT_FALSE(ReadCycleLine(ReportLine(ReportCode::Weather, m_good).chopped(1) + QByteArray(5000, ' ')))
        << "longer than the bound, however it ends";
}
