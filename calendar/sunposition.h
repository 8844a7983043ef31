#pragma once

// The Sun's apparent longitude from the IAU's routines (ERFA), ΔT, and the instants of the 24 solar
// terms. Used to make calendar/solartermtable.inc and to check it; the widget reads the table.
// Instants are UTC as seconds since 1970-01-01T00:00:00Z without leap seconds, as time_t counts them.

// Last year whose leap seconds are known: up to its end TT − UTC comes from ERFA's leap-second table
// (37 s since 2017, none announced through 2026), after it ΔT is a forecast. IERS Bulletin C announces
// each leap second about six months ahead; when a later year is settled, check ERFA's table, move this
// on and regenerate the table.
constexpr int kLastObservedYear = 2026;

constexpr int kTermsPerYear = 24;

// The Sun's apparent geocentric ecliptic longitude, true equinox and ecliptic of date, in degrees
// [0, 360), at a Julian date in TT.
double SunApparentLongitude(double julianDateTT);

// ΔT = TT − UTC in seconds at a UTC instant: exact from 1972 to the end of kLastObservedYear, from
// Espenak and Meeus's polynomials before (good to a few tenths of a second from 1800) and after.
double DeltaT(double unixSeconds);

// The Julian date in TT of a UTC instant.
double JulianDateTT(double unixSeconds);

// Index 0 is 小寒 (285°), 5 春分 (0°), 23 冬至 (270°): the terms in the order a calendar year meets them.
double SolarTermLongitude(int index);

// The instant at which the Sun's apparent longitude reaches SolarTermLongitude(index) in that Gregorian
// year, solved to under a millisecond; the ephemeris itself is good to about 0.2 s.
double SolarTermUnixSeconds(int year, int index);
