#include "net/oldpages.h"

#include <gtest/gtest.h>

namespace {

// Each city page's path, read back as the page and the code it was made of.
TEST(OldPages, CityPagePathsReadBack)
{
    const struct
    {
        CityPage page;
        const char *path;
    } cases[] = {
        {CityPage::Forecast, "/data/101010100.html"},
        {CityPage::CityInfo, "/data/cityinfo/101010100.html"},
        {CityPage::Conditions, "/data/sk/101010100.html"},
        {CityPage::ComingDays, "/data/days/101010100.json"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(CityPagePath(c.page, u"101010100"), QLatin1StringView(c.path));
        const std::optional<CityPagePlace> read = ReadCityPagePath(QString::fromLatin1(c.path));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->page, c.page);
        EXPECT_EQ(read->code, u"101010100");
    }
}

// A path is read as the page whose prefix and suffix it has, the longest prefix first; what stands
// between them is the code, whatever it is (the gateway checks it). Other paths name no page.
TEST(OldPages, ReadsWhatStandsForTheCode)
{
    const struct
    {
        const char *path;
        std::optional<CityPage> page;
        const char *code;
    } cases[] = {
        {"/data/cityinfo/abc.html", CityPage::CityInfo, "abc"},
        {"/data/cityinfo.html", CityPage::Forecast, "cityinfo"},
        {"/data/sk/cityinfo/1.html", CityPage::Conditions, "cityinfo/1"},
        {"/data/days/1.html", CityPage::Forecast, "days/1"},
        {"/data/.html", CityPage::Forecast, ""},
        {"/data/days/.json", CityPage::ComingDays, ""},
        {"/data/1.json", std::nullopt, ""},
        {"/data/1.htm", std::nullopt, ""},
        {"/data/days/1.json/", std::nullopt, ""},
        {"/data1.html", std::nullopt, ""},
        {"data/1.html", std::nullopt, ""},
        {"/DATA/1.html", std::nullopt, ""},
        {"/data/days.json", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const std::optional<CityPagePlace> read = ReadCityPagePath(QString::fromLatin1(c.path));
        ASSERT_EQ(read.has_value(), c.page.has_value());
        if (read) {
            EXPECT_EQ(read->page, *c.page);
            EXPECT_EQ(read->code, QLatin1StringView(c.code));
        }
    }
}

TEST(OldPages, AirQualityHeadingNamesTheCityWithACapital)
{
    EXPECT_EQ(AirQualityPageName(QStringLiteral("beijing")), u"Beijing");
    EXPECT_EQ(AirQualityHeading(QStringLiteral("beijing")), u"Beijing Real-time Air Quality Index (AQI).");
    EXPECT_EQ(AirQualityHeading(QString()), u" Real-time Air Quality Index (AQI).");
}

} // namespace
