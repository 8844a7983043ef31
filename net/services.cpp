#include "services.h"

#include "calendar/datetexts.h"
#include "calendar/lunar.h"
#include "core/printable.h"
#include "core/textnumber.h"
#include "core/weathericon.h"
#include "fetch.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

std::optional<Location> LocateByIp(const ServiceUrls &urls)
{
    QString text;
    FetchUrlText(urls.ipLookupBaseUrl + QStringLiteral("/iplookup/iplookup.php?"), text);
    return ReadLocationAnswer(text);
}

std::optional<Location> ReadLocationAnswer(QString text)
{
    if (text.isEmpty())
        return std::nullopt;
    // Tabs and any double quotes of the answer separate the fields.
    text.replace(u'\t', u'"');
    text.remove(0, 1);
    for (int field = 0; field < 4; ++field) {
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

DateTexts TodayDateTexts(const ServiceUrls &urls, const QString &cityCode, bool online)
{
    QString date;
    if (online) {
        bool reachable = false;
        for (const QString &probe : urls.probeUrls)
            reachable = CanConnect(probe) || reachable; // every probe is asked
        if (reachable) {
            QString page;
            if (FetchUrlText(urls.forecastBaseUrl + QStringLiteral("/data/") + cityCode +
                                 QStringLiteral(".html"),
                             page))
                date = CutKeyValue(page, QStringLiteral("date_y"));
        }
    }
    DateTexts today = ReadServiceDate(date).value_or(DateTexts{});
    if (today.year.isEmpty())
        today = DateTextsFor(QDate::currentDate());
    GetLunarDate(today.year, today.month, today.day, today.lunarMonth, today.lunarDay);
    return today;
}

std::optional<DateTexts> ReadServiceDate(const QString &date)
{
    const qsizetype y = date.indexOf(u'年');
    const qsizetype m = y < 0 ? -1 : date.indexOf(u'月', y + 1);
    const qsizetype d = m < 0 ? -1 : date.indexOf(u'日', m + 1);
    if (d < 0 || y <= 0)
        return std::nullopt;
    const QDate given(LeadingInteger(date.left(y)), LeadingInteger(date.mid(y + 1, m - y - 1)),
                      LeadingInteger(date.mid(m + 1, d - m - 1)));
    if (!given.isValid())
        return std::nullopt; // 2099年13月45日 is no day to show
    return DateTextsFor(given);
}

bool FetchWeather(const ServiceUrls &urls, const QString &cityCode, WeatherRecord &record)
{
    QString page;
    if (FetchUrlText(urls.forecastBaseUrl + QStringLiteral("/data/") + cityCode + QStringLiteral(".html"),
                     page)) {
        record.temperature = CutKeyValue(page, QStringLiteral("temp1"));
        record.weather = CutKeyValue(page, QStringLiteral("weather1"));
        record.iconCode = CutKeyValue(page, QStringLiteral("img1"));
        record.wind = CutKeyValue(page, QStringLiteral("wind1"));
        return true;
    }
    if (FetchUrlText(urls.weatherBaseUrl + QStringLiteral("/data/cityinfo/") + cityCode +
                         QStringLiteral(".html"),
                     page)) {
        record.temperature =
            CutKeyValue(page, QStringLiteral("temp1")) + u'~' + CutKeyValue(page, QStringLiteral("temp2"));
        record.weather = CutKeyValue(page, QStringLiteral("weather"));
        const QString image = CutKeyValue(page, QStringLiteral("img1")); // d1.gif gives 1
        record.iconCode = image.size() > 5 ? image.mid(1, image.size() - 5) : QString();
    }
    if (FetchUrlText(urls.weatherBaseUrl + QStringLiteral("/data/sk/") + cityCode + QStringLiteral(".html"),
                     page))
        record.wind = CutKeyValue(page, QStringLiteral("WD")) + CutKeyValue(page, QStringLiteral("WS"));
    return true;
}

bool FetchComingDays(const ServiceUrls &urls, const QString &cityCode, std::vector<DayForecast> &days)
{
    QString page;
    if (!cityCode.isEmpty() && FetchUrlText(urls.forecastBaseUrl + QStringLiteral("/data/days/") + cityCode +
                                                QStringLiteral(".json"),
                                            page)) {
        std::vector<DayForecast> read = ReadComingDays(page);
        if (!read.empty())
            days = std::move(read);
    }
    return true;
}

bool IsShortText(QStringView text, qsizetype maxChars)
{
    return text.size() <= maxChars && IsPrintable(text);
}

std::vector<DayForecast> ReadComingDays(const QString &text)
{
    return ReadComingDays(
        QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("days")).toArray());
}

std::vector<DayForecast> ReadComingDays(const QJsonArray &list)
{
    const auto shortText = [](const QJsonObject &entry, const char *name) {
        const QJsonValue value = entry.value(QLatin1StringView(name));
        return value.isString() && IsShortText(value.toString()) ? value.toString() : QString();
    };
    std::vector<DayForecast> days;
    for (qsizetype i = 0; i < std::min(list.size(), kMostComingDays); ++i) {
        const QJsonObject entry = list.at(i).toObject();
        const QDate date = QDate::fromString(shortText(entry, "date"), Qt::ISODate);
        if (!date.isValid() || (!days.empty() && date <= days.back().date))
            break;
        DayForecast day{date, shortText(entry, "weather"), shortText(entry, "img"), shortText(entry, "high"),
                        shortText(entry, "low")};
        if (!IsSafeIconCode(day.iconCode))
            day.iconCode.clear(); // it names a file: nothing else may pass
        days.push_back(day);
    }
    return days;
}

bool FetchAirQuality(const ServiceUrls &urls, const QString &pinyin, QString &level, AirQualityDetail *detail)
{
    // The pinyin names a city in a query: it goes in percent-encoded.
    const QString url = urls.airQualityBaseUrl + QStringLiteral("/?city=") +
                        QString::fromLatin1(QUrl::toPercentEncoding(pinyin));
    const QString marker =
        pinyin.left(1).toUpper() + pinyin.mid(1) + QStringLiteral(" Real-time Air Quality Index (AQI).");
    QString page;
    if (FetchUrlText(url, page, marker))
        ReadAirQualityPage(page, level, detail);
    return true;
}

namespace {

// The text of the first element of that class: what lies between its tag's end and the next tag.
std::optional<QStringView> ElementText(const QString &page, QStringView className)
{
    const qsizetype element = page.indexOf(QStringLiteral("<div class='%1'").arg(className));
    const qsizetype open = element < 0 ? -1 : page.indexOf(u'>', element);
    const qsizetype close = open < 0 ? -1 : page.indexOf(u'<', open + 1);
    if (close < 0)
        return std::nullopt;
    return QStringView(page).sliced(open + 1, close - open - 1);
}

} // namespace

QString PollutantNames(QStringView text)
{
    constexpr qsizetype kLongest = 40; // all six: "PM2.5、PM10、O3、NO2、SO2、CO"
    QString trimmed = text.trimmed().toString();
    if (trimmed.size() > kLongest)
        return {};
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
    const auto value = ElementText(page, u"aqivalue");
    if (!value)
        return false;
    const int number = LeadingInteger(*value);
    level = AqiLevelText(number);
    if (detail) {
        const auto pollutants = ElementText(page, u"mainpollutant");
        *detail = {QString::number(number), AqiCategory(number),
                   pollutants ? PollutantNames(*pollutants) : QString()};
    }
    return true;
}

QString AqiCategory(int number)
{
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
