/*
 * Asks the location, forecast and air-quality services for their pages and turns the answers into
 * places, dates, weather and readings. The asking functions build a URL, fetch it through
 * FetchPage and pass the text to readers that use no network, so a reader can be run on text from
 * elsewhere. Failure travels as nullopt, an empty string or a field left alone, and the caller
 * chooses the fallback. Nothing is kept between calls; the process-wide fetch options are read
 * anew for each request.
 */
#include "services.h"

#include "calendar/datetexts.h"
#include "calendar/lunar.h"
#include "core/printable.h"
#include "core/textnumber.h"
#include "core/weathericon.h"
#include "fetch.h"
#include "oldpages.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

// FetchUrlText, telling notice of a service that refused access.
bool FetchPage(const QString &url, QString &text, const ServiceNotice &notice, const QString &stopMarker = {})
{
    FetchReport report;
    const bool fetched = FetchUrlText(url, text, stopMarker, DefaultFetchOptions(), &report);
    // Refusal is told apart from the fetch's result, which the caller still gets. An empty notice
    // has to be skipped: calling an empty std::function throws.
    if (report.accessDenied && notice)
        notice(QString::fromUtf16(kAccessDeniedText));
    return fetched;
}

} // namespace

std::optional<Location> LocateByIp(const ServiceUrls &urls, const ServiceNotice &notice)
{
    QString text;
    // The result is not checked here, since text left empty by a failed fetch already reads as no
    // location.
    FetchPage(urls.ipLookupBaseUrl + kLocationPath + u'?', text, notice);
    return ReadLocationAnswer(text);
}

std::optional<Location> ReadLocationAnswer(QString text)
{
    if (text.isEmpty())
        return std::nullopt;
    // Tabs and any double quotes of the answer separate the fields.
    text.replace(u'\t', u'"');
    // Drops the first character, so that a quote opening the answer does not count as a separator.
    // With 1, a, b, c, P, C between tabs, what is left is "a"b"c"P"C; passing four quotes then
    // leaves P"C, the province first.
    text.remove(0, 1);
    for (int field = 0; field < kLocationProvinceField; ++field) {
        const qsizetype quote = text.indexOf(u'"');
        if (quote < 0)
            return std::nullopt;
        text.remove(0, quote + 1);
    }
    qsizetype quote = text.indexOf(u'"');
    if (quote < 0)
        return std::nullopt;
    Location location;
    location.province = text.left(quote);
    text.remove(0, quote + 1);
    quote = text.indexOf(u'"');
    if (quote >= 0)
        location.city = text.left(quote);
    return location;
}

QString CutKeyValue(const QString &text, const QString &name)
{
    // The text is searched, not parsed: the key takes in the value's opening quote, so a number or
    // a space after the colon does not match. The leading quote keeps temp1 from matching the end
    // of a longer name.
    const QString key = u'"' + name + QStringLiteral("\":\"");
    const qsizetype at = text.indexOf(key);
    if (at < 0)
        return {};
    const qsizetype start = at + key.size();
    const qsizetype end = text.indexOf(u'"', start);
    return end < 0 ? QString() : text.mid(start, end - start);
}

bool CanConnect(const QString &url)
{
    HttpGet probe;
    probe.url = url.toUtf8();
    probe.connectOnly = true;
    probe.options = DefaultFetchOptions();
    return Perform(probe);
}

DateTexts TodayDateTexts(const ServiceUrls &urls, const QString &cityCode, bool online,
                         const ServiceNotice &notice)
{
    QString date;
    if (online) {
        bool reachable = false;
        // Without probe URLs reachable stays false, and the date comes from the local clock even
        // when online. The call stands left of || because the other order would skip the probes
        // after the first success.
        for (const QString &probe : urls.probeUrls)
            reachable = CanConnect(probe) || reachable; // every probe is asked
        if (reachable) {
            QString page;
            if (FetchPage(urls.forecastBaseUrl + CityPagePath(CityPage::Forecast, cityCode), page, notice))
                date = CutKeyValue(page, kForecastDateField);
        }
    }
    // A failed fetch, a page without the field and an impossible date all end as empty texts here,
    // and the empty year is what selects the local clock.
    DateTexts today = ReadServiceDate(date).value_or(DateTexts{});
    if (today.year.isEmpty())
        today = DateTextsFor(QDate::currentDate());
    // Worked out after the fallback, so the lunar names belong to the date shown, whichever source
    // gave it.
    const LunarNames lunar = GetLunarDate(today.year, today.month, today.day);
    today.lunarMonth = lunar.month;
    today.lunarDay = lunar.day;
    return today;
}

std::optional<DateTexts> ReadServiceDate(const QString &date)
{
    // Each search starts after the mark before it and yields -1 once one is missing, so testing d
    // alone covers all three.
    const qsizetype y = date.indexOf(u'年');
    const qsizetype m = y < 0 ? -1 : date.indexOf(u'月', y + 1);
    const qsizetype d = m < 0 ? -1 : date.indexOf(u'日', m + 1);
    if (d < 0 || y <= 0)
        return std::nullopt;
    // For 2013年5月22日 the marks are at 4, 6 and 9: the pieces are left(4), mid(5, 1) and mid(7, 2),
    // giving 2013, 5 and 22.
    const QDate given(LeadingInteger(date.left(y)), LeadingInteger(date.mid(y + 1, m - y - 1)),
                      LeadingInteger(date.mid(m + 1, d - m - 1)));
    if (!given.isValid())
        return std::nullopt; // 2099年13月45日 is no day to show
    return DateTextsFor(given);
}

WeatherRecord FetchWeather(const ServiceUrls &urls, const QString &cityCode, WeatherRecord record,
                           const ServiceNotice &notice)
{
    QString page;
    if (FetchPage(urls.forecastBaseUrl + CityPagePath(CityPage::Forecast, cityCode), page, notice)) {
        // Once fetched, this page decides all four fields: one it lacks becomes empty, and the
        // older pages are not asked.
        record.temperature = CutKeyValue(page, kForecastTemperatureField);
        record.weather = CutKeyValue(page, kForecastWeatherField);
        record.iconCode = CutKeyValue(page, kForecastIconField);
        record.wind = CutKeyValue(page, kForecastWindField);
        return record;
    }
    // The two older pages are independent: either may fail while the other still fills its own
    // fields.
    if (FetchPage(urls.weatherBaseUrl + CityPagePath(CityPage::CityInfo, cityCode), page, notice)) {
        record.temperature =
            CutKeyValue(page, kCityInfoLowField) + u'~' + CutKeyValue(page, kCityInfoHighField);
        record.weather = CutKeyValue(page, kCityInfoWeatherField);
        const QString image = CutKeyValue(page, kCityInfoDayIconField); // d1.gif gives 1
        // The 5 counts the leading letter and ".gif": d1.gif has 6 characters and gives 1, d10.gif
        // gives 10. The result is not checked here; RunWeatherCycle clears a code that
        // IsSafeIconCode refuses.
        record.iconCode = image.size() > 5 ? image.mid(1, image.size() - 5) : QString();
    }
    if (FetchPage(urls.weatherBaseUrl + CityPagePath(CityPage::Conditions, cityCode), page, notice))
        record.wind =
            CutKeyValue(page, kConditionsWindDirectionField) + CutKeyValue(page, kConditionsWindForceField);
    return record;
}

std::optional<std::vector<DayForecast>> FetchComingDays(const ServiceUrls &urls, const QString &cityCode,
                                                        const ServiceNotice &notice)
{
    QString page;
    if (cityCode.isEmpty() ||
        !FetchPage(urls.forecastBaseUrl + CityPagePath(CityPage::ComingDays, cityCode), page, notice))
        return std::nullopt;
    std::vector<DayForecast> days = ReadComingDays(page);
    // An empty list becomes nullopt, so RunWeatherCycle does not assign it to the record.
    if (days.empty())
        return std::nullopt;
    return days;
}

bool IsShortText(QStringView text, qsizetype maxChars)
{
    return text.size() <= maxChars && IsPrintable(text);
}

std::vector<DayForecast> ReadComingDays(const QString &text)
{
    // No error check is needed: malformed JSON, a missing field or a value of another type each
    // turn into an empty array in Qt.
    return ReadComingDays(QJsonDocument::fromJson(text.toUtf8()).object().value(kComingDaysField).toArray());
}

std::vector<DayForecast> ReadComingDays(const QJsonArray &list)
{
    // A value must be a JSON string: a high given as the number 8 is left out, not converted.
    const auto shortText = [](const QJsonObject &entry, QLatin1StringView name) {
        const QJsonValue value = entry.value(name);
        return value.isString() && IsShortText(value.toString()) ? value.toString() : QString();
    };
    std::vector<DayForecast> days;
    for (qsizetype i = 0; i < std::min(list.size(), kMostComingDays); ++i) {
        const QJsonObject entry = list.at(i).toObject();
        const QDate date = QDate::fromString(shortText(entry, kDayDateField), Qt::ISODate);
        // Dates must strictly increase, though gaps are allowed. The 16th, 17th, 17th and 18th
        // keep only the first two, as the repeat ends the list. An entry that is no object has no
        // date and ends it too.
        if (!date.isValid() || (!days.empty() && date <= days.back().date))
            break;
        DayForecast day{date, shortText(entry, kDayWeatherField), shortText(entry, kDayIconField),
                        shortText(entry, kDayHighField), shortText(entry, kDayLowField)};
        if (!IsSafeIconCode(day.iconCode))
            day.iconCode.clear(); // it names a file: nothing else may pass
        days.push_back(day);
    }
    return days;
}

void FetchAirQuality(const ServiceUrls &urls, const QString &pinyin, QString &level, AirQualityDetail *detail,
                     const ServiceNotice &notice)
{
    // The pinyin names a city in a query: it goes in percent-encoded.
    const QString url = urls.airQualityBaseUrl + kAirQualityPath + u'?' + kAirQualityCityItem + u'=' +
                        QString::fromLatin1(QUrl::toPercentEncoding(pinyin));
    const QString marker = AirQualityHeading(pinyin);
    QString page;
    // A failed fetch or a page without a reading leaves level alone; RunWeatherCycle takes a level
    // still empty as the sign to try again.
    if (FetchPage(url, page, notice, marker))
        ReadAirQualityPage(page, level, detail);
}

namespace {

// The text of the first element of that class: what lies between its tag's end and the next tag.
std::optional<QStringView> ElementText(const QString &page, QLatin1StringView className)
{
    // The tag is left open after the class, so further attributes may follow, but the class must
    // be the attribute's whole value, in single quotes.
    const qsizetype element = page.indexOf(QStringLiteral("<div class='%1'").arg(className));
    const qsizetype open = element < 0 ? -1 : page.indexOf(u'>', element);
    const qsizetype close = open < 0 ? -1 : page.indexOf(u'<', open + 1);
    if (close < 0)
        return std::nullopt;
    // The view points into page, which must outlive it. Text that begins with a nested tag gives
    // an empty view.
    return QStringView(page).sliced(open + 1, close - open - 1);
}

} // namespace

QString PollutantNames(QStringView text)
{
    constexpr qsizetype kLongest = 40; // all six: "PM2.5、PM10、O3、NO2、SO2、CO"
    QString trimmed = text.trimmed().toString();
    if (trimmed.size() > kLongest)
        return {};
    // One unknown name refuses the whole text. Empty parts are kept by split, so a trailing 、 is
    // refused, as is a space beside an inner 、, because only the outer ends were trimmed.
    for (const QString &name : trimmed.split(u'、')) {
        static const QStringList kNames = {QStringLiteral("PM2.5"), QStringLiteral("PM10"),
                                           QStringLiteral("O3"),    QStringLiteral("NO2"),
                                           QStringLiteral("SO2"),   QStringLiteral("CO")};
        if (!kNames.contains(name))
            return {};
    }
    return trimmed;
}

bool ReadAirQualityPage(const QString &page, QString &level, AirQualityDetail *detail)
{
    const auto value = ElementText(page, kAqiValueClass);
    if (!value)
        return false;
    const int number = LeadingInteger(*value);
    level = AqiLevelText(number);
    if (detail) {
        // A missing pollutant element is no failure: the index and category are still given, with
        // the names empty.
        const auto pollutants = ElementText(page, kMainPollutantClass);
        *detail = {QString::number(number), AqiCategory(number),
                   pollutants ? PollutantNames(*pollutants) : QString()};
    }
    return true;
}

QString AqiCategory(int number)
{
    // The limits are inclusive and tested upwards, so each test relies on the ones before it: 150
    // is 轻度污染, 151 is 中度污染.
    if (number <= 50)
        return QStringLiteral("优");
    if (number <= 100)
        return QStringLiteral("良");
    if (number <= 150)
        return QStringLiteral("轻度污染");
    if (number <= 200)
        return QStringLiteral("中度污染");
    if (number <= 300)
        return QStringLiteral("重度污染");
    return QStringLiteral("严重污染");
}

QString AqiLevelText(int number)
{
    // Division by 50 rounded up, which puts each limit in the lower band: 100 gives 2 (良), 101
    // gives 3 (中), 200 gives 4 (中) and 201 gives 5 (差).
    const int k = number / 50 + (number % 50 > 0 ? 1 : 0);
    switch (k) {
    case 0:
    case 1:
        return QStringLiteral("优");
    case 2:
        return QStringLiteral("良");
    case 3:
    case 4:
        return QStringLiteral("中");
    default:
        return QStringLiteral("差");
    }
}
