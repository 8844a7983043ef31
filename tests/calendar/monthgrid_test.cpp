/*
 * Builds month grids from the almanac in the source tree and compares their cells, titles and
 * weekday headings with dates worked out beforehand. Today is passed in as 15 December 2026
 * throughout, so no result depends on the clock or on the day the tests run. Cells are looked up
 * by date rather than by position, which lets a table of expectations name just the days that
 * matter. The same almanac and the same today then serve the checks of the distance text and of
 * the selected day's two-line footer.
 */
#include "calendar/monthgrid.h"

#include <gtest/gtest.h>

namespace {

// Loaded on the first call and kept until the program ends, so the tests share one copy and the
// returned reference stays valid.
const Almanac &Shipped()
{
    static const Almanac kAlmanac = LoadAlmanac(QStringLiteral(ZAVU_SOURCE_DIR)).almanac;
    return kAlmanac;
}

// Searches the whole grid, including the days of neighbouring months that fill its weeks. The
// result refers into grid.cells, so the grid must outlive it.
const MonthCell &CellOf(const MonthGrid &grid, QDate date)
{
    for (const MonthCell &cell : grid.cells) {
        if (cell.date == date)
            return cell;
    }
    // A non-fatal failure, since gtest's fatal ones cannot be used in a function that returns a
    // value. The static empty cell gives the caller something valid to refer to, and the test goes
    // on.
    ADD_FAILURE() << date.toString(Qt::ISODate).toStdString() << " is not in the grid";
    static const MonthCell kNone;
    return kNone;
}

struct ExpectedCell
{
    QDate date;
    MonthCell::Label kind;
    const char16_t *label;
    HolidayMark mark;
};

// Checks just the listed dates; other cells may hold anything. A mismatch does not stop the loop,
// so one run reports every differing day.
void ExpectCells(const MonthGrid &grid, std::initializer_list<ExpectedCell> cells)
{
    for (const ExpectedCell &e : cells) {
        // The comparisons below do not print the date themselves; the trace adds it to their
        // failures.
        SCOPED_TRACE(e.date.toString(Qt::ISODate).toStdString());
        const MonthCell &cell = CellOf(grid, e.date);
        EXPECT_EQ(cell.labelKind, e.kind);
        EXPECT_EQ(cell.label, QString::fromUtf16(e.label));
        EXPECT_EQ(cell.mark, e.mark);
    }
}

using Label = MonthCell::Label;

TEST(MonthGrid, December2026)
{
    const auto grid = MakeMonthGrid(Shipped(), 2026, 12, Qt::Monday, QDate(2026, 12, 15));
    // Fatal, because the lines below dereference the optional.
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->title, u"2026年12月");
    EXPECT_EQ(grid->lunarYear, u"丙午年 马年");
    EXPECT_EQ(grid->weekdays.front(), u"一");
    EXPECT_EQ(grid->weekdays.back(), u"日");
    // The 1st is a Tuesday, so the grid opens on Monday 30 November. It closes on 10 January, a
    // span of 42 days or six weeks, though five would hold the month.
    EXPECT_EQ(grid->cells.front().date, QDate(2026, 11, 30));
    EXPECT_FALSE(grid->cells.front().inMonth);
    EXPECT_EQ(grid->cells.back().date, QDate(2027, 1, 10));
    const MonthCell &today = CellOf(*grid, QDate(2026, 12, 15));
    EXPECT_TRUE(today.today && today.inMonth && !today.weekend);
    EXPECT_TRUE(CellOf(*grid, QDate(2026, 12, 19)).weekend);
    // These fix which label wins: a lunar month's first day shows the month's name instead of 初一,
    // and 冬至, though a solar term, counts as a festival. 1 January shows that days outside the
    // month keep their label and mark.
    ExpectCells(*grid, {
                           {QDate(2026, 12, 7), Label::Term, u"大雪", HolidayMark::None},
                           {QDate(2026, 12, 9), Label::LunarMonth, u"十一月", HolidayMark::None},
                           {QDate(2026, 12, 15), Label::LunarDay, u"初七", HolidayMark::None},
                           {QDate(2026, 12, 22), Label::Festival, u"冬至", HolidayMark::None},
                           {QDate(2027, 1, 1), Label::Festival, u"元旦", HolidayMark::Rest},
                       });
}

// 春节 2027: the holiday's days off and its make-up working day, 立春 before it, 元宵 after.
TEST(MonthGrid, February2027)
{
    const auto grid = MakeMonthGrid(Shipped(), 2027, 2, Qt::Monday, QDate(2026, 12, 15));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->cells.front().date, QDate(2027, 2, 1)) << "a month that starts on the week's first day";
    // The 1st to the 5th still belong to 丙午年; the year named is the one that begins on the 6th,
    // within the month.
    EXPECT_EQ(grid->lunarYear, u"丁未年 羊年");
    // Label and mark are independent: the 7th has a plain lunar day yet is a day off, and the
    // 14th, a Sunday, is a working day. On the 6th the festival outranks the lunar month's name.
    ExpectCells(*grid, {
                           {QDate(2027, 2, 4), Label::Term, u"立春", HolidayMark::None},
                           {QDate(2027, 2, 5), Label::Festival, u"除夕", HolidayMark::Rest},
                           {QDate(2027, 2, 6), Label::Festival, u"春节", HolidayMark::Rest},
                           {QDate(2027, 2, 7), Label::LunarDay, u"初二", HolidayMark::Rest},
                           {QDate(2027, 2, 13), Label::LunarDay, u"初八", HolidayMark::Rest},
                           {QDate(2027, 2, 14), Label::LunarDay, u"初九", HolidayMark::Work},
                           {QDate(2027, 2, 20), Label::Festival, u"元宵节", HolidayMark::None},
                       });
    for (const MonthCell &cell : grid->cells)
        EXPECT_FALSE(cell.today);
}

TEST(MonthGrid, LeapMonthTakesItsName)
{
    const auto grid = MakeMonthGrid(Shipped(), 2025, 7, Qt::Monday, QDate(2026, 12, 15));
    ASSERT_TRUE(grid);
    ExpectCells(*grid, {{QDate(2025, 7, 25), Label::LunarMonth, u"闰六月", HolidayMark::None},
                        {QDate(2025, 7, 26), Label::LunarDay, u"初二", HolidayMark::None}});
    EXPECT_EQ(LunarMonthTitle({2025, 1, false, 1}), u"正月");
    EXPECT_EQ(LunarMonthTitle({2025, 12, false, 1}), u"腊月");
    // Named for the lunar month: the twelfth one begins in January 2026.
    const auto december = MakeMonthGrid(Shipped(), 2026, 1, Qt::Monday, QDate(2026, 12, 15));
    ASSERT_TRUE(december);
    ExpectCells(*december, {{QDate(2026, 1, 19), Label::LunarMonth, u"腊月", HolidayMark::None}});
    const auto eleventh = MakeMonthGrid(Shipped(), 2033, 12, Qt::Monday, QDate(2026, 12, 15));
    ASSERT_TRUE(eleventh);
    ExpectCells(*eleventh, {{QDate(2033, 12, 22), Label::LunarMonth, u"闰十一月", HolidayMark::None}});
}

TEST(MonthGrid, WeeksFromSunday)
{
    const auto grid = MakeMonthGrid(Shipped(), 2026, 12, Qt::Sunday, QDate(2026, 12, 15));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->weekdays.front(), u"日");
    EXPECT_EQ(grid->weekdays[1], u"一");
    EXPECT_EQ(grid->cells.front().date, QDate(2026, 11, 29));
    // Tuesday the 1st is the third cell when weeks start on Sunday, one place later than in a grid
    // from Monday.
    EXPECT_EQ(grid->cells[2].date, QDate(2026, 12, 1));
}

// February 1900 and December 2100 are the ends; the days before the lunar table have no text.
TEST(MonthGrid, TheFirstAndLastMonths)
{
    const auto first = MakeMonthGrid(Shipped(), 1900, 2, Qt::Monday, QDate(2026, 12, 15));
    ASSERT_TRUE(first);
    ExpectCells(*first, {{QDate(1900, 1, 30), Label::None, u"", HolidayMark::None},
                         {QDate(1900, 1, 31), Label::Festival, u"春节", HolidayMark::None}});
    const auto last = MakeMonthGrid(Shipped(), 2100, 12, Qt::Monday, QDate(2026, 12, 15));
    ASSERT_TRUE(last);
    // The closing week runs into January 2101, a month that is itself refused below, and its days
    // must still have labels.
    EXPECT_EQ(last->cells.back().date.year(), 2101);
    for (const MonthCell &cell : last->cells)
        EXPECT_NE(cell.labelKind, Label::None) << cell.date.toString(Qt::ISODate).toStdString();

    // Each entry breaks one limit: a month before or after the range, a month number above 12 or
    // below 1, and a week start other than the Monday and Sunday used above.
    const struct
    {
        int year, month;
        Qt::DayOfWeek weekStart;
    } refused[] = {{1900, 1, Qt::Monday},
                   {2101, 1, Qt::Monday},
                   {2026, 13, Qt::Monday},
                   {2026, 0, Qt::Monday},
                   {2026, 12, Qt::Wednesday}};
    for (const auto &r : refused)
        EXPECT_FALSE(MakeMonthGrid(Shipped(), r.year, r.month, r.weekStart, QDate(2026, 12, 15)))
            << r.year << '-' << r.month;
}

TEST(MonthGrid, DistanceFromToday)
{
    const QDate today(2026, 12, 15);
    // Words cover up to two days either way and numbers start at three. Long distances stay in
    // days, as with 400.
    const struct
    {
        int days;
        const char16_t *text;
    } cases[] = {{-400, u"400天前"}, {-3, u"3天前"}, {-2, u"前天"}, {-1, u"昨天"},  {0, u"今天"},
                 {1, u"明天"},       {2, u"后天"},   {3, u"3天后"}, {53, u"53天后"}};
    for (const auto &c : cases)
        EXPECT_EQ(DistanceFromToday(today, today.addDays(c.days)), QString::fromUtf16(c.text)) << c.days;
}

// The selected day's two lines: the day, its distance, its festivals or term and its holiday; then the
// lunar date with its month's name and the sexagenary names (lunar(1)'s, at noon).
TEST(MonthGrid, DayFooter)
{
    const QDate today(2026, 12, 15);
    // On 6 February the festival already says 春节, so the holiday adds just 休; on the 7th there is
    // no festival and the holiday's name is written out. Days with neither end after the distance.
    // 8 January 2027 is still in 丙午年, as the lunar year turns on 6 February.
    const struct
    {
        QDate day;
        const char16_t *first;
        const char16_t *second;
    } cases[] = {
        {today, u"12月15日 星期二 · 今天", u"农历十一月初七 · 丙午年 庚子月 癸亥日 · 马年"},
        {QDate(2026, 12, 22), u"12月22日 星期二 · 7天后 · 冬至",
         u"农历十一月十四 · 丙午年 庚子月 庚午日 · 马年"},
        {QDate(2027, 2, 6), u"2月6日 星期六 · 53天后 · 春节 · 休",
         u"农历正月初一 · 丁未年 壬寅月 丙辰日 · 羊年"},
        {QDate(2027, 2, 7), u"2月7日 星期日 · 54天后 · 春节 休",
         u"农历正月初二 · 丁未年 壬寅月 丁巳日 · 羊年"},
        {QDate(2026, 10, 10), u"10月10日 星期六 · 66天前 · 国庆节 调休上班",
         u"农历九月初一 · 丙午年 戊戌月 丁巳日 · 马年"},
        {QDate(2025, 7, 25), u"7月25日 星期五 · 508天前", u"农历闰六月初一 · 乙巳年 癸未月 乙未日 · 蛇年"},
        {QDate(2027, 1, 8), u"1月8日 星期五 · 24天后", u"农历腊月初一 · 丙午年 辛丑月 丁亥日 · 马年"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(DayFooter(Shipped(), c.day, today),
                  QStringList({QString::fromUtf16(c.first), QString::fromUtf16(c.second)}));
    }
    // Without a lunar date the whole footer is empty, not just its second line.
    EXPECT_TRUE(DayFooter(Shipped(), QDate(1900, 1, 30), today).isEmpty());
}

} // namespace
