/*
 * Writes and reads the lines that carry a cycle's results: each is one compact JSON object ended
 * by a newline. The writers build a report, a message, a gateway state or a problem, and
 * ReadCycleLine tells them apart by their keys and checks them. Writer and reader share the
 * problem names, the detail limit and the record's field names, so a change to one of these
 * affects both directions. A line that fails a check yields nothing rather than a partly filled
 * result.
 */
#include "cyclereport.h"

#include "calendar/datetexts.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <array>
#include <utility>

namespace {

// These names are what stands in the line. A problem without an entry can be neither written nor
// read.
constexpr std::array<std::pair<WeatherProblem, const char *>, 6> kProblemNames = {{
    {WeatherProblem::Offline, "offline"},
    {WeatherProblem::Refused, "refused"},
    {WeatherProblem::Abroad, "abroad"},
    {WeatherProblem::NoPlace, "noPlace"},
    {WeatherProblem::NotToday, "notToday"},
    {WeatherProblem::NoWeather, "noWeather"},
}};
// A problem's detail is a reason or a place, never a page.
constexpr qsizetype kLongestProblemDetail = 200;

QByteArray Line(const QJsonObject &object)
{
    // Compact JSON escapes line breaks inside strings, so the only raw newline is the one added at
    // the end.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// A decimal number of at most digits digits, nothing else; -1 otherwise.
int Decimal(const QString &text, qsizetype digits)
{
    // The length limit also keeps the sum below from overflowing; the callers ask for at most four
    // digits.
    if (text.isEmpty() || text.size() > digits)
        return -1;
    int value = 0;
    for (const QChar c : text) {
        // Only ASCII digits pass, so a sign, a space or a full-width digit gives -1, while "07"
        // gives 7.
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// A report's date comes from outside the widget (a weather service's page): its fields name a day
// of the calendar, and the names of that day are its own, or the date is dropped from the record.
void CheckDate(WeatherRecord &record)
{
    // A record with all seven date fields empty simply has no date and is left as it is.
    const bool given = !record.year.isEmpty() || !record.month.isEmpty() || !record.day.isEmpty() ||
                       !record.lunarMonth.isEmpty() || !record.lunarDay.isEmpty() ||
                       !record.weekdayCn.isEmpty() || !record.weekdayEn.isEmpty();
    if (!given)
        return;
    const int year = Decimal(record.year, 4);
    const QDate date(year, Decimal(record.month, 2), Decimal(record.day, 2));
    // The year needs its own test because QDate accepts negative years, and a failed Decimal gives
    // -1. Month 2 with day 30 fails isValid instead. In both cases empty texts are set. For a
    // valid day the texts are worked out from the date, not taken from the line.
    SetDateFields(record, year >= 1 && date.isValid() ? DateTextsFor(date) : DateTexts{});
}

} // namespace

QByteArray ReportLine(ReportCode code, const WeatherRecord &record)
{
    QJsonObject line{{"code", int(code)}};
    // The reader goes through the same name table and refuses a report lacking any of these
    // fields, so empty ones are written too.
    for (std::size_t i = 0; i < WeatherRecord::kFieldCount; ++i)
        line.insert(QLatin1StringView(WeatherRecord::kFieldNames[i]), record.field(i));
    QJsonArray days;
    for (const DayForecast &day : record.comingDays)
        days.append(QJsonObject{{"date", day.date.toString(Qt::ISODate)},
                                {"weather", day.weather},
                                {"img", day.iconCode},
                                {"high", day.high},
                                {"low", day.low}});
    line.insert(QStringLiteral("comingDays"), days);
    const AirQualityDetail &air = record.airQualityDetail;
    line.insert(QStringLiteral("airQualityDetail"), QJsonObject{{"index", air.index},
                                                                {"category", air.category},
                                                                {"mainPollutants", air.mainPollutants}});
    return Line(line);
}

QByteArray MessageLine(const QString &text)
{
    return Line({{"message", text}});
}

QByteArray GatewayStateLine(const QJsonObject &state)
{
    return Line({{"gatewayState", state}});
}

QByteArray ProblemLine(WeatherProblem problem, const QString &detail)
{
    // The detail is cut to the length the reader accepts. A problem not in the table gives an
    // empty array, without even a newline.
    for (const auto &[value, name] : kProblemNames) {
        if (value == problem)
            return Line(
                {{"problem", QLatin1StringView(name)}, {"detail", detail.left(kLongestProblemDetail)}});
    }
    return {};
}

std::optional<CycleLine> ReadCycleLine(QByteArrayView line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    CycleLine read;
    // The exact key count keeps a larger object that happens to have a key of this name from being
    // taken for a message.
    if (object.size() == 1 && object.value(QStringLiteral("message")).isString()) {
        read.kind = CycleLine::Kind::Message;
        read.message = object.value(QStringLiteral("message")).toString();
        return read;
    }
    if (object.size() == 1 && object.value(QStringLiteral("gatewayState")).isObject()) {
        read.kind = CycleLine::Kind::GatewayState;
        read.gatewayState = object.value(QStringLiteral("gatewayState")).toObject();
        return read;
    }
    if (object.size() == 2 && object.value(QStringLiteral("problem")).isString() &&
        object.value(QStringLiteral("detail")).isString()) {
        const QString name = object.value(QStringLiteral("problem")).toString();
        const QString detail = object.value(QStringLiteral("detail")).toString();
        for (const auto &[value, known] : kProblemNames) {
            if (name == QLatin1StringView(known) && detail.size() <= kLongestProblemDetail) {
                read.kind = CycleLine::Kind::Problem;
                read.problem = value;
                read.problemDetail = detail;
                return read;
            }
        }
        // An unknown name or an overlong detail ends here; the line is not tried as a report.
        return std::nullopt;
    }
    const QJsonValue code = object.value(QStringLiteral("code"));
    // Comparing JSON values rather than converting first means that a missing code, or a number
    // written as text, does not match. Only the two known codes reach the cast below.
    if (code != QJsonValue(int(ReportCode::Weather)) && code != QJsonValue(int(ReportCode::AirQuality)))
        return std::nullopt;
    read.code = ReportCode(code.toInt());
    for (std::size_t i = 0; i < WeatherRecord::kFieldCount; ++i) {
        const QJsonValue value = object.value(QLatin1StringView(WeatherRecord::kFieldNames[i]));
        // A missing field is undefined, not a string, so it rejects the whole line; an empty
        // string is accepted.
        if (!value.isString())
            return std::nullopt;
        read.record.field(i) = value.toString();
    }
    CheckDate(read.record);
    // Without this key the array is empty and the report has no coming days.
    for (const auto &entry : object.value(QStringLiteral("comingDays")).toArray()) {
        const QJsonObject day = entry.toObject();
        const auto text = [&day](const char *name) { return day.value(QLatin1StringView(name)).toString(); };
        const DayForecast forecast{QDate::fromString(text("date"), Qt::ISODate), text("weather"), text("img"),
                                   text("high"), text("low")};
        // One entry with a bad date rejects the whole report. An entry that is not an object reads
        // as an empty one and fails here as well, whereas a missing weather or temperature text
        // just becomes empty.
        if (!forecast.date.isValid())
            return std::nullopt;
        read.record.comingDays.push_back(forecast);
    }
    // Added after the 17 fields; a line without it (an older writer's) has no detail.
    const QJsonObject air = object.value(QStringLiteral("airQualityDetail")).toObject();
    const auto airText = [&air](const char *name) { return air.value(QLatin1StringView(name)).toString(); };
    read.record.airQualityDetail = {airText("index"), airText("category"), airText("mainPollutants")};
    return read;
}
