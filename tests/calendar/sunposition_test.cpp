#include "calendar/solarterms.h"
#include "calendar/sunposition.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace {

constexpr std::int64_t kTermTable[][24] = {
#include "calendar/solartermtable.inc"
};
constexpr int kFirstTableYear = 1900;
constexpr int kLastTableYear = 2101;
static_assert(std::size(kTermTable) == kLastTableYear - kFirstTableYear + 1);

constexpr double kBeijingOffset = 8 * 3600.0;

// Seconds since 1970 of a UTC (or, less the offset, Beijing) date and time.
double UnixSeconds(int y, unsigned m, unsigned d, int hour = 0, int minute = 0, double second = 0.0)
{
    const std::chrono::sys_days days{std::chrono::year(y) / std::chrono::month(m) / std::chrono::day(d)};
    return days.time_since_epoch().count() * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
}

std::chrono::year_month_day BeijingDate(double unixSeconds)
{
    const auto days = static_cast<int>(std::floor((unixSeconds + kBeijingOffset) / 86400.0));
    return std::chrono::year_month_day(std::chrono::sys_days(std::chrono::days(days)));
}

TEST(DeltaT, KnownValues)
{
    const struct
    {
        const char *when;
        double unixSeconds;
        double expected;
        double tolerance;
    } cases[] = {
        // Observed ΔT at the start of the year (the Astronomical Almanac's table, as PyEphem has it):
        // Espenak and Meeus's polynomials follow it to a few tenths of a second.
        {"1900", UnixSeconds(1900, 1, 1), -2.72, 0.3},
        {"1910", UnixSeconds(1910, 1, 1), 10.46, 0.3},
        {"1920", UnixSeconds(1920, 1, 1), 21.16, 0.3},
        {"1930", UnixSeconds(1930, 1, 1), 24.02, 0.3},
        {"1940", UnixSeconds(1940, 1, 1), 24.33, 0.3},
        {"1950", UnixSeconds(1950, 1, 1), 29.15, 0.3},
        {"1960", UnixSeconds(1960, 1, 1), 33.15, 0.3},
        {"1970", UnixSeconds(1970, 1, 1), 40.18, 0.3},
        // From 1972, TT − UTC = 32.184 s + TAI − UTC, which changes only at leap seconds.
        {"1972-01-01", UnixSeconds(1972, 1, 1), 42.184, 1e-9},
        {"1972-06-30 23:59:59", UnixSeconds(1972, 6, 30, 23, 59, 59), 42.184, 1e-9},
        {"1972-07-01", UnixSeconds(1972, 7, 1), 43.184, 1e-9},
        {"1999-01-01", UnixSeconds(1999, 1, 1), 64.184, 1e-9},
        {"2016-12-31 23:59:59", UnixSeconds(2016, 12, 31, 23, 59, 59), 68.184, 1e-9},
        {"2017-01-01", UnixSeconds(2017, 1, 1), 69.184, 1e-9},
        {"2021-12-21", UnixSeconds(2021, 12, 21), 69.184, 1e-9},
        {"2026-12-31 23:59:59", UnixSeconds(2026, 12, 31, 23, 59, 59), 69.184, 1e-9},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(DeltaT(c.unixSeconds), c.expected, c.tolerance) << c.when;
}

TEST(DeltaT, NoJumpWherePiecesMeet)
{
    const struct
    {
        int year;
        double tolerance;
    } joins[] = {
        // Where the published polynomials meet: fitted piece by piece, they miss by up to 0.09 s (1900).
        {1900, 0.1},
        {1920, 0.1},
        {1941, 0.1},
        {1961, 0.1},
        {2050, 0.1},
        // The last polynomial value before 1972 against 42.184 s, and the forecast after the leap seconds.
        {1972, 0.1},
        {kLastObservedYear + 1, 1e-3},
    };
    for (const auto &join : joins) {
        const double at = UnixSeconds(join.year, 1, 1);
        EXPECT_NEAR(DeltaT(at), DeltaT(at - 1.0), join.tolerance) << join.year;
    }
}

TEST(SunApparentLongitude, PublishedAndPyEphemValues)
{
    const struct
    {
        const char *when; // TT
        double julianDateTT;
        double degrees;
        double toleranceArcseconds;
    } cases[] = {
        // The Astronomical Almanac's value that Meeus quotes in example 25.b: 199°54'21.56".
        {"1992-10-13 00:00", 2448908.5, 199.0 + 54.0 / 60.0 + 21.56 / 3600.0, 0.1},
        // PyEphem 4.1.4 (truncated VSOP87, good to about 0.5"): apparent g_ra and g_dec of date
        // converted to the ecliptic of date.
        {"1900-01-01 00:00", 2415020.5, 280.15339623, 1.0},
        {"1930-04-15 00:00", 2426081.5, 24.29596114, 1.0},
        {"1950-01-01 00:00", 2433282.5, 280.00456173, 1.0},
        {"1975-07-20 00:00", 2442613.5, 116.68485685, 1.0},
        {"2000-01-01 12:00", 2451545.0, 280.36826756, 1.0},
        {"2025-10-01 00:00", 2460949.5, 188.07844062, 1.0},
        {"2050-01-01 00:00", 2469807.5, 280.74769368, 1.0},
        {"2100-01-02 00:00", 2488070.5, 281.62244561, 1.0},
    };
    for (const auto &c : cases) {
        const double difference = std::remainder(SunApparentLongitude(c.julianDateTT) - c.degrees, 360.0);
        EXPECT_LT(std::abs(difference) * 3600.0, c.toleranceArcseconds) << c.when;
    }
}

TEST(SolarTermLongitude, TermsInCalendarOrder)
{
    const struct
    {
        int index;
        double degrees;
    } cases[] = {{0, 285}, {1, 300}, {2, 315},  {4, 345},  {5, 0},
                 {6, 15},  {11, 90}, {17, 180}, {22, 255}, {23, 270}};
    for (const auto &c : cases)
        EXPECT_EQ(SolarTermLongitude(c.index), c.degrees) << c.index;
}

TEST(SolarTermUnixSeconds, SunIsAtTheTermsLongitude)
{
    for (const int year : {1900, 1951, 1979, 2000, 2026, 2101}) {
        for (int index = 0; index < kTermsPerYear; ++index) {
            const double instant = SolarTermUnixSeconds(year, index);
            const double past = std::remainder(
                SunApparentLongitude(JulianDateTT(instant)) - SolarTermLongitude(index), 360.0);
            // 1e-7° is 9 ms of the Sun's motion.
            EXPECT_LT(std::abs(past), 1e-7) << year << " #" << index;
        }
    }
}

TEST(SolarTermUnixSeconds, InstantsNearBeijingMidnight)
{
    const struct
    {
        int year, index;
        // Beijing time of the published or independently computed instant.
        int y;
        unsigned m, d;
        int hour, minute;
        double second, tolerance;
    } cases[] = {
        // 冬至 2021 a minute before midnight.
        {2021, 23, 2021, 12, 21, 23, 59, 18.0, 3.0},
        // 冬至 1951 1.3 s after midnight: the 23rd, where PyEphem, 4 s off, says the 22nd.
        {1951, 23, 1951, 12, 23, 0, 0, 1.3, 1.0},
        // 大寒 1979 some 5 s before midnight, still the 20th.
        {1979, 1, 1979, 1, 20, 23, 59, 55.0, 2.0},
        // 冬至 2026 at 20:50 UTC on the 21st, the 22nd in Beijing.
        {2026, 23, 2026, 12, 22, 4, 50, 0.0, 60.0},
    };
    for (const auto &c : cases) {
        const double instant = SolarTermUnixSeconds(c.year, c.index);
        const double expected = UnixSeconds(c.y, c.m, c.d, c.hour, c.minute, c.second) - kBeijingOffset;
        EXPECT_NEAR(instant, expected, c.tolerance) << c.year << " #" << c.index;
        EXPECT_EQ(BeijingDate(instant),
                  std::chrono::year(c.y) / std::chrono::month(c.m) / std::chrono::day(c.d))
            << c.year << " #" << c.index;
    }
}

TEST(SolarTermTable, MatchesTheComputation)
{
    for (int year = kFirstTableYear; year <= kLastTableYear; ++year) {
        for (int index = 0; index < kTermsPerYear; ++index) {
            // Rounded to the millisecond; another millisecond leaves room for another compiler's last bits.
            EXPECT_NEAR(SolarTermUnixSeconds(year, index) * 1000, kTermTable[year - kFirstTableYear][index],
                        1.5)
                << year << " #" << index;
        }
    }
}

// A term's minute is the exact instant rounded once to the nearest minute, its second the instant
// rounded to the nearest second, and its date the day of the exact instant in Beijing.
TEST(SolarTermTable, MinutesSecondsAndDatesFromTheExactInstant)
{
    int nearHalfMinute = 0;
    int roundedUpFromSecond29 = 0;
    for (int year = kFirstTableYear; year < kLastTableYear; ++year) {
        for (int index = 0; index < kTermsPerYear; ++index) {
            const double exact = SolarTermUnixSeconds(year, index);
            const auto term = SolarTermOf(year, index);
            ASSERT_TRUE(term);
            EXPECT_NEAR(double(term->instant), exact, 0.5011) << year << " #" << index;
            const double minutes = exact / 60;
            // Within a few milliseconds of half a minute the two computations may round apart.
            if (std::abs(minutes - std::floor(minutes) - 0.5) < 1e-4) {
                ++nearHalfMinute;
                continue;
            }
            EXPECT_EQ(term->minute, std::llround(minutes) * 60) << year << " #" << index;
            // The fault this guards against: rounding the second first, then the minute.
            const std::int64_t second = std::llround(exact);
            roundedUpFromSecond29 += (second % 60 + 60) % 60 == 30 && term->minute < second;
            const auto date = BeijingDate(exact);
            EXPECT_EQ(term->date, QDate(int(date.year()), unsigned(date.month()), unsigned(date.day())))
                << year << " #" << index;
        }
    }
    EXPECT_LE(nearHalfMinute, 2);
    EXPECT_GT(roundedUpFromSecond29, 0)
        << "the range has terms at hh:mm:29.5 to :30, where rounding twice errs";
}

TEST(SolarTermTable, TermsFollowEachOtherWithinTheirYear)
{
    for (int year = kFirstTableYear; year <= kLastTableYear; ++year) {
        const std::int64_t *row = kTermTable[year - kFirstTableYear];
        EXPECT_GT(double(row[0]) / 1000, UnixSeconds(year, 1, 1)) << year;
        EXPECT_LT(double(row[kTermsPerYear - 1]) / 1000, UnixSeconds(year + 1, 1, 1)) << year;
        // The Sun takes 14.7 days (near perihelion) to 15.7 (near aphelion) over 15°.
        for (int index = 1; index < kTermsPerYear; ++index) {
            const double days = double(row[index] - row[index - 1]) / 86'400'000.0;
            EXPECT_GT(days, 14.5) << year << " #" << index;
            EXPECT_LT(days, 16.0) << year << " #" << index;
        }
    }
}

} // namespace
