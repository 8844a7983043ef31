#include "almanac.h"

#include "sexagenary.h"

#include "core/appdir.h"

namespace {

QString MonthDay(QDate date)
{
    return QStringLiteral("%1月%2日").arg(date.month()).arg(date.day());
}

QString TermLine(const QString &label, const SolarTerm &term, QDate today)
{
    const qint64 days = today.daysTo(term.date);
    return QStringLiteral("%1：%2 %3（%4）")
        .arg(label, SolarTermName(term.index), MonthDay(term.date),
             days < 0 ? QStringLiteral("%1天前").arg(-days) : QStringLiteral("%1天后").arg(days));
}

QString BreakLine(const HolidayBreak &next)
{
    const QString when = next.first == next.last ? MonthDay(next.first)
                                                 : MonthDay(next.first) + QStringLiteral("至") +
                                                       (next.first.month() == next.last.month()
                                                            ? QStringLiteral("%1日").arg(next.last.day())
                                                            : MonthDay(next.last));
    return QStringLiteral("下一假日：%1 %2 休%3天").arg(next.name, when).arg(next.days);
}

} // namespace

Almanac::Almanac(std::vector<Festival> festivals, HolidaySchedule holidays, AlmanacOptions options)
    : m_festivals(std::move(festivals)), m_holidays(std::move(holidays)), m_options(options)
{
}

std::optional<AlmanacDay> Almanac::day(QDate date) const
{
    if (!date.isValid() || date < kFirstAlmanacDay || date > kLastAlmanacDay)
        return std::nullopt;
    const auto lunar = GregorianToLunar(date.year(), date.month(), date.day());
    const auto month = MonthSexagenary(date);
    if (!lunar || !month)
        return std::nullopt;

    AlmanacDay day;
    day.date = date;
    day.lunar = *lunar;
    day.term = SolarTermOn(date);
    day.festivals = FestivalsOn(m_festivals, {date, lunar, lunar->day == LunarMonthDays(*lunar),
                                              day.term ? day.term->index : -1, m_options.southern});
    day.holiday = m_holidays.day(date);
    day.yearName = YearSexagenary(lunar->year);
    day.monthName = *month;
    day.dayName = DaySexagenary(date);
    return day;
}

QString Almanac::Highlight(const AlmanacDay &day)
{
    if (!day.festivals.isEmpty())
        return day.festivals.front();
    return day.term ? SolarTermName(day.term->index) : QString();
}

QString Almanac::summary(QDate today) const
{
    const auto found = day(today);
    if (!found)
        return {};
    QStringList lines;
    lines << QStringLiteral("%1年 %2月 %3日 · %4年")
                 .arg(SexagenaryName(found->yearName), SexagenaryName(found->monthName),
                      SexagenaryName(found->dayName), ZodiacName(found->yearName));

    QStringList names = found->festivals;
    if (found->term && !names.contains(SolarTermName(found->term->index)))
        names << SolarTermName(found->term->index);
    if (!names.isEmpty())
        lines << QStringLiteral("今天：%1").arg(names.join(u'、'));

    if (const auto last = SolarTermOnOrBefore(today.addDays(-1)))
        lines << TermLine(QStringLiteral("上一节气"), *last, today);
    if (const auto next = SolarTermAfter(today))
        lines << TermLine(QStringLiteral("下一节气"), *next, today);

    const HolidaySchedule::Day &holiday = found->holiday;
    if (holiday.mark == HolidayMark::Rest)
        lines << QStringLiteral("今天休息：%1").arg(holiday.name);
    else if (holiday.mark == HolidayMark::Work)
        lines << QStringLiteral("今天调休上班：%1").arg(holiday.name);
    // The next break, when every year up to it has a schedule; else the first year without one, said
    // rather than guessed.
    const auto next = m_holidays.nextBreak(today);
    int year = today.year();
    while (m_holidays.hasYear(year) && !(next && year >= next->first.year()))
        ++year;
    if (next && m_holidays.hasYear(year))
        lines << BreakLine(*next);
    else
        lines << QStringLiteral("%1年的放假安排尚未公布").arg(year);
    return lines.join(u'\n');
}

QString ShippedFestivalFile(const QString &appDir)
{
    return appDir + QStringLiteral("/res/almanac/festivals.txt");
}

QString ShippedHolidayFile(const QString &appDir)
{
    return appDir + QStringLiteral("/res/almanac/holidays-cn.csv");
}

QString UserHolidayFile()
{
    const QString data = XdgDataHome();
    return data.isEmpty() ? QString() : data + QStringLiteral("/zavu/holidays-cn.csv");
}

AlmanacLoad LoadAlmanac(const QString &appDir, AlmanacOptions options)
{
    AlmanacLoad load;
    FestivalFile festivals = ReadFestivals(ShippedFestivalFile(appDir));
    HolidayFile shipped = ReadHolidays(ShippedHolidayFile(appDir), false);
    HolidayFile own = ReadHolidays(UserHolidayFile(), true);
    HolidaySchedule holidays;
    holidays.add(shipped.entries);
    load.problems << festivals.problems << shipped.problems << own.problems;
    for (const HolidayYearChange &change : holidays.add(own.entries))
        load.problems << DescribeChange(UserHolidayFile(), change);
    load.almanac = Almanac(std::move(festivals.festivals), std::move(holidays), options);
    return load;
}
