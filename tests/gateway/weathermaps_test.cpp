#include "gateway/weathermaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(WeatherForWmoCode, Table)
{
    const struct
    {
        int wmo;
        int code;
        const char *name;
    } cases[] = {
        {0, 0, "晴"},
        {1, 0, "晴"},
        {2, 1, "多云"},
        {3, 2, "阴"},
        {45, 18, "雾"},
        {48, 18, "雾"},
        {51, 7, "小雨"},
        {53, 7, "小雨"},
        {55, 7, "小雨"},
        {56, 19, "冻雨"},
        {57, 19, "冻雨"},
        {61, 7, "小雨"},
        {63, 8, "中雨"},
        {65, 9, "大雨"},
        {66, 19, "冻雨"},
        {67, 19, "冻雨"},
        {71, 14, "小雪"},
        {73, 15, "中雪"},
        {75, 16, "大雪"},
        {77, 14, "小雪"},
        {80, 3, "阵雨"},
        {81, 3, "阵雨"},
        {82, 3, "阵雨"},
        {85, 13, "阵雪"},
        {86, 13, "阵雪"},
        {95, 4, "雷阵雨"},
        {96, 5, "雷阵雨伴有冰雹"},
        {97, 4, "雷阵雨"}, // heavy, without hail: what models without hail forecasts give
        {99, 5, "雷阵雨伴有冰雹"},
    };
    for (const auto &c : cases) {
        const auto weather = WeatherForWmoCode(c.wmo);
        ASSERT_TRUE(weather) << c.wmo;
        EXPECT_EQ(*weather, (ChineseWeather{c.code, QString::fromUtf8(c.name)})) << c.wmo;
    }
    // Every code Open-Meteo documents has its phenomenon, so the weather line never shows only the
    // temperatures.
    for (const int documented : {0,  1,  2,  3,  45, 48, 51, 53, 55, 56, 57, 61, 63, 65, 66,
                                 67, 71, 73, 75, 77, 80, 81, 82, 85, 86, 95, 96, 97, 99})
        EXPECT_TRUE(WeatherForWmoCode(documented)) << documented;
    for (const int unknown : {-1, 4, 50, 98, 100, 1000})
        EXPECT_FALSE(WeatherForWmoCode(unknown)) << unknown;
}

TEST(WindForce, BandsOfGbT28591)
{
    const struct
    {
        double speed;
        int force;
    } cases[] = {
        {0, 0},
        {0.2, 0},
        {0.24, 0},
        {0.3, 1},
        {1.5, 1},
        {1.6, 2},
        {3.3, 2},
        {3.4, 3},
        {5.4, 3},
        {5.5, 4},
        {7.9, 4},
        {8.0, 5},
        {10.7, 5},
        {10.8, 6},
        {13.8, 6},
        {13.9, 7},
        {17.1, 7},
        {17.2, 8},
        {20.7, 8},
        {20.8, 9},
        {24.4, 9},
        {24.5, 10},
        {28.4, 10},
        {28.5, 11},
        {32.6, 11},
        {32.7, 12},
        {36.9, 12},
        {36.94, 12},
        {36.95, 13},
        {37.0, 13},
        {40, 13},
        {41.4, 13},
        {41.5, 14},
        {46.1, 14},
        {46.2, 15},
        {50.9, 15},
        {51.0, 16},
        {56.0, 16},
        {56.1, 17},
        {58, 17},
        {90, 17},
        {1e300, 17},
        {std::numeric_limits<double>::infinity(), 17},
        {-3, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WindForce(c.speed), c.force) << c.speed << " m/s";
}

TEST(WindDirectionName, EightDirectionsTheWindComesFrom)
{
    const struct
    {
        double degrees;
        const char *name;
    } cases[] = {
        {0, "北风"},       {22.4, "北风"},  {22.5, "东北风"}, {45, "东北风"}, {90, "东风"},
        {135, "东南风"},   {180, "南风"},   {225, "西南风"},  {270, "西风"},  {315, "西北风"},
        {337.4, "西北风"}, {337.5, "北风"}, {360, "北风"},    {-90, "西风"},  {720 + 90, "东风"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WindDirectionName(c.degrees), QString::fromUtf8(c.name)) << c.degrees;
}

TEST(WindText, LightWindIsWeiFeng)
{
    EXPECT_EQ(WindText(315, 3.3), u"微风");
    EXPECT_EQ(WindText(315, 3.4), u"西北风3级");
    EXPECT_EQ(WindText(90, 18), u"东风8级");
    EXPECT_EQ(WindText(135, 40), u"东南风13级"); // a typhoon's landfall
    EXPECT_EQ(WindText(135, 58), u"东南风17级");
}

TEST(ChineseAqi, IndividualIndexesAndTheLargest)
{
    const struct
    {
        const char *name;
        Pollutants pollutants;
        std::optional<int> aqi;
    } cases[] = {
        {"nothing read", {}, std::nullopt},
        {"PM2.5 75 is the limit of 100", {.pm25 = 75}, 100},
        {"PM2.5 35 is 50", {.pm25 = 35}, 50},
        {"PM2.5 76 rounds up", {.pm25 = 76}, 102},
        {"PM2.5 0", {.pm25 = 0}, 0},
        {"PM2.5 beyond the table", {.pm25 = 900}, 500},
        {"PM10 150 is 100", {.pm10 = 150}, 100},
        {"O3 1 h 200 is 100", {.ozone = 200}, 100},
        {"NO2 1 h 200 is 100", {.nitrogenDioxide = 200}, 100},
        {"SO2 1 h 500 is 100", {.sulphurDioxide = 500}, 100},
        {"SO2 above 800 takes the 24 h limits", {.sulphurDioxide = 1600}, 300},
        {"CO 10 mg/m3 (10000 ug/m3) is 100", {.carbonMonoxide = 10'000}, 100},
        {"the largest wins", {.pm25 = 35, .pm10 = 150, .ozone = 100}, 100},
        {"a missing reading does not count", {.pm25 = std::nullopt, .pm10 = 50}, 50},
        {"not a number does not count", {.pm25 = std::nan(""), .pm10 = 50}, 50},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChineseAqi(c.pollutants), c.aqi) << c.name;
}

TEST(ChineseAqi, MainPollutants)
{
    const struct
    {
        const char *name;
        Pollutants pollutants;
        std::optional<AqiReading> reading;
    } cases[] = {
        {"nothing read", {}, std::nullopt},
        {"PM2.5 leads", {.pm25 = 76, .pm10 = 50, .ozone = 100}, AqiReading{102, {"PM2.5"}}},
        {"ozone leads", {.pm25 = 20, .pm10 = 40, .ozone = 250}, AqiReading{125, {"O3"}}},
        {"a tie names both", {.pm25 = 75, .pm10 = 150}, AqiReading{100, {"PM2.5", "PM10"}}},
        {"50 or less has none", {.pm25 = 35, .pm10 = 20}, AqiReading{50, {}}},
        {"the gases", {.nitrogenDioxide = 700, .carbonMonoxide = 1000}, AqiReading{150, {"NO2"}}},
        {"SO2 and CO", {.sulphurDioxide = 2620, .carbonMonoxide = 200'000}, AqiReading{500, {"SO2", "CO"}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChineseAqiReading(c.pollutants), c.reading) << c.name;
}

} // namespace
