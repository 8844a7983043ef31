/*
 * Turns raw weather readings into Chinese terms: a phenomenon code with its name, a wind force and
 * direction, and an air-quality index with its main pollutants. The functions are pure and share
 * nothing but constant tables, so they can be called in any order. The weather, wind and pollutant
 * paths are independent of each other. On the pollutant path each concentration goes through
 * IndividualIndex against its own breakpoints, ChineseAqiReading keeps the largest result, and
 * ChineseAqi passes on the bare number.
 */
#include "weathermaps.h"

#include <array>
#include <cmath>
#include <iterator>
#include <utility>

namespace {

// Breakpoints of one pollutant for the index values 0, 50, 100, 150, 200, 300, 400, 500.
using Breakpoints = std::array<double, 8>;
// Pairs by position with the breakpoint arrays: the concentration at position i of a table has the
// index at position i here. A shorter table uses only the front part.
constexpr std::array<int, 8> kIndexAt = {0, 50, 100, 150, 200, 300, 400, 500};

constexpr Breakpoints kPm25 = {0, 35, 75, 115, 150, 250, 350, 500};            // 24 h
constexpr Breakpoints kPm10 = {0, 50, 150, 250, 350, 420, 500, 600};           // 24 h
constexpr Breakpoints kSo2Daily = {0, 50, 150, 475, 800, 1600, 2100, 2620};    // 24 h
constexpr Breakpoints kNo2Hourly = {0, 100, 200, 700, 1200, 2340, 3090, 3840}; // 1 h
constexpr Breakpoints kCoHourly = {0, 5, 10, 35, 60, 90, 120, 150};            // 1 h, mg/m³
constexpr Breakpoints kO3Hourly = {0, 160, 200, 300, 400, 800, 1000, 1200};    // 1 h
// SO2 has 1-hour limits only up to index 200 (800 μg/m³); above that the 24-hour ones apply.
constexpr std::array<double, 5> kSo2Hourly = {0, 150, 500, 650, 800};

// Finds the first segment whose upper limit is not exceeded and interpolates linearly inside it.
// PM2.5 at 80 lies between 75 and 115, a share of 0.125, so the index is 100 + 0.125 * 50 =
// 106.25, rounded up to 107.
template <std::size_t N> int IndividualIndex(double concentration, const std::array<double, N> &limits)
{
    // Written as a negation so that a NaN ends here too, along with zero and negative values.
    if (!(concentration > 0))
        return 0;
    for (std::size_t i = 1; i < N; ++i) {
        if (concentration <= limits[i]) {
            const double share = (concentration - limits[i - 1]) / (limits[i] - limits[i - 1]);
            // The tiny subtraction keeps floating-point noise just above a whole number from being
            // rounded up to the next one.
            return int(std::ceil(kIndexAt[i - 1] + share * (kIndexAt[i] - kIndexAt[i - 1]) - 1e-9));
        }
    }
    return 500; // beyond the table
}

} // namespace

std::optional<ChineseWeather> WeatherForWmoCode(int wmoCode)
{
    static const std::pair<int, ChineseWeather> kTable[] = {
        {0, {0, QStringLiteral("晴")}},
        {1, {0, QStringLiteral("晴")}},
        {2, {1, QStringLiteral("多云")}},
        {3, {2, QStringLiteral("阴")}},
        {45, {18, QStringLiteral("雾")}},
        {48, {18, QStringLiteral("雾")}},
        {51, {7, QStringLiteral("小雨")}},
        {53, {7, QStringLiteral("小雨")}},
        {55, {7, QStringLiteral("小雨")}},
        {56, {19, QStringLiteral("冻雨")}},
        {57, {19, QStringLiteral("冻雨")}},
        {61, {7, QStringLiteral("小雨")}},
        {63, {8, QStringLiteral("中雨")}},
        {65, {9, QStringLiteral("大雨")}},
        {66, {19, QStringLiteral("冻雨")}},
        {67, {19, QStringLiteral("冻雨")}},
        {71, {14, QStringLiteral("小雪")}},
        {73, {15, QStringLiteral("中雪")}},
        {75, {16, QStringLiteral("大雪")}},
        {77, {14, QStringLiteral("小雪")}},
        {80, {3, QStringLiteral("阵雨")}},
        {81, {3, QStringLiteral("阵雨")}},
        {82, {3, QStringLiteral("阵雨")}},
        {85, {13, QStringLiteral("阵雪")}},
        {86, {13, QStringLiteral("阵雪")}},
        {95, {4, QStringLiteral("雷阵雨")}},
        // A heavy thunderstorm without hail: models without hail forecasts give 97 where they would 99.
        {97, {4, QStringLiteral("雷阵雨")}},
        {96, {5, QStringLiteral("雷阵雨伴有冰雹")}},
        {99, {5, QStringLiteral("雷阵雨伴有冰雹")}},
    };
    // A linear scan, so the rows need no particular order, but each code should appear once
    // because the first match wins.
    for (const auto &[wmo, weather] : kTable) {
        if (wmo == wmoCode)
            return weather;
    }
    return std::nullopt;
}

int WindForce(double metresPerSecond)
{
    // Upper ends of the forces 0 ... 16, in m/s; 17 has none.
    static constexpr double kUpTo[] = {0.2,  1.5,  3.3,  5.4,  7.9,  10.7, 13.8, 17.1, 20.7,
                                       24.4, 28.4, 32.6, 36.9, 41.4, 46.1, 50.9, 56.0};
    // The table has 17 upper ends, so a speed above the last one leaves the loop below with force
    // 17.
    constexpr int kStrongest = int(std::size(kUpTo));
    if (!(metresPerSecond > 0))
        return 0;
    // The bands are given to a tenth: a speed belongs to the band its value rounded to 0.1 falls in.
    const double speed = std::round(std::min(metresPerSecond, 1000.0) * 10) / 10;
    // A speed equal to an upper end stays in that band: 3.34 m/s rounds to 3.3 and is force 2,
    // while 3.36 rounds to 3.4 and is force 3.
    int force = 0;
    while (force < kStrongest && speed > kUpTo[force])
        ++force;
    return force;
}

QString WindDirectionName(double degrees)
{
    static const QString kNames[] = {
        QStringLiteral("北风"), QStringLiteral("东北风"), QStringLiteral("东风"), QStringLiteral("东南风"),
        QStringLiteral("南风"), QStringLiteral("西南风"), QStringLiteral("西风"), QStringLiteral("西北风")};
    // NaN or infinity cannot be turned into an array index, so it gets the first name.
    if (!std::isfinite(degrees))
        return kNames[0];
    // The inner fmod keeps the sign of its argument; adding 360 and reducing again brings negative
    // angles into range, so -10 becomes 350.
    const double normal = std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0);
    // Each name covers 45° centred on its direction, hence the shift by half a sector. 350 gives
    // 372.5 / 45, floored to 8, which the remainder wraps round to north.
    return kNames[int(std::floor((normal + 22.5) / 45.0)) % 8];
}

QString WindText(double directionDegrees, double metresPerSecond)
{
    const int force = WindForce(metresPerSecond);
    // The direction is dropped for light winds, whatever it is. At 315° and 6.0 m/s the force is 4
    // and the text is 西北风4级.
    if (force <= 2)
        return QStringLiteral("微风");
    return WindDirectionName(directionDegrees) + QString::number(force) + QStringLiteral("级");
}

std::optional<AqiReading> ChineseAqiReading(const Pollutants &p)
{
    std::optional<AqiReading> reading;
    // A larger index starts a new reading with an empty list, and the second test then adds the
    // pollutant's name to it; an equal index only adds the name. PM2.5 at 75 and PM10 at 150 both
    // give 100, so both are listed, until O3 at 201 gives 101 and replaces them.
    const auto consider = [&reading](const char *name, const std::optional<double> &value, auto index) {
        if (!value || !std::isfinite(*value))
            return;
        const int individual = index(*value);
        if (!reading || individual > reading->index)
            reading = AqiReading{individual, {}};
        if (individual == reading->index)
            reading->mainPollutants << QString::fromLatin1(name);
    };
    // The order of these calls is the order of the names in a tie.
    consider("PM2.5", p.pm25, [](double c) { return IndividualIndex(c, kPm25); });
    consider("PM10", p.pm10, [](double c) { return IndividualIndex(c, kPm10); });
    consider("O3", p.ozone, [](double c) { return IndividualIndex(c, kO3Hourly); });
    consider("NO2", p.nitrogenDioxide, [](double c) { return IndividualIndex(c, kNo2Hourly); });
    consider("SO2", p.sulphurDioxide, [](double c) {
        // Both SO2 tables reach index 200 at 800, so the switch makes no jump: 1200 is halfway
        // from 800 to 1600 in the daily table and gives 250.
        return c <= kSo2Hourly.back() ? IndividualIndex(c, kSo2Hourly) : IndividualIndex(c, kSo2Daily);
    });
    // The CO limits are in mg/m³ and the reading in μg/m³, hence the division.
    consider("CO", p.carbonMonoxide, [](double c) { return IndividualIndex(c / 1000.0, kCoHourly); });
    // Only the names are cleared; the index itself is still returned.
    if (reading && reading->index <= 50)
        reading->mainPollutants.clear();
    return reading;
}

std::optional<int> ChineseAqi(const Pollutants &p)
{
    const auto reading = ChineseAqiReading(p);
    return reading ? std::optional(reading->index) : std::nullopt;
}
