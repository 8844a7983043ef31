/*
 * Reads holiday schedules from CSV text and merges them into one map of days. ParseHolidays checks
 * the lines and yields at most one entry per date; ReadHolidays adds the file access and puts the
 * path before each problem. HolidaySchedule::add asks ScheduleYears whose notice each entry
 * belongs to, sets or erases days in m_days and then records the years in m_years. The queries day
 * and nextBreak answer from these two. A later add overrides an earlier one, so the base schedule
 * has to go in before its corrections.
 */
#include "holidays.h"

#include "lunar.h"

#include "core/printable.h"
#include "core/smallfile.h"

#include <algorithm>

namespace {

// YYYY-MM-DD exactly; an invalid date otherwise. Read at every start, so by hand.
QDate ReadIsoDate(QStringView text)
{
    // Gives -1 when a character is not an ASCII digit. It indexes text without a bounds check, so
    // the size test below has to come before the calls.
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
    // Digits in the right places can still name no day: 2024-02-30 becomes an invalid QDate here.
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
        // Empty parts are kept, so "2024-05-01,无," still has three fields. A comma inside a name
        // makes four and the line is refused.
        const QStringList fields = line.split(u',');
        if (fields.size() != 3) {
            problem(QStringLiteral("'%1' is not DATE,KIND,NAME").arg(Printable(line)));
            continue;
        }
        const QDate date = ReadIsoDate(fields[0].trimmed());
        const QString kind = fields[1].trimmed();
        const QString name = fields[2].trimmed();
        // None stands for 无 and for an unknown kind alike; the check against 无 further down tells
        // them apart.
        const HolidayMark mark = kind == u"休"   ? HolidayMark::Rest
                                 : kind == u"班" ? HolidayMark::Work
                                                 : HolidayMark::None;
        // The almanac prints names between tabs, one day a line: a name may not hold either.
        const bool printableName = std::none_of(name.begin(), name.end(), [](QChar c) {
            return c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0);
        });
        // The first failing check gives the line its one problem. Validity comes first because the
        // later messages format the date. The insert into seen comes last, so a refused line does
        // not claim its date and a good line for the same day further down is still taken; of two
        // good lines the first wins.
        if (!date.isValid())
            problem(QStringLiteral("'%1' is not a date of the form YYYY-MM-DD").arg(Printable(fields[0])));
        else if (IsOutsideLunarTable(date.year(), date.month(), date.day()))
            problem(QStringLiteral("%1 is outside the calendar (1900-01-31 to 2101-01-28)")
                        .arg(date.toString(Qt::ISODate)));
        else if (mark == HolidayMark::None && kind != u"无")
            problem(QStringLiteral("'%1' is neither 休, 班 nor 无").arg(Printable(fields[1])));
        else if (name.isEmpty() && mark != HolidayMark::None)
            problem(QStringLiteral("the day %1 has no holiday name").arg(date.toString(Qt::ISODate)));
        else if (!printableName)
            problem(QStringLiteral("the name '%1' holds a tab or another control character")
                        .arg(Printable(name)));
        else if (!seen.insert(date).second)
            problem(QStringLiteral("%1 is listed again").arg(date.toString(Qt::ISODate)));
        else
            file.entries.push_back({date, mark, name});
    }
    return file;
}

HolidayFile ReadHolidays(const QString &path, bool optional)
{
    HolidayFile read;
    const SmallFile file = ReadSmallFile(path);
    // Being optional excuses a missing file only; one that exists but cannot be read is reported
    // either way.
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
    // Shortened before the path is added, so each line that remains carries the path.
    read.problems = FirstProblems(read.problems);
    for (QString &problem : read.problems)
        problem = path + QStringLiteral(": ") + problem;
    return read;
}

std::vector<int> ScheduleYears(const std::vector<HolidayEntry> &entries)
{
    // Collected in a pass of its own because a 1 January entry may stand after the December days
    // that depend on it.
    std::map<QDate, QString> newYearsDays;
    for (const HolidayEntry &entry : entries) {
        if (entry.date.month() == 1 && entry.date.day() == 1)
            newYearsDays[entry.date] = entry.name;
    }
    std::vector<int> years;
    years.reserve(entries.size());
    for (const HolidayEntry &entry : entries) {
        const int year = entry.date.year();
        bool newYearBreak = false;
        // 2023-12-30 goes to 2024 when it is named 元旦 or shares the name of an entry for
        // 2024-01-01. The lookup sees the entries passed in, not days already in a schedule.
        if (entry.date.month() == 12) {
            const auto next = newYearsDays.find(QDate(year + 1, 1, 1));
            newYearBreak =
                entry.name == u"元旦" || (next != newYearsDays.end() && next->second == entry.name);
        }
        years.push_back(newYearBreak ? year + 1 : year);
    }
    return years;
}

QString DescribeChange(const QString &file, const HolidayYearChange &change)
{
    // Names at most three dates: five days give the first three and "and 2 more".
    const auto dates = [](const QList<QDate> &days) {
        constexpr qsizetype kNamed = 3;
        QStringList named;
        for (qsizetype i = 0; i < std::min(days.size(), kNamed); ++i)
            named << days[i].toString(Qt::ISODate);
        if (days.size() > kNamed)
            named << QStringLiteral("and %1 more").arg(days.size() - kNamed);
        return named.join(u' ');
    };
    QStringList did;
    if (!change.changed.isEmpty())
        did << QStringLiteral("changes %1").arg(dates(change.changed));
    if (!change.added.isEmpty())
        did << QStringLiteral("adds %1").arg(dates(change.added));
    if (!change.cleared.isEmpty())
        did << QStringLiteral("makes %1 ordinary").arg(dates(change.cleared));
    return QStringLiteral("%1 corrects the shipped %2 schedule: it %3; the other %4 shipped days of %2 stay")
        .arg(file)
        .arg(change.year)
        .arg(did.join(QStringLiteral(", ")))
        .arg(change.kept);
}

std::vector<HolidayYearChange> HolidaySchedule::add(const std::vector<HolidayEntry> &entries)
{
    const std::vector<int> years = ScheduleYears(entries);
    std::map<int, HolidayYearChange> changes; // of the years scheduled before
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const HolidayEntry &entry = entries[i];
        const auto before = m_days.find(entry.date);
        // m_years is not updated until the end of add, so a year that this batch introduces counts
        // as unscheduled for all its entries and reports no changes.
        const bool wasScheduled = hasYear(years[i]);
        HolidayYearChange *change = nullptr;
        if (wasScheduled) {
            change = &changes[years[i]];
            change->year = years[i];
        }
        // A 无 day is erased rather than stored, so m_days holds rest and working days only, and a
        // day missing from it reads as ordinary.
        if (entry.mark == HolidayMark::None) {
            if (before != m_days.end()) {
                if (change)
                    change->cleared << entry.date;
                m_days.erase(before);
            }
            continue;
        }
        // Must run before the assignment below: before points at the stored element, which would
        // then already equal the new entry.
        if (change) {
            if (before == m_days.end())
                change->added << entry.date;
            else if (before->second.entry != entry)
                change->changed << entry.date;
        }
        m_days[entry.date] = {entry, years[i]};
    }
    std::set<QDate> touched;
    for (const HolidayEntry &entry : entries)
        touched.insert(entry.date);
    std::vector<HolidayYearChange> result;
    for (auto &[year, change] : changes) {
        if (change.changed.isEmpty() && change.added.isEmpty() && change.cleared.isEmpty())
            continue; // the lines repeat what was there
        // Counted after the merge, so days the entries set must be left out. With 30 days before,
        // one changed and one added, the map holds 31 for the year and 29 are kept.
        change.kept = int(std::count_if(m_days.begin(), m_days.end(), [&, of = year](const auto &day) {
            return day.second.year == of && !touched.contains(day.first);
        }));
        result.push_back(change);
    }
    // Years named by nothing but 无 lines become scheduled too.
    m_years.insert(years.begin(), years.end());
    return result;
}

HolidaySchedule::Day HolidaySchedule::day(QDate date) const
{
    // A named day counts as scheduled even if its calendar year is not: 2023-12-30 may come from
    // the 2024 notice while 2023 has none.
    if (const auto found = m_days.find(date); found != m_days.end())
        return {true, found->second.entry.mark, found->second.entry.name};
    return {hasYear(date.year()), HolidayMark::None, {}};
}

std::optional<HolidayBreak> HolidaySchedule::nextBreak(QDate date) const
{
    // upper_bound starts strictly after date, and the map's date order makes the first match the
    // nearest break.
    for (auto at = m_days.upper_bound(date); at != m_days.end(); ++at) {
        const HolidayEntry &first = at->second.entry;
        // A break that began on or before date is the current one, not the next.
        if (first.mark != HolidayMark::Rest || day(first.date.addDays(-1)).mark == HolidayMark::Rest)
            continue;
        HolidayBreak found{first.name, first.date, first.date, 1};
        // Extends the break while the next stored day follows directly and is a rest day. Rest
        // from 1 to 7 October with work on the 8th gives last = 7 October and days = 7. Names are
        // not compared, so adjoining holidays form one break under the first one's name.
        for (auto next = std::next(at); next != m_days.end() && next->first == found.last.addDays(1) &&
                                        next->second.entry.mark == HolidayMark::Rest;
             ++next) {
            found.last = next->first;
            ++found.days;
        }
        return found;
    }
    return std::nullopt;
}
