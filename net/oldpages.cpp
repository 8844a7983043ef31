/*
 * Turns a city's page and code into a path, and a path back into the two, through one shared table
 * of prefixes and suffixes; a page kind without a row there gets an empty path and is never
 * recognised.
 */
#include "oldpages.h"

namespace {

struct CityPagePathForm
{
    CityPage page;
    QLatin1StringView prefix;
    QLatin1StringView suffix;
};

// The forecast page's prefix begins the others': it is tried last.
constexpr CityPagePathForm kCityPagePaths[] = {
    {CityPage::CityInfo, QLatin1StringView("/data/cityinfo/"), QLatin1StringView(".html")},
    {CityPage::Conditions, QLatin1StringView("/data/sk/"), QLatin1StringView(".html")},
    {CityPage::ComingDays, QLatin1StringView("/data/days/"), QLatin1StringView(".json")},
    {CityPage::Forecast, QLatin1StringView("/data/"), QLatin1StringView(".html")},
};

} // namespace

QString CityPagePath(CityPage page, QStringView code)
{
    for (const CityPagePathForm &form : kCityPagePaths) {
        if (form.page == page) {
            QString path = form.prefix;
            return path.append(code).append(form.suffix);
        }
    }
    return {};
}

std::optional<CityPagePlace> ReadCityPagePath(QStringView path)
{
    for (const CityPagePathForm &form : kCityPagePaths) {
        // The length test keeps sliced and chopped within range. /data/sk/101.html stops at the
        // Conditions row with the code 101; the Forecast row fits it too and would give sk/101.
        if (path.size() >= form.prefix.size() + form.suffix.size() && path.startsWith(form.prefix) &&
            path.endsWith(form.suffix))
            return CityPagePlace{form.page,
                                 path.sliced(form.prefix.size()).chopped(form.suffix.size()).toString()};
    }
    return std::nullopt;
}

QString AirQualityPageName(const QString &pinyin)
{
    return pinyin.left(1).toUpper() + pinyin.mid(1);
}

QString AirQualityHeading(const QString &pinyin)
{
    return AirQualityPageName(pinyin) + QStringLiteral(" Real-time Air Quality Index (AQI).");
}
