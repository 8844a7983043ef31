#include "event.h"

#include "calendar/almanac.h"
#include "calendar/lunar.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <bitset>
#include <span>

namespace {

// The lunar date a lunar event falls on in year (month, leap, day as the rule names them), after
// SKIP; invalid when it is omitted that year.
QDate LunarDay(int year, int month, bool leap, int day, Skip skip)
{
    if (leap && LunarLeapMonth(year) != month) {
        if (skip == Skip::Omit)
            return {};
        leap = false;
        if (skip == Skip::Forward && ++month > 12) {
            month = 1;
            ++year;
        }
    }
    const LunarDate date{year, month, leap, day};
    const int days = LunarMonthDays(date);
    if (days == 0)
        return {};
    if (day <= days)
        return LunarToGregorian(date);
    if (skip == Skip::Omit)
        return {};
    const QDate last = LunarToGregorian({year, month, leap, days});
    if (skip == Skip::Backward || !last.isValid())
        return last;
    const QDate next = last.addDays(1);
    return next <= kLastAlmanacDay ? next : QDate();
}

QDate GregorianDay(int year, int month, int day, Skip skip)
{
    const int days = DaysInGregorianMonth(year, month);
    if (day <= days)
        return QDate(year, month, day);
    if (skip == Skip::Omit)
        return {};
    return skip == Skip::Backward ? QDate(year, month, days) : QDate(year, month, days).addDays(1);
}

// The lunar months in order from a year: (year, month, leap).
struct LunarMonth
{
    int year, month;
    bool leap;
};

LunarMonth NextLunarMonth(LunarMonth m)
{
    if (!m.leap && LunarLeapMonth(m.year) == m.month)
        return {m.year, m.month, true};
    if (m.month == 12)
        return {m.year + 1, 1, false};
    return {m.year, m.month + 1, false};
}

// The lunar months in order from 1900's first: each year's first month's number, and the year's
// months (13 with a leap month), so that counting months between two dates costs no walk.
constexpr int kFirstCountedYear = 1900;
constexpr int kCountedYears = 202; // to 2101, where the table ends

const std::array<int, kCountedYears + 1> &LunarYearFirstMonths()
{
    static const auto kFirstMonths = [] {
        std::array<int, kCountedYears + 1> first{};
        for (int i = 0; i < kCountedYears; ++i)
            first[std::size_t(i + 1)] =
                first[std::size_t(i)] + (LunarLeapMonth(kFirstCountedYear + i) > 0 ? 13 : 12);
        return first;
    }();
    return kFirstMonths;
}

int LunarYearFirstMonth(int year)
{
    return LunarYearFirstMonths()[std::size_t(std::clamp(year - kFirstCountedYear, 0, kCountedYears))];
}

// The month's number in that count.
int LunarMonthNumber(LunarMonth m)
{
    const int leap = LunarLeapMonth(m.year);
    return LunarYearFirstMonth(m.year) + m.month - 1 +
           (leap > 0 && (leap < m.month || (leap == m.month && m.leap)) ? 1 : 0);
}

// The month of that number.
LunarMonth LunarMonthNumbered(int number)
{
    const auto &firsts = LunarYearFirstMonths();
    const auto after = std::upper_bound(firsts.begin(), firsts.end() - 1, number);
    const int year = kFirstCountedYear + int(std::max<std::ptrdiff_t>(after - firsts.begin() - 1, 0));
    const int index = number - LunarYearFirstMonth(year);
    const int leap = LunarLeapMonth(year);
    if (leap > 0 && index == leap)
        return {year, leap, true};
    return {year, index + (leap > 0 && index > leap ? 0 : 1), false};
}

// The month numbers (1-12, a leap month by its number) a short range touches, in each calendar,
// worked out once for all events: the month view asks for six weeks with every event.
struct MonthsTouched
{
    bool known = false; // false: a long range, or one the lunar table does not cover
    std::bitset<13> lunar, gregorian;
};

MonthsTouched MonthsTouchedBy(QDate first, QDate last)
{
    constexpr qint64 kShortRange = 62;
    MonthsTouched touched;
    if (!first.isValid() || !last.isValid() || first.daysTo(last) > kShortRange || first < kFirstAlmanacDay ||
        last > kLastAlmanacDay)
        return touched;
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        const auto lunar = GregorianToLunar(day.year(), day.month(), day.day());
        if (!lunar)
            return touched;
        touched.lunar.set(std::size_t(lunar->month));
        touched.gregorian.set(std::size_t(day.month()));
    }
    touched.known = true;
    return touched;
}

// Whether a yearly event may have a day in the range: only in its month, or in a later one when
// it is moved forward (a day 30 to the next month; a missing leap month to the next month, and its
// day 30 on to the one after). Other repeats are not judged here.
bool MayFallIn(const Event &event, const MonthsTouched &touched)
{
    if (!touched.known || event.repeat != Repeat::Yearly || event.month < 1 || event.month > 12)
        return true;
    const std::bitset<13> &months = event.lunar ? touched.lunar : touched.gregorian;
    const int later = event.skip != Skip::Forward ? 0 : event.lunar && event.leapMonth ? 2 : 1;
    for (int month = event.month; month <= event.month + later; ++month) {
        if (months.test(std::size_t((month - 1) % 12 + 1)))
            return true;
    }
    return false;
}

} // namespace

QString KindName(EventKind kind)
{
    switch (kind) {
    case EventKind::Birthday:
        return QStringLiteral("生日");
    case EventKind::Anniversary:
        return QStringLiteral("纪念日");
    case EventKind::Memorial:
        return QStringLiteral("忌日");
    case EventKind::Other:
        break;
    }
    return QStringLiteral("其他");
}

std::optional<EventKind> KindFromName(QStringView name)
{
    for (EventKind kind :
         {EventKind::Birthday, EventKind::Anniversary, EventKind::Memorial, EventKind::Other})
        if (name.trimmed() == KindName(kind))
            return kind;
    return std::nullopt;
}

QList<QDate> ExpandEvent(const Event &event, QDate first, QDate last)
{
    QList<QDate> dates;
    if (!event.unsupportedRule.isEmpty() || !first.isValid() || !last.isValid() || last < first)
        return dates;
    const QDate start = event.start.isValid() ? event.start : QDate(1, 1, 1);
    QDate end = last;
    if (event.until.isValid())
        end = std::min(end, event.until);
    if (event.lunar) {
        first = std::max(first, kFirstAlmanacDay);
        end = std::min(end, kLastAlmanacDay);
    }
    if (event.repeat == Repeat::Once) {
        if (event.start.isValid() && event.start >= first && event.start <= end &&
            !event.exceptions.contains(event.start))
            dates << event.start;
        return dates;
    }

    const int interval = std::max(1, event.interval);
    // Spans, not lists: the month view expands every event each time its grid changes, and most
    // have no occurrence there, so nothing is allocated for them.
    const std::array<int, 1> single{event.day};
    const std::span<const int> days =
        event.monthDays.isEmpty() ? std::span<const int>(single)
                                  : std::span<const int>(event.monthDays.constData(), event.monthDays.size());
    // With COUNT every occurrence from the start counts; without, the periods before first are
    // passed over.
    const bool counting = event.count.has_value();
    int left = event.count.value_or(0);
    QVarLengthArray<QDate, 8> period;
    // Adds one period's days; false once the expansion is done.
    const auto take = [&](QVarLengthArray<QDate, 8> &found) {
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        for (const QDate &date : std::as_const(found)) {
            if (!date.isValid() || date < start || event.exceptions.contains(date))
                continue;
            if (date > end)
                return false;
            if (counting && left-- <= 0)
                return false;
            if (date >= first)
                dates << date;
        }
        found.clear();
        return !(counting && left <= 0);
    };

    if (event.lunar) {
        const QDate origin = std::max(start, kFirstAlmanacDay);
        const auto startLunar = GregorianToLunar(origin.year(), origin.month(), origin.day());
        if (!startLunar)
            return dates;
        if (event.repeat == Repeat::Yearly) {
            const int firstYear =
                counting || interval > 1 ? startLunar->year : std::max(startLunar->year, first.year() - 1);
            for (int year = firstYear; year <= end.year(); year += interval) {
                period << LunarDay(year, event.month, event.leapMonth, event.day, event.skip);
                if (!take(period))
                    break;
            }
        } else {
            LunarMonth month{startLunar->year, startLunar->month, startLunar->leap};
            // Without COUNT the months before first are passed over in one step, keeping the
            // INTERVAL's rhythm from the start.
            if (const auto from = GregorianToLunar(first.year(), first.month(), first.day());
                from && !counting) {
                const int ahead =
                    LunarMonthNumber({from->year, from->month, from->leap}) - LunarMonthNumber(month) - 1;
                if (ahead > 0)
                    month = LunarMonthNumbered(LunarMonthNumber(month) + ahead / interval * interval);
            }
            for (int n = 0; month.year <= end.year(); ++n, month = NextLunarMonth(month)) {
                if (n % interval != 0)
                    continue;
                const int length = LunarMonthDays({month.year, month.month, month.leap, 1});
                if (length == 0)
                    break;
                // A month that ends before first has nothing there, save a day moved forward past
                // its end.
                if (!counting &&
                    LunarToGregorian({month.year, month.month, month.leap, length}).addDays(1) < first)
                    continue;
                for (int day : days)
                    period << LunarDay(month.year, month.month, month.leap, day, event.skip);
                if (!take(period))
                    break;
            }
        }
        return dates;
    }

    if (event.repeat == Repeat::Yearly) {
        int firstYear = start.year();
        if (!counting && interval == 1)
            firstYear = std::max(firstYear, first.year() - 1);
        for (int year = firstYear; year <= end.year(); year += interval) {
            period << GregorianDay(year, event.month, event.day, event.skip);
            if (!take(period))
                break;
        }
    } else {
        int index = start.year() * 12 + start.month() - 1;
        if (!counting) {
            const int from = first.year() * 12 + first.month() - 2;
            if (from > index)
                index += (from - index) / interval * interval;
        }
        for (; index / 12 <= end.year(); index += interval) {
            for (int day : days)
                period << GregorianDay(index / 12, index % 12 + 1, day, event.skip);
            if (!take(period))
                break;
        }
    }
    return dates;
}

QList<Occurrence> ExpandEvents(const QList<Event> &events, QDate first, QDate last)
{
    const MonthsTouched touched = MonthsTouchedBy(first, last);
    QList<Occurrence> all;
    for (qsizetype i = 0; i < events.size(); ++i) {
        if (!MayFallIn(events[i], touched))
            continue;
        for (const QDate &date : ExpandEvent(events[i], first, last))
            all.append({date, int(i)});
    }
    std::stable_sort(all.begin(), all.end(),
                     [](const Occurrence &a, const Occurrence &b) { return a.date < b.date; });
    return all;
}

std::optional<int> AgeOn(const Event &event, QDate occurrence)
{
    if (!event.birthYear || event.repeat == Repeat::Monthly || !occurrence.isValid())
        return std::nullopt;
    int year = occurrence.year();
    if (event.lunar) {
        const auto lunar = GregorianToLunar(occurrence.year(), occurrence.month(), occurrence.day());
        if (!lunar)
            return std::nullopt;
        year = lunar->year;
        // Forward past the end of 腊月 lands in the next year: the age is still the year's.
        if (lunar->month == 1 && lunar->day == 1 && event.month == 12 && event.skip == Skip::Forward)
            --year;
    }
    int age = year - *event.birthYear;
    if (event.kind == EventKind::Birthday && event.ageCount == AgeCount::Nominal)
        ++age;
    return age >= 0 ? std::optional(age) : std::nullopt;
}

QString ChineseNumber(int number)
{
    static const std::array<QChar, 10> kDigits = {u'零', u'一', u'二', u'三', u'四',
                                                  u'五', u'六', u'七', u'八', u'九'};
    static const std::array<QChar, 4> kUnits = {QChar(), u'十', u'百', u'千'};
    if (number < 0 || number > 9999)
        return QString::number(number);
    if (number == 0)
        return QStringLiteral("零");
    QString text;
    bool zero = false;
    for (int unit = 3; unit >= 0; --unit) {
        static constexpr std::array<int, 4> kPowers = {1, 10, 100, 1000};
        const int digit = number / kPowers[std::size_t(unit)] % 10;
        if (digit == 0) {
            zero = !text.isEmpty();
            continue;
        }
        if (zero)
            text += u'零';
        zero = false;
        // 十, 十五: no 一 before a leading ten.
        if (!(digit == 1 && unit == 1 && text.isEmpty()))
            text += kDigits[std::size_t(digit)];
        if (unit > 0)
            text += kUnits[std::size_t(unit)];
    }
    return text;
}

QString AgeText(const Event &event, int age)
{
    return ChineseNumber(age) +
           (event.kind == EventKind::Birthday ? QStringLiteral("岁") : QStringLiteral("周年"));
}

QString RuleText(const Event &event)
{
    if (!event.unsupportedRule.isEmpty())
        return QString::fromUtf16(kUnsupportedRule);
    const QList<int> days = event.monthDays.isEmpty() ? QList<int>{event.day} : event.monthDays;
    QStringList dayNames;
    for (int day : days)
        dayNames << (event.lunar ? LunarDayName(day) : QStringLiteral("%1日").arg(day));
    switch (event.repeat) {
    case Repeat::Once:
        if (!event.start.isValid())
            return {};
        if (event.lunar) {
            const auto lunar = GregorianToLunar(event.start.year(), event.start.month(), event.start.day());
            if (lunar)
                return QStringLiteral("农历%1%2").arg(LunarMonthTitle(*lunar), LunarDayName(lunar->day));
        }
        return QStringLiteral("%1年%2月%3日")
            .arg(event.start.year())
            .arg(event.start.month())
            .arg(event.start.day());
    case Repeat::Monthly:
        return QStringLiteral("每月") + dayNames.join(u'、');
    case Repeat::Yearly:
        break;
    }
    if (event.lunar)
        return QStringLiteral("农历%1%2")
            .arg(LunarMonthTitle({0, event.month, event.leapMonth, 1}), LunarDayName(event.day));
    return QStringLiteral("公历%1月%2日").arg(event.month).arg(event.day);
}
