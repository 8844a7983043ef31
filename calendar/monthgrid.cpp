/*
 * Turns an Almanac's days into the texts of a month view, keeping no state between calls.
 * MakeMonthGrid checks the month, fills the headings, then walks 42 consecutive dates and gives
 * each cell at most one label. DayFooter spells out what a cell has no room for, such as further
 * festivals and the sexagenary names. Both take today from the caller, so neither reads the clock.
 */
#include "monthgrid.h"

#include "datetexts.h"
#include "sexagenary.h"

namespace {

// Numbers months consecutively across year ends, so a range needs one comparison at each end:
// December 2025 is 24311, January 2026 is 24312.
int MonthNumber(int year, int month)
{
    return year * 12 + month - 1;
}

} // namespace

QString DistanceFromToday(QDate today, QDate day)
{
    const qint64 days = today.daysTo(day);
    switch (days) {
    case -2:
        return QStringLiteral("前天");
    case -1:
        return QStringLiteral("昨天");
    case 0:
        return QStringLiteral("今天");
    case 1:
        return QStringLiteral("明天");
    case 2:
        return QStringLiteral("后天");
    default:
        return days < 0 ? QStringLiteral("%1天前").arg(-days) : QStringLiteral("%1天后").arg(days);
    }
}

QStringList DayFooter(const Almanac &almanac, QDate day, QDate today)
{
    const auto found = almanac.day(day);
    if (!found)
        return {};
    QStringList first = {
        QStringLiteral("%1月%2日 星期%3").arg(day.month()).arg(day.day()).arg(WeekdayCn(day.dayOfWeek() % 7)),
        DistanceFromToday(today, day)};
    QStringList names = found->festivals;
    // A term that is also among the day's festivals is named only once.
    if (found->term && !names.contains(SolarTermName(found->term->index)))
        names << SolarTermName(found->term->index);
    if (!names.isEmpty())
        first << names.join(u'、');
    // The holiday's name, unless the day's festival has said it already ("春节 · 休").
    const QString holiday = names.contains(found->holiday.name) ? QString() : found->holiday.name + u' ';
    if (found->holiday.mark == HolidayMark::Rest)
        first << holiday + QStringLiteral("休");
    else if (found->holiday.mark == HolidayMark::Work)
        first << holiday + QStringLiteral("调休上班");
    const LunarDate &lunar = found->lunar;
    const QString lunarDate = QStringLiteral("农历%1%2").arg(LunarMonthTitle(lunar), LunarDayName(lunar.day));
    const QString names60 = QStringLiteral("%1年 %2月 %3日")
                                .arg(SexagenaryName(found->yearName), SexagenaryName(found->monthName),
                                     SexagenaryName(found->dayName));
    return {first.join(QStringLiteral(" · ")),
            QStringList{lunarDate, names60, ZodiacName(found->yearName) + u'年'}.join(QStringLiteral(" · "))};
}

std::optional<MonthGrid> MakeMonthGrid(const Almanac &almanac, int year, int month, Qt::DayOfWeek weekStart,
                                       QDate today)
{
    const int number = MonthNumber(year, month);
    // The month needs its own check because the number alone cannot tell month 13 of 2026 from
    // January 2027: both give 24324.
    if (month < 1 || month > 12 || number < MonthNumber(kFirstGridYear, kFirstGridMonth) ||
        number > MonthNumber(kLastGridYear, kLastGridMonth) ||
        (weekStart != Qt::Monday && weekStart != Qt::Sunday))
        return std::nullopt;

    MonthGrid grid;
    grid.year = year;
    grid.month = month;
    grid.title = QStringLiteral("%1年%2月").arg(year).arg(month);
    // A lunar year can begin inside the month, so the 15th decides. In 2026 春节 is 17 February, and
    // that February still reads 乙巳年 蛇年.
    if (const auto middle = almanac.day(QDate(year, month, 15)))
        grid.lunarYear =
            QStringLiteral("%1年 %2年").arg(SexagenaryName(middle->yearName), ZodiacName(middle->yearName));
    for (int i = 0; i < 7; ++i)
        grid.weekdays[std::size_t(i)] = WeekdayCn((weekStart % 7 + i) % 7); // WeekdayCn counts from Sunday

    const QDate first(year, month, 1);
    // Days shown before the 1st, from 0 to 6. 1 December 2026 is a Tuesday: (2 - 1 + 7) % 7 = 1
    // for weeks from Monday, (2 - 7 + 7) % 7 = 2 from Sunday. Even 6 + 31 days fit the 42 cells.
    const int lead = (first.dayOfWeek() - weekStart + 7) % 7;
    QDate date = first.addDays(-lead);
    for (MonthCell &cell : grid.cells) {
        cell.date = date;
        cell.inMonth = date.month() == month;
        cell.today = date == today;
        cell.weekend = date.dayOfWeek() >= Qt::Saturday;
        // A day without an almanac keeps its date and flags but gets no label or mark. The grid of
        // February 1900 begins with such days, before the lunar table's first day.
        if (const auto day = almanac.day(date)) {
            cell.mark = day->holiday.mark;
            if (!day->festivals.isEmpty()) {
                cell.labelKind = MonthCell::Label::Festival;
                cell.label = day->festivals.front();
            } else if (day->term) {
                cell.labelKind = MonthCell::Label::Term;
                cell.label = SolarTermName(day->term->index);
            } else if (day->lunar.day == 1) {
                cell.labelKind = MonthCell::Label::LunarMonth;
                cell.label = LunarMonthTitle(day->lunar);
            } else {
                cell.labelKind = MonthCell::Label::LunarDay;
                cell.label = LunarDayName(day->lunar.day);
            }
        }
        date = date.addDays(1);
    }
    return grid;
}
