#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The pages of the old weather services: where each one is and the names of what it holds. The
// built-in gateway writes them and a weather cycle reads them (from the gateway, or from a user's own
// service that still speaks them); both take the names from here.

// The location page: one line of tab-separated fields, the province in the field of this index
// (from 0) and the city in the next.
inline constexpr QLatin1StringView kLocationPath{"/iplookup/iplookup.php"};
inline constexpr int kLocationProvinceField = 4;

// The pages of a city, each at its path's prefix, the city's code, then its suffix.
enum class CityPage {
    Forecast,   // /data/CODE.html: today's forecast
    CityInfo,   // /data/cityinfo/CODE.html: today's temperatures and weather
    Conditions, // /data/sk/CODE.html: the current conditions
    ComingDays, // /data/days/CODE.json: the days from today on (the built-in gateway's only)
};

// The path of a city's page.
QString CityPagePath(CityPage page, QStringView code);

// The city page a path names, and what stands in it for the code (not checked: any text between the
// prefix and the suffix); nothing when the path names none.
struct CityPagePlace
{
    CityPage page = CityPage::Forecast;
    QString code;
};
std::optional<CityPagePlace> ReadCityPagePath(QStringView path);

// The .html pages of a city are JSON, their fields in an object under this name.
inline constexpr QLatin1StringView kWeatherInfoField{"weatherinfo"};
// The fields every city page starts with: the place's name and its code.
inline constexpr QLatin1StringView kCityNameField{"city"};
inline constexpr QLatin1StringView kCityCodeField{"cityid"};

// The forecast page.
inline constexpr QLatin1StringView kForecastDateField{"date_y"};       // 2013年5月22日
inline constexpr QLatin1StringView kForecastTemperatureField{"temp1"}; // the high and the low: 8℃~2℃
inline constexpr QLatin1StringView kForecastWeatherField{"weather1"};
inline constexpr QLatin1StringView kForecastIconField{"img1"}; // the icon's number: 1
inline constexpr QLatin1StringView kForecastWindField{"wind1"};

// The city-info page.
inline constexpr QLatin1StringView kCityInfoLowField{"temp1"};
inline constexpr QLatin1StringView kCityInfoHighField{"temp2"};
inline constexpr QLatin1StringView kCityInfoWeatherField{"weather"};
inline constexpr QLatin1StringView kCityInfoDayIconField{"img1"};   // the icon's file by day: d1.gif
inline constexpr QLatin1StringView kCityInfoNightIconField{"img2"}; // and by night: n1.gif

// The current-conditions page.
inline constexpr QLatin1StringView kConditionsTemperatureField{
    "temp"}; // a number of degrees, without its unit
inline constexpr QLatin1StringView kConditionsWindDirectionField{"WD"};
inline constexpr QLatin1StringView kConditionsWindForceField{"WS"};

// The coming-days page: its list of days, each with these fields.
inline constexpr QLatin1StringView kComingDaysField{"days"};
inline constexpr QLatin1StringView kDayDateField{"date"}; // ISO 8601: 2026-12-16
inline constexpr QLatin1StringView kDayWeatherField{"weather"};
inline constexpr QLatin1StringView kDayIconField{"img"};
inline constexpr QLatin1StringView kDayHighField{"high"};
inline constexpr QLatin1StringView kDayLowField{"low"};

// The air-quality page of a city named in pinyin: "/?city=PINYIN". It is HTML; a reader looks for
// its heading, then the text of the elements <div class='...'> of these classes.
inline constexpr QLatin1StringView kAirQualityPath{"/"};
inline constexpr QLatin1StringView kAirQualityCityItem{"city"};
inline constexpr QLatin1StringView kAqiValueClass{"aqivalue"};
inline constexpr QLatin1StringView kMainPollutantClass{"mainpollutant"};

// The city's name as the air-quality page writes it: the pinyin with a capital (Beijing).
QString AirQualityPageName(const QString &pinyin);
// The page's heading, after the name: "Beijing Real-time Air Quality Index (AQI)."
QString AirQualityHeading(const QString &pinyin);
