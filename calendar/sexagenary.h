#pragma once

#include <QDate>
#include <QString>

#include <optional>

// The sexagenary cycle (干支): 60 names, 0 甲子, 1 乙丑, ... 59 癸亥, each a heavenly stem (10) with an
// earthly branch (12).
//
// Two conventions name a year, and both are used:
// - The year people name (丙午年, 马年) is the lunar year: it changes at 春节.
// - The year of the four pillars, whose stem decides the months' stems, changes at 立春, and the
//   months change at the 节: 立春 starts 寅月, 惊蛰 卯月, ... 大雪 子月, 小寒 丑月.

// "甲子" ... "癸亥"; empty outside 0-59.
QString SexagenaryName(int index);
// "鼠" ... "猪", the animal of a year's branch; empty outside 0-59.
QString ZodiacName(int yearIndex);

// The year of that number (lunar or pillar year): 1984 is 甲子.
int YearSexagenary(int year);
// The day: a continuous cycle of 60 days.
int DaySexagenary(QDate date);
// The month, by the 节 (the month starts on the day of its 节, Beijing time); nothing for a day the
// solar-term table does not reach.
std::optional<int> MonthSexagenary(QDate date);
// The pillar year of a day: its Gregorian year from the day of 立春 on, the one before until then;
// nothing beyond the solar-term table.
std::optional<int> PillarYear(QDate date);
