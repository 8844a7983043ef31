#include "lunar.h"

#include "core/textnumber.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// Entry i describes lunar year 1900 + i. An entry below 4096 is a year of 12 months: bit 11 is 正月,
// bit 0 腊月, a set bit a month of 30 days, a clear one 29. From 65536 up it is a year of 13 months:
// bits 12 to 0 give the months in calendar order, the leap month in its place, and entry / 65536 is
// the month that the leap month follows. The two kinds are told apart by entry >= 4095.
constexpr std::array<std::int32_t, 201> kLunarYearTable = {
#include "lunartable.inc"
};
constexpr int kFirstLunarYear = 1900;

constexpr int MonthCount(std::int32_t entry)
{
    return entry >= 4095 ? 13 : 12;
}

constexpr int MonthLength(std::int32_t entry, int position) // position 1 to MonthCount(entry)
{
    return 29 + ((entry >> (MonthCount(entry) - position)) & 1);
}

constexpr int YearLength(std::int32_t entry)
{
    int days = 0;
    for (int p = 1; p <= MonthCount(entry); ++p)
        days += MonthLength(entry, p);
    return days;
}

// Days since 1 January 1970 in the proleptic Gregorian calendar (H. Hinnant's days_from_civil).
constexpr std::int64_t DaysFromCivil(std::int64_t y, int m, int d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

constexpr std::int64_t kFirstDay = DaysFromCivil(1900, 1, 31); // 正月初一 of lunar year 1900

// kYearStart[i]: days from kFirstDay to the first day of lunar year 1900 + i; the last element is the
// day after the table ends.
constexpr std::array<int, kLunarYearTable.size() + 1> kYearStart = [] {
    std::array<int, kLunarYearTable.size() + 1> starts{};
    for (std::size_t i = 0; i < kLunarYearTable.size(); ++i)
        starts[i + 1] = starts[i] + YearLength(kLunarYearTable[i]);
    return starts;
}();
static_assert(kFirstDay + kYearStart.back() == DaysFromCivil(2101, 1, 29),
              "the table must end on 2101-01-28");

} // namespace

int DaysInGregorianMonth(int year, int month)
{
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    const bool leapYear = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return kDays[month - 1] + (month == 2 && leapYear ? 1 : 0);
}

std::optional<LunarDate> GregorianToLunar(int year, int month, int day)
{
    if (day < 1 || day > DaysInGregorianMonth(year, month))
        return std::nullopt;
    const std::int64_t offset = DaysFromCivil(year, month, day) - kFirstDay;
    if (offset < 0 || offset >= kYearStart.back())
        return std::nullopt;

    const auto next = std::upper_bound(kYearStart.begin(), kYearStart.end(), int(offset));
    const auto index = std::size_t(next - kYearStart.begin() - 1);
    const std::int32_t entry = kLunarYearTable[index];
    int n = int(offset) - kYearStart[index] + 1; // day of the lunar year, from 1
    int position = 1;
    while (n > MonthLength(entry, position)) {
        n -= MonthLength(entry, position);
        ++position;
    }

    LunarDate result{kFirstLunarYear + int(index), position, false, n};
    if (MonthCount(entry) == 13) {
        const int leapAfter = entry / 65536;
        if (position == leapAfter + 1) {
            result.month = leapAfter;
            result.leap = true;
        } else if (position > leapAfter + 1) {
            result.month = position - 1;
        }
    }
    return result;
}

int LunarMonthDays(const LunarDate &date)
{
    const int index = date.year - kFirstLunarYear;
    if (index < 0 || index >= int(kLunarYearTable.size()) || date.month < 1 || date.month > 12)
        return 0;
    const std::int32_t entry = kLunarYearTable[std::size_t(index)];
    const int leapAfter = MonthCount(entry) == 13 ? entry / 65536 : 0;
    if (date.leap && date.month != leapAfter)
        return 0;
    // The leap month follows the month it repeats and moves every later one on by one.
    const int position = date.month + (leapAfter && (date.leap || date.month > leapAfter) ? 1 : 0);
    return MonthLength(entry, position);
}

int LunarLeapMonth(int year)
{
    const int index = year - kFirstLunarYear;
    if (index < 0 || index >= int(kLunarYearTable.size()))
        return 0;
    const std::int32_t entry = kLunarYearTable[std::size_t(index)];
    return MonthCount(entry) == 13 ? entry / 65536 : 0;
}

QDate LunarToGregorian(const LunarDate &date)
{
    if (date.day < 1 || date.day > LunarMonthDays(date))
        return {};
    const auto index = std::size_t(date.year - kFirstLunarYear);
    const std::int32_t entry = kLunarYearTable[index];
    const int leapAfter = MonthCount(entry) == 13 ? entry / 65536 : 0;
    const int position = date.month + (leapAfter && (date.leap || date.month > leapAfter) ? 1 : 0);
    std::int64_t days = kFirstDay + kYearStart[index] + date.day - 1;
    for (int p = 1; p < position; ++p)
        days += MonthLength(entry, p);
    // QDate's Julian day of 1970-01-01 is 2440588.
    return QDate::fromJulianDay(days + 2440588);
}

QString LunarMonthName(int month)
{
    static const std::array<QString, 12> kNames = {
        QStringLiteral("正"), QStringLiteral("二"), QStringLiteral("三"),   QStringLiteral("四"),
        QStringLiteral("五"), QStringLiteral("六"), QStringLiteral("七"),   QStringLiteral("八"),
        QStringLiteral("九"), QStringLiteral("十"), QStringLiteral("十一"), QStringLiteral("腊"),
    };
    return month >= 1 && month <= 12 ? kNames[std::size_t(month - 1)] : QString();
}

QString LunarMonthName(const LunarDate &date)
{
    const QString name = LunarMonthName(date.month);
    return date.leap && !name.isEmpty() ? u'闰' + name : name;
}

QString LunarMonthTitle(const LunarDate &date)
{
    const QString name = LunarMonthName(date);
    return name.isEmpty() ? name : name + u'月';
}

bool IsOutsideLunarTable(int year, int month, int day)
{
    return day >= 1 && day <= DaysInGregorianMonth(year, month) && !GregorianToLunar(year, month, day);
}

QString LunarDayName(int day)
{
    static const std::array<QString, 30> kNames = {
        QStringLiteral("初一"), QStringLiteral("初二"), QStringLiteral("初三"), QStringLiteral("初四"),
        QStringLiteral("初五"), QStringLiteral("初六"), QStringLiteral("初七"), QStringLiteral("初八"),
        QStringLiteral("初九"), QStringLiteral("初十"), QStringLiteral("十一"), QStringLiteral("十二"),
        QStringLiteral("十三"), QStringLiteral("十四"), QStringLiteral("十五"), QStringLiteral("十六"),
        QStringLiteral("十七"), QStringLiteral("十八"), QStringLiteral("十九"), QStringLiteral("二十"),
        QStringLiteral("廿一"), QStringLiteral("廿二"), QStringLiteral("廿三"), QStringLiteral("廿四"),
        QStringLiteral("廿五"), QStringLiteral("廿六"), QStringLiteral("廿七"), QStringLiteral("廿八"),
        QStringLiteral("廿九"), QStringLiteral("三十"),
    };
    return day >= 1 && day <= 30 ? kNames[std::size_t(day - 1)] : QString();
}

LunarNames GetLunarDate(const QString &year, const QString &month, const QString &day)
{
    const auto date = GregorianToLunar(LeadingInteger(year), LeadingInteger(month), LeadingInteger(day));
    if (!date)
        return {};
    return {LunarMonthName(*date), LunarDayName(date->day)};
}
