/*
 * Checks the expansion of repeating events into dates, and the ages, numbers and rule texts shown
 * for them. Lunar results are compared with a second, simpler calculation made here from a
 * reference table of months: one helper finds a month, one places a day in it, and two build the
 * yearly and monthly date lists. Gregorian results are compared with dates written out or computed
 * by plain year loops. Short windows are then compared with the whole expansion, and a list of
 * events expanded together with the same events expanded one by one.
 */
#include "events/event.h"

#include "calendar/lunar.h"
#include "events/lunarreference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {

// The first day of lunar year 1900 and the last day of lunar year 2100. The lunar year 2100 ends
// in January 2101, so the range passes the Gregorian year 2100.
const QDate kTableFirst(1900, 1, 31);
const QDate kTableLast(2101, 1, 28);

// The table is read on the first call and kept for the rest of the run, so the tests share one
// copy and references into it stay valid.
const QList<ReferenceMonth> &Months()
{
    static const QList<ReferenceMonth> months = ReadReferenceMonths();
    return months;
}

// Gives the position in the table and not the month itself, because callers step to the following
// month by adding one. -1 means that the year has no such month, which is the usual answer for a
// leap month.
qsizetype Find(int year, int month, bool leap)
{
    const QList<ReferenceMonth> &months = Months();
    for (qsizetype i = 0; i < months.size(); ++i)
        if (months[i].year == year && months[i].month == month && months[i].leap == leap)
            return i;
    return -1;
}

// Day `day` of the reference month at, after SKIP; appended to dates unless omitted.
void AddDay(QList<QDate> &dates, qsizetype at, int day, Skip skip)
{
    const QList<ReferenceMonth> &months = Months();
    // A position outside the table adds nothing. FORWARD can produce one when it steps past the
    // last month of 2100.
    if (at < 0 || at >= months.size())
        return;
    const ReferenceMonth &m = months[at];
    // For day 30 of a month with 29 days, BACKWARD adds 28 days to the first and gets day 29,
    // while FORWARD adds 29 and gets the first of the next month. The last month of the table has
    // no next one, so FORWARD adds nothing there.
    if (day <= m.length)
        dates << m.first.addDays(day - 1);
    else if (skip == Skip::Backward)
        dates << m.first.addDays(m.length - 1);
    else if (skip == Skip::Forward && at + 1 < months.size())
        dates << m.first.addDays(m.length);
}

// RFC 7529 over the reference months: a missing leap month is the ordinary one (BACKWARD) or the
// month after it (FORWARD); a missing day the month's last (BACKWARD) or the next month's first.
QList<QDate> ReferenceYearly(int month, bool leap, int day, Skip skip)
{
    QList<QDate> dates;
    for (int year = 1900; year <= 2100; ++year) {
        qsizetype at = Find(year, month, leap);
        if (at < 0) {
            if (skip == Skip::Omit)
                continue;
            // The table is in date order, so the entry after an ordinary month without a leap
            // month is the next ordinary month. For a missing 闰四月 that is the fifth month; for a
            // twelfth month it is the first month of the next year.
            at = Find(year, month, false) + (skip == Skip::Forward ? 1 : 0);
        }
        // The day is skipped after the month has been settled. Day 30 of a missing 闰四月 under
        // FORWARD is first looked for in the fifth month, and if that has 29 days, it becomes the
        // first of the sixth.
        AddDay(dates, at, day, skip);
    }
    return dates;
}

// The expected dates of a monthly rule: leap months count as months of their own, since the loop
// takes the table entry by entry.
QList<QDate> ReferenceMonthly(const QList<int> &days, Skip skip)
{
    QList<QDate> dates;
    for (qsizetype at = 0; at < Months().size(); ++at) {
        QList<QDate> month;
        for (int day : days)
            AddDay(month, at, day, skip);
        // Two days can land on one date: 29 and 30 under BACKWARD both give day 29 in a month of
        // 29 days, and the rule yields that date once. Unique removes only neighbours, so the sort
        // has to come first.
        std::sort(month.begin(), month.end());
        month.erase(std::unique(month.begin(), month.end()), month.end());
        dates << month;
    }
    return dates;
}

// Starts the event on the first day of the table, so that the start cuts off no reference date.
// Tests that need another start or an interval set it afterwards.
Event Lunar(Repeat repeat, int month, bool leap, int day, Skip skip)
{
    Event event;
    event.lunar = true;
    event.repeat = repeat;
    event.month = month;
    event.leapMonth = leap;
    event.day = day;
    event.skip = skip;
    event.start = kTableFirst;
    return event;
}

const char *SkipName(Skip skip)
{
    return skip == Skip::Omit ? "OMIT" : skip == Skip::Backward ? "BACKWARD" : "FORWARD";
}

TEST(ExpandEvent, ReferenceTableHasEveryLunarYear)
{
    ASSERT_FALSE(Months().isEmpty());
    EXPECT_EQ(Months().front().first, kTableFirst);
    // The length counts the first day too, so the last day of a month is its first plus length -
    // 1.
    EXPECT_EQ(Months().back().first.addDays(Months().back().length - 1), kTableLast);
}

// Every yearly lunar date that behaves differently, over the whole table, against the reference.
TEST(ExpandEvent, LunarYearlyMatchesTheTable)
{
    struct Case
    {
        int month;
        bool leap;
        int day;
    };
    const Case cases[] = {
        {8, false, 15},  // 中秋: always there
        {1, false, 1},   // the first day of the year
        {12, false, 30}, // 除夕 of years whose 腊月 has 30 days; FORWARD moves it into the next year
        {1, false, 30},  {6, false, 30}, {11, false, 30}, // 30 in months that often have 29
        {4, true, 10},   {4, true, 30},                   // 闰月 births: 2020 has 闰四月, 2023 闰二月
        {2, true, 1},    {6, true, 30},  {5, true, 15},   {11, true, 15}, {11, true, 30}, // 2033's 闰十一月
        {12, true, 1}, // a leap month the table never has
    };
    for (const Case &c : cases) {
        for (Skip skip : {Skip::Backward, Skip::Omit, Skip::Forward}) {
            SCOPED_TRACE(QStringLiteral("%1%2/%3 %4")
                             .arg(c.leap ? "L" : "")
                             .arg(c.month)
                             .arg(c.day)
                             .arg(SkipName(skip))
                             .toStdString());
            const QList<QDate> expected = ReferenceYearly(c.month, c.leap, c.day, skip);
            const QList<QDate> got =
                ExpandEvent(Lunar(Repeat::Yearly, c.month, c.leap, c.day, skip), kTableFirst, kTableLast);
            // The sizes must agree before the loop below may index `expected` by positions of
            // `got`. The assertions inside the loop stop at the first wrong date, since one slip
            // usually shifts the dates after it as well.
            ASSERT_EQ(got.size(), expected.size());
            for (qsizetype i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i], expected[i]) << "occurrence " << i;
        }
    }
}

TEST(ExpandEvent, LeapMonthBirthdays)
{
    // 闰十一月十五 exists once in the table, in 2033; BACKWARD keeps it in 十一月 every other year.
    const QList<QDate> only =
        ExpandEvent(Lunar(Repeat::Yearly, 11, true, 15, Skip::Omit), kTableFirst, kTableLast);
    // OMIT drops the years without the leap month, so the single date also shows that no other
    // year of the table has it.
    ASSERT_EQ(only.size(), 1);
    EXPECT_EQ(only.front(), QDate(2034, 1, 5));
    // The window takes in the occurrences of lunar years 2033 and 2034. The first is in the leap
    // month, the second in the ordinary eleventh month, because 2034 has no leap one; both fall in
    // a later part of the Gregorian year than the lunar number suggests, or in the next year.
    const QList<QDate> backward = ExpandEvent(Lunar(Repeat::Yearly, 11, true, 15, Skip::Backward),
                                              QDate(2033, 1, 1), QDate(2035, 6, 30));
    EXPECT_EQ(backward, (QList<QDate>{QDate(2034, 1, 5), QDate(2034, 12, 25)}));
    // 闰四月初十 (born 2020) falls on 四月初十 in years without 闰四月: every date is a 初十 of a fourth
    // month.
    for (const QDate &date :
         ExpandEvent(Lunar(Repeat::Yearly, 4, true, 10, Skip::Backward), kTableFirst, kTableLast)) {
        // Converts the date back with the calendar's own function. Whether the month is a leap one
        // is left out of the comparison, as years with 闰四月 give the leap month and the others the
        // ordinary one.
        const auto lunar = GregorianToLunar(date.year(), date.month(), date.day());
        ASSERT_TRUE(lunar);
        EXPECT_EQ(lunar->month, 4);
        EXPECT_EQ(lunar->day, 10);
    }
}

TEST(ExpandEvent, LunarMonthlyMatchesTheTable)
{
    // With 29 and 30 together, a short month tests both the merging of equal dates under BACKWARD
    // and the step into the next month under FORWARD.
    const QList<QList<int>> dayLists = {{1}, {15}, {1, 15}, {30}, {29, 30}};
    for (const QList<int> &days : dayLists) {
        for (Skip skip : {Skip::Backward, Skip::Omit, Skip::Forward}) {
            SCOPED_TRACE(QStringLiteral("days %1 %2").arg(days.size()).arg(days.back()).toStdString() +
                         SkipName(skip));
            // The month 1 given here must not narrow a monthly rule: the expected dates come from
            // the whole table of months.
            Event event = Lunar(Repeat::Monthly, 1, false, days.front(), skip);
            // A single day is given by `day` alone and several by `monthDays`, so both ways of
            // stating the days are covered.
            if (days.size() > 1)
                event.monthDays = days;
            const QList<QDate> expected = ReferenceMonthly(days, skip);
            const QList<QDate> got = ExpandEvent(event, kTableFirst, kTableLast);
            ASSERT_EQ(got.size(), expected.size());
            for (qsizetype i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i], expected[i]) << "occurrence " << i;
        }
    }
}

// A window of six weeks (what the month view asks) gives the days the whole expansion gives there:
// a rule without COUNT is not walked from its start month by month, and the months passed over
// keep the INTERVAL's rhythm, across leap months.
TEST(ExpandEvent, LunarMonthlyWindowsAgreeWithTheWholeExpansion)
{
    // The last start is the first day of 闰十一月 of 2033: its fifteenth is 5 January 2034, fourteen
    // days later. Counting intervals from there begins inside a leap month.
    const QDate starts[] = {kTableFirst, QDate(1955, 6, 10), QDate(2033, 12, 22)};
    for (const QDate &start : starts) {
        for (int interval : {1, 2, 3, 5}) {
            for (const auto &[day, skip] : {std::pair{1, Skip::Omit}, std::pair{30, Skip::Forward}}) {
                Event event = Lunar(Repeat::Monthly, 1, false, day, skip);
                event.start = start;
                event.interval = interval;
                const QList<QDate> whole = ExpandEvent(event, kTableFirst, kTableLast);
                // Windows of 42 days begin 97 days apart, so they meet the months at changing
                // places. The last ones may reach beyond the table, where the whole expansion has
                // no dates and the window must have none either.
                for (QDate first = kTableFirst; first < kTableLast; first = first.addDays(97)) {
                    const QDate last = first.addDays(41);
                    QList<QDate> expected;
                    std::copy_if(whole.begin(), whole.end(), std::back_inserter(expected),
                                 [&](QDate d) { return d >= first && d <= last; });
                    ASSERT_EQ(ExpandEvent(event, first, last), expected)
                        << "start " << start.toString(Qt::ISODate).toStdString() << " interval " << interval
                        << " day " << day << " window " << first.toString(Qt::ISODate).toStdString();
                }
            }
        }
    }
}

// ExpandEvents passes over the yearly events that cannot fall in a short range; what it gives is
// what each event expanded alone gives there, for every month, leap month, day at a month's end and
// SKIP, over six-week ranges from 1900 to 2100.
TEST(ExpandEvents, ShortRangesGiveWhatEachEventGivesAlone)
{
    // Each month and SKIP gives six lunar events and three Gregorian ones, which makes 12 * 3 * 9
    // = 324 events in the list.
    QList<Event> events;
    for (int month = 1; month <= 12; ++month) {
        for (Skip skip : {Skip::Backward, Skip::Forward, Skip::Omit}) {
            for (int day : {1, 29, 30})
                for (bool leap : {false, true})
                    events << Lunar(Repeat::Yearly, month, leap, day, skip);
            for (int day : {1, 29, 31}) {
                // Built by the lunar helper and then switched to the Gregorian calendar, which
                // keeps the other settings equal. Day 31 is missing in the shorter months and 29
                // in most Februaries, so SKIP matters here too.
                Event gregorian = Lunar(Repeat::Yearly, month, false, day, skip);
                gregorian.lunar = false;
                events << gregorian;
            }
        }
    }
    // A step of 53 days is no divisor of a year, so the windows begin at different dates from year
    // to year and cross month and year ends in different places. The condition keeps the whole
    // window inside the table.
    for (QDate first = kTableFirst; first.addDays(41) <= kTableLast; first = first.addDays(53)) {
        const QDate last = first.addDays(41);
        QList<Occurrence> alone;
        for (qsizetype i = 0; i < events.size(); ++i)
            for (const QDate &date : ExpandEvent(events[i], first, last))
                alone.append({date, int(i)});
        // The list was filled event by event, so a stable sort by date alone leaves events of the
        // same day in the order of their index, which is the order expected of ExpandEvents.
        std::stable_sort(alone.begin(), alone.end(),
                         [](const Occurrence &a, const Occurrence &b) { return a.date < b.date; });
        ASSERT_EQ(ExpandEvents(events, first, last), alone) << first.toString(Qt::ISODate).toStdString();
    }
}

TEST(ExpandEvent, GregorianLeapDay)
{
    for (Skip skip : {Skip::Omit, Skip::Backward, Skip::Forward}) {
        SCOPED_TRACE(SkipName(skip));
        // The repeat is not set, so the test also relies on a new event being yearly and
        // Gregorian.
        Event event;
        event.month = 2;
        event.day = 29;
        event.skip = skip;
        // Starting before 1900 puts that year into the result. It divides by 100 but not by 400
        // and is no leap year, so it gives 28 February, 1 March or nothing, depending on SKIP.
        event.start = QDate(1896, 2, 29);
        QList<QDate> expected;
        for (int year = 1900; year <= 2100; ++year) {
            if (QDate::isLeapYear(year))
                expected << QDate(year, 2, 29);
            else if (skip == Skip::Backward)
                expected << QDate(year, 2, 28);
            else if (skip == Skip::Forward)
                expected << QDate(year, 3, 1);
        }
        EXPECT_EQ(ExpandEvent(event, QDate(1900, 1, 1), QDate(2100, 12, 31)), expected);
    }
}

// The parts of a rule besides the date, on Gregorian dates where the answer is plain.
TEST(ExpandEvent, IntervalCountUntilExceptions)
{
    struct Case
    {
        const char *name;
        Repeat repeat;
        int day;
        int interval;
        // An empty count means no limit on the number of occurrences, and an invalid `until` means
        // no last day.
        std::optional<int> count;
        QDate until;
        QList<QDate> exceptions;
        Skip skip;
        QDate first, last;
        QList<QDate> expected;
    };
    const QDate start(2024, 1, 31);
    // In the count case the three occurrences are 31 January, 1 March (moved from February) and 31
    // March. The range begins on 1 March, so two of them remain; counting from the range would
    // have added a third. Every second year from 2024 gives 2026 and 2028 in a range that begins
    // in 2025.
    const Case cases[] = {
        {"monthly 31st omitted in short months",
         Repeat::Monthly,
         31,
         1,
         {},
         {},
         {},
         Skip::Omit,
         start,
         QDate(2024, 5, 31),
         {QDate(2024, 1, 31), QDate(2024, 3, 31), QDate(2024, 5, 31)}},
        {"monthly 31st backward",
         Repeat::Monthly,
         31,
         1,
         {},
         {},
         {},
         Skip::Backward,
         start,
         QDate(2024, 4, 30),
         {QDate(2024, 1, 31), QDate(2024, 2, 29), QDate(2024, 3, 31), QDate(2024, 4, 30)}},
        {"count counts from the start, not from the range",
         Repeat::Monthly,
         31,
         1,
         3,
         {},
         {},
         Skip::Forward,
         QDate(2024, 3, 1),
         QDate(2030, 1, 1),
         {QDate(2024, 3, 1), QDate(2024, 3, 31)}},
        {"every second year",
         Repeat::Yearly,
         31,
         2,
         {},
         {},
         {},
         Skip::Omit,
         QDate(2025, 1, 1),
         QDate(2029, 12, 31),
         {QDate(2026, 1, 31), QDate(2028, 1, 31)}},
        {"until is the last",
         Repeat::Yearly,
         31,
         1,
         {},
         QDate(2026, 1, 31),
         {},
         Skip::Omit,
         start,
         QDate(2030, 1, 1),
         {QDate(2024, 1, 31), QDate(2025, 1, 31), QDate(2026, 1, 31)}},
        {"an exception is left out",
         Repeat::Yearly,
         31,
         1,
         {},
         {},
         {QDate(2025, 1, 31)},
         Skip::Omit,
         start,
         QDate(2026, 12, 31),
         {QDate(2024, 1, 31), QDate(2026, 1, 31)}},
        {"nothing before the start",
         Repeat::Yearly,
         31,
         1,
         {},
         {},
         {},
         Skip::Omit,
         QDate(2000, 1, 1),
         QDate(2024, 12, 31),
         {QDate(2024, 1, 31)}},
        {"once", Repeat::Once, 31, 1, {}, {}, {}, Skip::Omit, QDate(2000, 1, 1), QDate(2100, 1, 1), {start}},
        {"a range that ends before it starts",
         Repeat::Yearly,
         31,
         1,
         {},
         {},
         {},
         Skip::Omit,
         QDate(2030, 1, 1),
         QDate(2029, 1, 1),
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Event event;
        event.repeat = c.repeat;
        // January matches the start and matters to the yearly cases; the monthly ones expect dates
        // in other months as well.
        event.month = 1;
        event.day = c.day;
        event.interval = c.interval;
        event.count = c.count;
        event.until = c.until;
        event.exceptions = c.exceptions;
        event.skip = c.skip;
        event.start = start;
        EXPECT_EQ(ExpandEvent(event, c.first, c.last), c.expected);
    }
}

TEST(ExpandEvent, LunarOnlyInsideTheTableAndUnsupportedNever)
{
    Event event = Lunar(Repeat::Yearly, 1, false, 1, Skip::Backward);
    event.start = QDate(1850, 1, 1); // a date before the table does not stop the expansion
    const QList<QDate> dates = ExpandEvent(event, QDate(1800, 1, 1), QDate(2200, 1, 1));
    // One New Year's day for each lunar year from 1900 to 2100, which is 201, although both the
    // start and the range begin earlier.
    ASSERT_EQ(dates.size(), 201);
    EXPECT_EQ(dates.front(), kTableFirst);
    // The other fields still describe a valid yearly event, so the empty result below comes from
    // the unsupported rule alone.
    event.unsupportedRule = QStringLiteral("RSCALE=HEBREW;FREQ=YEARLY");
    EXPECT_TRUE(ExpandEvent(event, QDate(1900, 1, 1), QDate(2100, 1, 1)).isEmpty());
    EXPECT_EQ(RuleText(event), QString::fromUtf16(kUnsupportedRule));
}

TEST(ExpandEvents, SortedByDayThenEvent)
{
    // The fifteenth of the eighth lunar month falls on 25 September in 2026, the same day as the
    // second event, so the position in the list has to decide their order. The third event falls
    // on the last day of the range, which still counts.
    Event a = Lunar(Repeat::Yearly, 8, false, 15, Skip::Backward);
    Event b;
    b.month = 9;
    b.day = 25;
    b.start = QDate(2000, 9, 25);
    Event c;
    c.month = 1;
    c.day = 1;
    c.start = QDate(2000, 1, 1);
    const QList<Occurrence> all = ExpandEvents({a, b, c}, QDate(2026, 9, 1), QDate(2027, 1, 1));
    EXPECT_EQ(all,
              (QList<Occurrence>{{QDate(2026, 9, 25), 0}, {QDate(2026, 9, 25), 1}, {QDate(2027, 1, 1), 2}}));
}

TEST(AgeOn, CompletedAndNominalYears)
{
    struct Case
    {
        const char *name;
        EventKind kind;
        bool lunar;
        int birthYear;
        AgeCount count;
        QDate occurrence;
        std::optional<int> age;
        const char16_t *text;
    };
    // Completed age is the difference of the years, 2026 - 1966 = 60, and nominal age is one more.
    // For a lunar event the year is the lunar one: 20 January 2027 still belongs to lunar 2026, so
    // 2026 - 1950 = 76. A memorial day ignores the nominal setting and counts 2026 - 2006 = 20.
    const Case cases[] = {
        {"lunar birthday, 周岁", EventKind::Birthday, true, 1966, AgeCount::Completed, QDate(2026, 9, 25), 60,
         u"六十岁"},
        {"lunar birthday, 虚岁", EventKind::Birthday, true, 1966, AgeCount::Nominal, QDate(2026, 9, 25), 61,
         u"六十一岁"},
        // 腊月 falls in the next Gregorian year: the lunar year counts.
        {"腊月 birthday in January", EventKind::Birthday, true, 1950, AgeCount::Completed, QDate(2027, 1, 20),
         76, u"七十六岁"},
        {"born before the table", EventKind::Birthday, true, 1890, AgeCount::Completed, QDate(2026, 9, 25),
         136, u"一百三十六岁"},
        {"memorial day in years", EventKind::Memorial, false, 2006, AgeCount::Nominal, QDate(2026, 4, 4), 20,
         u"二十周年"},
        {"the first year", EventKind::Birthday, false, 2026, AgeCount::Completed, QDate(2026, 4, 4), 0,
         u"零岁"},
        {"before the birth",
         EventKind::Birthday,
         false,
         2027,
         AgeCount::Completed,
         QDate(2026, 4, 4),
         {},
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Event event;
        event.kind = c.kind;
        event.lunar = c.lunar;
        event.birthYear = c.birthYear;
        event.ageCount = c.count;
        const auto age = AgeOn(event, c.occurrence);
        EXPECT_EQ(age, c.age);
        // The case before the birth has no age and therefore no text to compare.
        if (age) {
            EXPECT_EQ(AgeText(event, *age), QString::fromUtf16(c.text));
        }
    }
    // A monthly event has no age even when a birth year is set.
    Event monthly;
    monthly.repeat = Repeat::Monthly;
    monthly.birthYear = 2000;
    EXPECT_FALSE(AgeOn(monthly, QDate(2026, 1, 1)));
}

TEST(ChineseNumber, AsSpoken)
{
    // A gap between digits is read as a single 零, so 1005 needs only one. Ten to nineteen drop the
    // leading 一, but 110 keeps it after the hundred.
    const std::pair<int, const char16_t *> cases[] = {
        {0, u"零"},     {7, u"七"},         {10, u"十"},        {15, u"十五"},       {60, u"六十"},
        {100, u"一百"}, {102, u"一百零二"}, {110, u"一百一十"}, {1005, u"一千零五"}, {2033, u"二千零三十三"},
    };
    for (const auto &[number, text] : cases)
        EXPECT_EQ(ChineseNumber(number), QString::fromUtf16(text)) << number;
}

TEST(RuleText, InWords)
{
    Event mid = Lunar(Repeat::Yearly, 8, false, 15, Skip::Backward);
    EXPECT_EQ(RuleText(mid), QStringLiteral("农历八月十五"));
    EXPECT_EQ(RuleText(Lunar(Repeat::Yearly, 4, true, 30, Skip::Backward)), QStringLiteral("农历闰四月三十"));
    Event monthly = Lunar(Repeat::Monthly, 1, false, 1, Skip::Backward);
    monthly.monthDays = {1, 15};
    EXPECT_EQ(RuleText(monthly), QStringLiteral("每月初一、十五"));
    Event gregorian;
    gregorian.month = 3;
    gregorian.day = 8;
    EXPECT_EQ(RuleText(gregorian), QStringLiteral("公历3月8日"));
    // An event that happens once takes its words from the start date; the month 3 and day 8 set
    // above no longer show.
    gregorian.repeat = Repeat::Once;
    gregorian.start = QDate(2026, 5, 1);
    EXPECT_EQ(RuleText(gregorian), QStringLiteral("2026年5月1日"));
}

TEST(KindName, BothWays)
{
    for (EventKind kind :
         {EventKind::Birthday, EventKind::Anniversary, EventKind::Memorial, EventKind::Other})
        EXPECT_EQ(KindFromName(KindName(kind)), kind);
    // A word that names no kind gives an empty result and not 其他, so other categories can be told
    // apart from kinds.
    EXPECT_FALSE(KindFromName(u"家人"));
}

} // namespace
