/*
 * Turns what a weather cycle has to say into single lines of JSON and reads such lines back,
 * refusing those that depart from the written form. Both directions meet in CheckedRecord:
 * ReportLine writes the record it returns, and ReadReport refuses a record it would still change
 * once the date is settled. ReadCycleLine limits the length before parsing, then tells the kinds
 * apart by their keys and leaves what remains to ReadReport. Writer and reader share the key
 * names, the length limits and the problem table, so a change has to suit both.
 */
#include "cyclereport.h"

#include "calendar/datetexts.h"
#include "core/printable.h"
#include "core/weathericon.h"
#include "net/services.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Read in both directions: ProblemLine looks up the name, ReadCycleLine the value. For a problem
// without an entry here ProblemLine returns an empty array, without even a line end.
constexpr std::array<std::pair<WeatherProblem, const char *>, 7> kProblemNames = {{
    {WeatherProblem::Offline, "offline"},
    {WeatherProblem::Proxy, "proxy"},
    {WeatherProblem::Refused, "refused"},
    {WeatherProblem::Abroad, "abroad"},
    {WeatherProblem::NoPlace, "noPlace"},
    {WeatherProblem::NotToday, "notToday"},
    {WeatherProblem::NoWeather, "noWeather"},
}};
// A problem's detail is a reason or a place, never a page; a message is a sentence.
constexpr qsizetype kLongestProblemDetail = 200;
constexpr qsizetype kLongestMessage = 200;
// Has to match the first bytes GatewayStateLine writes, in compact JSON without spaces.
// LongestCycleLine goes by these 16 bytes, so renaming the key or indenting the output would leave
// a long state with the short limit.
constexpr QByteArrayView kStateLineStart = R"({"gatewayState":)";

QByteArray Line(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// Text as a line may carry it: escaped where it is not printable, and cut.
QString Sayable(const QString &text, qsizetype maxChars)
{
    // The cut comes after the escaping, so the result fits in maxChars on either branch;
    // ReadCycleLine refuses longer texts.
    return (IsPrintable(text) ? text : Printable(text, maxChars)).left(maxChars);
}

// A decimal number of at most digits digits, nothing else; -1 otherwise.
int Decimal(const QString &text, qsizetype digits)
{
    // The length limit also keeps value from overflowing: the callers ask for at most 4 digits, so
    // 9999 is the largest.
    if (text.isEmpty() || text.size() > digits)
        return -1;
    int value = 0;
    for (const QChar c : text) {
        // Only ASCII digits pass: a sign, a space or a digit of another script gives -1, while
        // "07" gives 7.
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
    const bool given = !record.year.isEmpty() || !record.month.isEmpty() || !record.day.isEmpty() ||
                       !record.lunarMonth.isEmpty() || !record.lunarDay.isEmpty() ||
                       !record.weekdayCn.isEmpty() || !record.weekdayEn.isEmpty();
    if (!given)
        return;
    // Decimal's -1 makes a month or day invalid, but QDate takes -1 as a year before the common
    // era, hence the separate test that year is at least 1. For 2024, 2, 30 the date is invalid,
    // and an empty DateTexts takes the place of the fields.
    const int year = Decimal(record.year, 4);
    const QDate date(year, Decimal(record.month, 2), Decimal(record.day, 2));
    SetDateFields(record, year >= 1 && date.isValid() ? DateTextsFor(date) : DateTexts{});
}

// The pinyin of a place name: printable ASCII (HanziToPinyin passes ASCII on), a few letters for each
// character of the name.
bool IsPlacePinyin(const QString &text)
{
    constexpr qsizetype kLongestSyllable = 6; // zhuang
    return text.size() <= kLongestSyllable * kLongestPlaceName &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u' ' && c <= u'~'; });
}

// Whether detail is the reading behind the word level: an index as ReadAirQualityPage writes it, its
// category and word, and pollutant names as the standard writes them.
bool IsReadingOf(const AirQualityDetail &detail, const QString &level)
{
    // Writing the number back and comparing refuses other spellings of the same index: "050" reads
    // as 50, which is written "50".
    bool number = false;
    const int index = detail.index.toInt(&number);
    return number && QString::number(index) == detail.index && detail.category == AqiCategory(index) &&
           level == AqiLevelText(index) && detail.mainPollutants == PollutantNames(detail.mainPollutants);
}

QJsonArray DaysArray(const std::vector<DayForecast> &days)
{
    QJsonArray array;
    for (const DayForecast &day : days)
        array.append(QJsonObject{{"date", day.date.toString(Qt::ISODate)},
                                 {"weather", day.weather},
                                 {"img", day.iconCode},
                                 {"high", day.high},
                                 {"low", day.low}});
    return array;
}

QByteArray ReportLineOf(ReportCode code, const WeatherRecord &record)
{
    QJsonObject line{{"code", int(code)}};
    for (std::size_t i = 0; i < WeatherRecord::kFieldCount; ++i)
        line.insert(QLatin1StringView(WeatherRecord::kFieldNames[i]), record.field(i));
    line.insert(QStringLiteral("comingDays"), DaysArray(record.comingDays));
    const AirQualityDetail &air = record.airQualityDetail;
    line.insert(QStringLiteral("airQualityDetail"), QJsonObject{{"index", air.index},
                                                                {"category", air.category},
                                                                {"mainPollutants", air.mainPollutants}});
    return Line(line);
}

// The texts of object's keys, when it has exactly those keys and each holds text.
std::optional<QStringList> ExactTexts(const QJsonObject &object, std::initializer_list<const char *> keys)
{
    // With the count equal, an unknown key means that an expected one is missing, and the loop
    // then finds an undefined value there.
    if (object.size() != qsizetype(keys.size()))
        return std::nullopt;
    QStringList texts;
    for (const char *key : keys) {
        const QJsonValue value = object.value(QLatin1StringView(key));
        if (!value.isString())
            return std::nullopt;
        texts << value.toString();
    }
    return texts;
}

std::optional<CycleLine> ReadReport(const QJsonObject &object)
{
    const QJsonValue code = object.value(QStringLiteral("code"));
    if (code != QJsonValue(int(ReportCode::Weather)) && code != QJsonValue(int(ReportCode::AirQuality)))
        return std::nullopt;
    CycleLine read;
    read.code = ReportCode(code.toInt());
    // Counts the keys recognised so far, beginning with code; the comparison with object.size() at
    // the end then exposes a key that was not asked for.
    qsizetype known = 1;
    for (std::size_t i = 0; i < WeatherRecord::kFieldCount; ++i) {
        const QJsonValue value = object.value(QLatin1StringView(WeatherRecord::kFieldNames[i]));
        if (!value.isString())
            return std::nullopt;
        read.record.field(i) = value.toString();
        ++known;
    }
    if (const QJsonValue days = object.value(QStringLiteral("comingDays")); !days.isUndefined()) {
        ++known;
        if (!days.isArray())
            return std::nullopt;
        for (const auto &entry : days.toArray()) {
            // An entry that is no object becomes an empty one in toObject and fails on its count
            // of 0 keys instead of 5.
            const auto texts = ExactTexts(entry.toObject(), {"date", "weather", "img", "high", "low"});
            if (!texts)
                return std::nullopt;
            const DayForecast day{QDate::fromString(texts->at(0), Qt::ISODate), texts->at(1), texts->at(2),
                                  texts->at(3), texts->at(4)};
            if (!day.date.isValid())
                return std::nullopt;
            read.record.comingDays.push_back(day);
        }
    }
    // Added after the 17 fields; a line without it (an older writer's) has no detail.
    if (const QJsonValue air = object.value(QStringLiteral("airQualityDetail")); !air.isUndefined()) {
        ++known;
        const auto texts = ExactTexts(air.toObject(), {"index", "category", "mainPollutants"});
        if (!texts)
            return std::nullopt;
        read.record.airQualityDetail = {texts->at(0), texts->at(1), texts->at(2)};
    }
    if (object.size() != known)
        return std::nullopt;
    // Settles the date before the comparison below, so that an impossible one costs the report its
    // date fields only. Without this step CheckedRecord would change them itself and the whole
    // line would be refused.
    CheckDate(read.record);
    if (CheckedRecord(read.record) != read.record)
        return std::nullopt; // a report of the cycle's own is checked already: this is none
    return read;
}

} // namespace

qsizetype LongestCycleLine(QByteArrayView start)
{
    // Compares as many bytes as both have, so a line still arriving is judged by its beginning:
    // {"ga may become a state and gets the long limit, {"co differs at its third byte and gets the
    // short one. An empty start gets the long limit.
    const qsizetype compared = std::min(start.size(), kStateLineStart.size());
    return start.first(compared) == kStateLineStart.first(compared) ? kLongestStateLine : kLongestCycleLine;
}

WeatherRecord CheckedRecord(WeatherRecord record)
{
    CheckDate(record);
    record.spare7.clear();
    record.spare15.clear();
    for (QString *place : {&record.province, &record.city}) {
        if (!IsShortText(*place, kLongestPlaceName))
            place->clear();
    }
    if (!IsPlacePinyin(record.cityPinyin))
        record.cityPinyin.clear();
    for (QString *text : {&record.temperature, &record.weather, &record.wind}) {
        if (!IsShortText(*text))
            text->clear();
    }
    if (!record.iconCode.isEmpty() && !IsSafeIconCode(record.iconCode))
        record.iconCode.clear();
    static const QStringList kWords = {AqiLevelText(0), AqiLevelText(100), AqiLevelText(200),
                                       AqiLevelText(300)};
    if (!record.airQuality.isEmpty() && !kWords.contains(record.airQuality))
        record.airQuality.clear();
    // Judged after the word, because the detail has to agree with the word as it now stands,
    // cleared or not.
    if (record.airQualityDetail != AirQualityDetail{} &&
        !IsReadingOf(record.airQualityDetail, record.airQuality))
        record.airQualityDetail = {};
    record.comingDays = ReadComingDays(DaysArray(record.comingDays));
    return record;
}

QByteArray ReportLine(ReportCode code, const WeatherRecord &record)
{
    WeatherRecord checked = CheckedRecord(record);
    QByteArray line = ReportLineOf(code, checked);
    // Gives up the last day and builds the line anew until it fits or no days are left. The size
    // here includes the line end, which the reader's limit leaves out, so the writer is one byte
    // stricter.
    while (line.size() > kLongestCycleLine && !checked.comingDays.empty()) {
        checked.comingDays.pop_back();
        line = ReportLineOf(code, checked);
    }
    return line;
}

QByteArray MessageLine(const QString &text)
{
    return Line({{"message", Sayable(text, kLongestMessage)}});
}

QByteArray GatewayStateLine(const QJsonObject &state)
{
    return Line({{"gatewayState", state}});
}

QByteArray ProblemLine(WeatherProblem problem, const QString &detail)
{
    for (const auto &[value, name] : kProblemNames) {
        if (value == problem)
            return Line(
                {{"problem", QLatin1StringView(name)}, {"detail", Sayable(detail, kLongestProblemDetail)}});
    }
    return {};
}

std::optional<CycleLine> ReadCycleLine(QByteArrayView line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.size() > LongestCycleLine(line))
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    CycleLine read;
    if (object.size() == 1 && object.value(QStringLiteral("message")).isString()) {
        read.kind = CycleLine::Kind::Message;
        read.message = object.value(QStringLiteral("message")).toString();
        if (read.message.size() > kLongestMessage || !IsPrintable(read.message))
            return std::nullopt;
        return read;
    }
    if (object.size() == 1 && object.value(QStringLiteral("gatewayState")).isObject()) {
        read.kind = CycleLine::Kind::GatewayState;
        read.gatewayState = object.value(QStringLiteral("gatewayState")).toObject();
        return read;
    }
    if (object.contains(QStringLiteral("gatewayState")))
        return std::nullopt; // only the state may be that long
    if (object.size() == 2 && object.value(QStringLiteral("problem")).isString() &&
        object.value(QStringLiteral("detail")).isString()) {
        const QString name = object.value(QStringLiteral("problem")).toString();
        const QString detail = object.value(QStringLiteral("detail")).toString();
        // A known name with a too long or unprintable detail matches no entry either and ends at
        // the nullopt below.
        for (const auto &[value, known] : kProblemNames) {
            if (name == QLatin1StringView(known) && detail.size() <= kLongestProblemDetail &&
                IsPrintable(detail)) {
                read.kind = CycleLine::Kind::Problem;
                read.problem = value;
                read.problemDetail = detail;
                return read;
            }
        }
        return std::nullopt;
    }
    // What has none of the shapes above has to be a report; without a valid code it is refused at
    // once.
    return ReadReport(object);
}
