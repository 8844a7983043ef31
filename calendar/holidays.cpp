#include "holidays.h"

#include "core/smallfile.h"

#include <algorithm>

namespace {

// YYYY-MM-DD exactly; an invalid date otherwise. Read at every start, so by hand.
QDate ReadIsoDate(QStringView text)
{
    const auto digits = [&](qsizetype from, qsizetype count) {
        int value = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            if (text[i] < u'0' || text[i] > u'9')
                return -1;
            value = value * 10 + (text[i].unicode() - u'0');
        }
        return value;
    };
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-')
        return {};
    const int year = digits(0, 4);
    const int month = digits(5, 2);
    const int day = digits(8, 2);
    return year < 0 || month < 0 || day < 0 ? QDate() : QDate(year, month, day);
}

} // namespace

HolidayFile ParseHolidays(const QByteArray &text)
{
    HolidayFile file;
    std::set<QDate> seen;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto problem = [&](const QString &what) {
            file.problems << QStringLiteral("line %1: %2").arg(i + 1).arg(what);
        };
        const QString line = QString::fromUtf8(lines[i]).trimmed();
        if (line.isEmpty() || line.startsWith(u'#') || line == u"date,kind,name")
            continue;
        const QStringList fields = line.split(u',');
        if (fields.size() != 3) {
            problem(QStringLiteral("'%1' is not DATE,KIND,NAME").arg(line));
            continue;
        }
        const QDate date = ReadIsoDate(fields[0].trimmed());
        const QString kind = fields[1].trimmed();
        const QString name = fields[2].trimmed();
        if (!date.isValid())
            problem(QStringLiteral("'%1' is not a date of the form YYYY-MM-DD").arg(fields[0]));
        else if (kind != u"休" && kind != u"班")
            problem(QStringLiteral("'%1' is neither 休 nor 班").arg(fields[1]));
        else if (name.isEmpty())
            problem(QStringLiteral("the day %1 has no holiday name").arg(fields[0]));
        else if (!seen.insert(date).second)
            problem(QStringLiteral("%1 is listed again").arg(fields[0]));
        else
            file.entries.push_back({date, kind == u"休" ? HolidayMark::Rest : HolidayMark::Work, name});
    }
    return file;
}

HolidayFile ReadHolidays(const QString &path, bool optional)
{
    HolidayFile read;
    const SmallFile file = ReadSmallFile(path);
    if (file.status == SmallFile::Status::Missing) {
        if (!optional)
            read.problems << path + QStringLiteral(": no such file");
        return read;
    }
    if (file.status == SmallFile::Status::Unreadable) {
        read.problems << file.problem;
        return read;
    }
    read = ParseHolidays(file.bytes);
    for (QString &problem : read.problems)
        problem = path + QStringLiteral(": ") + problem;
    return read;
}

int ScheduleYear(const HolidayEntry &entry)
{
    return entry.date.month() == 12 && entry.name == u"元旦" ? entry.date.year() + 1 : entry.date.year();
}

void HolidaySchedule::add(const std::vector<HolidayEntry> &entries)
{
    std::set<int> years;
    for (const HolidayEntry &entry : entries)
        years.insert(ScheduleYear(entry));
    std::erase_if(m_days, [&](const auto &day) { return years.contains(ScheduleYear(day.second)); });
    for (const HolidayEntry &entry : entries)
        m_days[entry.date] = entry;
    m_years.insert(years.begin(), years.end());
}

HolidaySchedule::Day HolidaySchedule::day(QDate date) const
{
    if (const auto found = m_days.find(date); found != m_days.end())
        return {true, found->second.mark, found->second.name};
    return {hasYear(date.year()), HolidayMark::None, {}};
}

std::optional<HolidayBreak> HolidaySchedule::nextBreak(QDate date) const
{
    for (auto at = m_days.upper_bound(date); at != m_days.end(); ++at) {
        const HolidayEntry &first = at->second;
        // A break that began on or before date is the current one, not the next.
        if (first.mark != HolidayMark::Rest || day(first.date.addDays(-1)).mark == HolidayMark::Rest)
            continue;
        HolidayBreak found{first.name, first.date, first.date, 1};
        for (auto next = std::next(at); next != m_days.end() && next->first == found.last.addDays(1) &&
                                        next->second.mark == HolidayMark::Rest;
             ++next) {
            found.last = next->first;
            ++found.days;
        }
        return found;
    }
    return std::nullopt;
}
