#include "sunposition.h"

#include <erfa.h>
#include <erfam.h>

#include <cmath>

namespace {

constexpr double kUnixEpochMjd = 40587.0; // 1970-01-01 as a modified Julian date
constexpr double kTtMinusTai = 32.184;
constexpr int kFirstLeapSecondYear = 1972; // TAI − UTC has been a whole number of seconds since then

double ModifiedJulianDate(int year, int month, int day)
{
    double mjd0 = 0.0, mjd = 0.0;
    eraCal2jd(year, month, day, &mjd0, &mjd);
    return mjd;
}

// Espenak and Meeus, "Polynomial expressions for Delta T" (NASA eclipse web site, 2006), at a decimal
// year. From 1972 to kLastObservedYear the leap seconds give ΔT, so the pieces for 1986 to 2005 are left
// out.
double EspenakMeeus(double y)
{
    if (y < 1800.0) {
        // Their long-term parabola; only a rough value.
        const double u = (y - 1820.0) / 100.0;
        return -20.0 + 32.0 * u * u;
    }
    if (y < 1860.0) {
        const double t = y - 1800.0;
        return 13.72 +
               t * (-0.332447 +
                    t * (0.0068612 + t * (0.0041116 + t * (-0.00037436 +
                                                           t * (0.0000121272 +
                                                                t * (-0.0000001699 + t * 0.000000000875))))));
    }
    if (y < 1900.0) {
        const double t = y - 1860.0;
        return 7.62 + t * (0.5737 + t * (-0.251754 + t * (0.01680668 + t * (-0.0004473624 + t / 233174.0))));
    }
    if (y < 1920.0) {
        const double t = y - 1900.0;
        return -2.79 + t * (1.494119 + t * (-0.0598939 + t * (0.0061966 + t * -0.000197)));
    }
    if (y < 1941.0) {
        const double t = y - 1920.0;
        return 21.20 + t * (0.84493 + t * (-0.076100 + t * 0.0020936));
    }
    if (y < 1961.0) {
        const double t = y - 1950.0;
        return 29.07 + t * (0.407 + t * (-1.0 / 233.0 + t / 2547.0));
    }
    if (y < 1986.0) {
        const double t = y - 1975.0;
        return 45.45 + t * (1.067 + t * (-1.0 / 260.0 - t / 718.0));
    }
    if (y < 2050.0) {
        const double t = y - 2000.0;
        return 62.92 + t * (0.32217 + t * 0.005589);
    }
    const double u = (y - 1820.0) / 100.0;
    if (y < 2150.0)
        return -20.0 + 32.0 * u * u - 0.5628 * (2150.0 - y);
    return -20.0 + 32.0 * u * u;
}

double TaiMinusUtc(int year, int month, int day, double dayFraction)
{
    double seconds = 0.0;
    eraDat(year, month, day, dayFraction, &seconds);
    return seconds;
}

// What to add to the polynomial after kLastObservedYear. The published 2005-2050 polynomial is about 6 s
// above the observed ΔT by 2026 (the Earth has turned faster than foreseen), so the forecast keeps its
// slope but starts from the last observed value, without a jump.
double ForecastShift()
{
    static const double kShift =
        kTtMinusTai + TaiMinusUtc(kLastObservedYear, 12, 31, 0.5) - EspenakMeeus(kLastObservedYear + 1.0);
    return kShift;
}

} // namespace

double SunApparentLongitude(double julianDateTT)
{
    // ERFA wants TDB; TDB − TT stays under 2 ms.
    double earthHelio[2][3], earthBary[2][3];
    eraEpv00(julianDateTT, 0.0, earthHelio, earthBary);

    // Geometric direction of the Sun. Its light left about 8 minutes ago, but the Sun moves about 13 m/s
    // about the barycentre, so the light time shifts it by 0.01" and is left out.
    double toSun[3];
    eraSxp(-1.0, earthHelio[0], toSun);
    double distance = 0.0, direction[3];
    eraPn(toSun, &distance, direction);

    // Annual aberration from the Earth's barycentric velocity, in units of c.
    double velocity[3];
    eraSxp(ERFA_AULT / ERFA_DAYSEC, earthBary[1], velocity);
    const double speed = eraPm(velocity);
    double apparent[3];
    eraAb(direction, velocity, distance, std::sqrt(1.0 - speed * speed), apparent);

    // To the true equator and equinox of date, then about the equinox by the true obliquity onto the
    // ecliptic of date.
    double npb[3][3];
    eraPnm06a(julianDateTT, 0.0, npb);
    double dpsi = 0.0, deps = 0.0;
    eraNut06a(julianDateTT, 0.0, &dpsi, &deps);
    double toEcliptic[3][3];
    eraIr(toEcliptic);
    eraRx(eraObl06(julianDateTT, 0.0) + deps, toEcliptic);
    double rotation[3][3];
    eraRxr(toEcliptic, npb, rotation);
    double ecliptic[3];
    eraRxp(rotation, apparent, ecliptic);

    return eraAnp(std::atan2(ecliptic[1], ecliptic[0])) * ERFA_DR2D;
}

double DeltaT(double unixSeconds)
{
    const double mjd = kUnixEpochMjd + unixSeconds / ERFA_DAYSEC;
    int year = 0, month = 0, day = 0;
    double dayFraction = 0.0;
    eraJd2cal(ERFA_DJM0, mjd, &year, &month, &day, &dayFraction);
    if (year >= kFirstLeapSecondYear && year <= kLastObservedYear)
        return kTtMinusTai + TaiMinusUtc(year, month, day, dayFraction);

    const double yearStart = ModifiedJulianDate(year, 1, 1);
    const double decimalYear = year + (mjd - yearStart) / (ModifiedJulianDate(year + 1, 1, 1) - yearStart);
    if (year < kFirstLeapSecondYear)
        return EspenakMeeus(decimalYear);
    return EspenakMeeus(decimalYear) + ForecastShift();
}

double JulianDateTT(double unixSeconds)
{
    return ERFA_DJM0 + kUnixEpochMjd + (unixSeconds + DeltaT(unixSeconds)) / ERFA_DAYSEC;
}

double SolarTermLongitude(int index)
{
    return (285 + 15 * index) % 360;
}

double SolarTermUnixSeconds(int year, int index)
{
    const double target = SolarTermLongitude(index);
    // Degrees past the target, in [-180, 180], so that 0° and 360° are the same place.
    const auto past = [target](double unixSeconds) {
        return std::remainder(SunApparentLongitude(JulianDateTT(unixSeconds)) - target, 360.0);
    };
    // 小寒 comes about 5.5 days into the year and a term every 15.2 days; the Sun's uneven speed puts the
    // real instant up to two days away, which one step at the mean speed and a few secant steps remove.
    constexpr double kMeanDegreesPerSecond = 360.0 / (365.2422 * ERFA_DAYSEC);
    double u0 = (ModifiedJulianDate(year, 1, 1) - kUnixEpochMjd + 5.5 + 15.2184 * index) * ERFA_DAYSEC;
    double f0 = past(u0);
    double u1 = u0 - f0 / kMeanDegreesPerSecond;
    // A leap second makes the longitude jump by 0.04" in UTC; the steps then close in on the leap second.
    for (int step = 0; step < 30 && std::abs(u1 - u0) > 1e-4; ++step) {
        const double f1 = past(u1);
        if (f1 == f0)
            break;
        const double u2 = u1 - f1 * (u1 - u0) / (f1 - f0);
        u0 = u1;
        f0 = f1;
        u1 = u2;
    }
    return u1;
}
