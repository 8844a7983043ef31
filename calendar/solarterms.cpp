/*
 * Looks up solar terms in a table of exact instants, one row per year, in UTC milliseconds since
 * 1970. SolarTermOf is the one reader of the table: it checks the range, rounds the instant and
 * derives the Beijing date. The searches by date step through terms with it and stop when it
 * returns nothing, which is how they end at the table's edges.
 */
#include "solarterms.h"

#include <array>

namespace {

constexpr std::int64_t kTermTable[][kSolarTermCount] = {
#include "solartermtable.inc"
};
// The row is found by year - kFirstSolarTermYear, so the table must hold exactly one row for each
// year of the range.
static_assert(std::size(kTermTable) == kLastSolarTermYear - kFirstSolarTermYear + 1);

constexpr std::array<const char16_t *, kSolarTermCount> kNames = {
    u"小寒", u"大寒", u"立春", u"雨水", u"惊蛰", u"春分", u"清明", u"谷雨",
    u"立夏", u"小满", u"芒种", u"夏至", u"小暑", u"大暑", u"立秋", u"处暑",
    u"白露", u"秋分", u"寒露", u"霜降", u"立冬", u"小雪", u"大雪", u"冬至",
};

// Milliseconds to a whole number of units, the nearest one (half-way up), also before 1970.
constexpr std::int64_t Nearest(std::int64_t milliseconds, std::int64_t unitMilliseconds)
{
    const std::int64_t shifted = milliseconds + unitMilliseconds / 2;
    // Division truncates towards zero, so a negative remainder needs one less. With a unit of
    // 1000, -1600 shifts to -1100, which gives -1 and then -2; -1500 shifts to -1000 and gives -1.
    return shifted / unitMilliseconds - (shifted % unitMilliseconds < 0 ? 1 : 0);
}

// Down to a whole number of units, also before 1970.
constexpr std::int64_t Floor(std::int64_t milliseconds, std::int64_t unitMilliseconds)
{
    return milliseconds / unitMilliseconds - (milliseconds % unitMilliseconds < 0 ? 1 : 0);
}

constexpr std::int64_t kBeijingOffset = std::int64_t{8} * 3600;
constexpr std::int64_t kSecondsPerDay = 86400;

} // namespace

QString SolarTermName(int index)
{
    return index >= 0 && index < kSolarTermCount ? QString::fromUtf16(kNames[std::size_t(index)]) : QString();
}

std::optional<int> SolarTermIndex(QStringView name)
{
    for (int i = 0; i < kSolarTermCount; ++i) {
        if (name == QStringView(kNames[std::size_t(i)]))
            return i;
    }
    return std::nullopt;
}

QDate BeijingDate(std::int64_t instant)
{
    std::int64_t local = instant + kBeijingOffset;
    std::int64_t days = local / kSecondsPerDay;
    // An instant of -28801 is -1 in local seconds: the division gives day 0, and this makes it 31
    // December 1969.
    if (local % kSecondsPerDay < 0)
        --days; // towards the earlier day before 1970
    return QDate(1970, 1, 1).addDays(days);
}

std::optional<SolarTerm> SolarTermOf(int year, int index)
{
    if (year < kFirstSolarTermYear || year > kLastSolarTermYear || index < 0 || index >= kSolarTermCount)
        return std::nullopt;
    const std::int64_t exact = kTermTable[year - kFirstSolarTermYear][index]; // milliseconds
    // The date comes from the instant rounded down: a term at 23:59:59.6 in Beijing rounds to
    // midnight in seconds but still belongs to the day that is ending.
    return SolarTerm{year, index, Nearest(exact, 1000), Nearest(exact, 60'000) * 60,
                     BeijingDate(Floor(exact, 1000))};
}

std::optional<SolarTerm> SolarTermOn(QDate date)
{
    // Each month holds two terms, the 节 first: those of January are 小寒 and 大寒.
    for (const int index : {(date.month() - 1) * 2, (date.month() - 1) * 2 + 1}) {
        auto term = SolarTermOf(date.year(), index);
        if (term && term->date == date)
            return term;
    }
    return std::nullopt;
}

std::optional<SolarTerm> SolarTermOnOrBefore(QDate date)
{
    if (!date.isValid())
        return std::nullopt;
    // The last term on or before the first of the month is at most one month back.
    for (int year = date.year(), index = date.month() * 2 - 1, steps = 0; steps < 4; ++steps, --index) {
        // The search starts at the second term of the month and goes back. For 3 January 2026 it
        // passes 大寒 and 小寒, then wraps to 冬至 of 2025.
        if (index < 0) {
            index = kSolarTermCount - 1;
            --year;
        }
        auto term = SolarTermOf(year, index);
        if (!term)
            return std::nullopt;
        if (term->date <= date)
            return term;
    }
    return std::nullopt;
}

std::optional<SolarTerm> SolarTermAfter(QDate date)
{
    if (!date.isValid())
        return std::nullopt;
    for (int year = date.year(), index = (date.month() - 1) * 2, steps = 0; steps < 4; ++steps, ++index) {
        if (index == kSolarTermCount) {
            index = 0;
            ++year;
        }
        auto term = SolarTermOf(year, index);
        if (!term)
            return std::nullopt;
        // Strictly later, so on a term's own day this gives the next term, while
        // SolarTermOnOrBefore gives that day's.
        if (term->date > date)
            return term;
    }
    return std::nullopt;
}
