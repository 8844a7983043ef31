#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <set>
#include <vector>

// The State Council's yearly schedules of public holidays (休) and make-up working days (班), read
// from CSV files: comment lines starting with #, the header "date,kind,name", then one line a day:
// YYYY-MM-DD,休|班,NAME, a day from 1900-01-31 to 2101-01-28 and a name without control characters.
// A year's schedule is its notice: a December day of 元旦 (or named like the next 1 January, the New
// Year break that starts in December) belongs to the next year's. Days of a scheduled year that no
// line names are ordinary days; in a year without a schedule nothing is known.
//
// The user's own file is laid over the shipped one day by day: each of its lines sets its day, and
// the kind 无 (YYYY-MM-DD,无,NAME or YYYY-MM-DD,无,) makes a shipped day an ordinary one again. A
// year the shipped file lacks becomes scheduled by the user's lines; a shipped year keeps every day
// the user's lines do not name.

enum class HolidayMark { None, Rest, Work }; // None: an ordinary day (a 无 line)

struct HolidayEntry
{
    QDate date;
    HolidayMark mark = HolidayMark::None;
    QString name;

    friend bool operator==(const HolidayEntry &, const HolidayEntry &) = default;
};

struct HolidayFile
{
    std::vector<HolidayEntry> entries;
    QStringList problems; // "line N: ...", one per line that was skipped
};

// Reads the text of a schedule file; a line that cannot be read is reported and skipped, with what
// it quotes of the line escaped and shortened.
HolidayFile ParseHolidays(const QByteArray &text);
// Reads the file at path; a missing file is no problem when it is optional. Its problems name the
// file; a file with many bad lines gives the first few and a count.
HolidayFile ReadHolidays(const QString &path, bool optional);

// The year whose notice each entry belongs to, in the entries' order: a December day goes with the
// next year when it is named 元旦 or like the next year's 1 January among the entries.
std::vector<int> ScheduleYears(const std::vector<HolidayEntry> &entries);

// What one add() did to a year that was scheduled before it.
struct HolidayYearChange
{
    int year = 0;
    QList<QDate> changed; // named before, now with another kind or name
    QList<QDate> added;   // not named before
    QList<QDate> cleared; // named before, an ordinary day now (无)
    int kept = 0;         // days named before that the entries did not touch

    friend bool operator==(const HolidayYearChange &, const HolidayYearChange &) = default;
};

// One line for standard error: what file's lines did to a scheduled year.
QString DescribeChange(const QString &file, const HolidayYearChange &change);

// A run of days off: the days of one holiday in a row.
struct HolidayBreak
{
    QString name;
    QDate first;
    QDate last;
    int days = 0;

    friend bool operator==(const HolidayBreak &, const HolidayBreak &) = default;
};

class HolidaySchedule
{
public:
    // What the schedules say of a day.
    struct Day
    {
        bool scheduled = false; // the year's schedule is known
        HolidayMark mark = HolidayMark::None;
        QString name;
    };

    // Lays the entries over the schedule day by day: each sets its day (a 无 entry makes it an
    // ordinary day); the days no entry names stay as they were, and the entries' years become
    // scheduled. Returns what changed in the years that were scheduled already (none where the
    // entries only repeat them).
    std::vector<HolidayYearChange> add(const std::vector<HolidayEntry> &entries);

    bool hasYear(int year) const { return m_years.contains(year); }
    QList<int> years() const { return QList<int>(m_years.begin(), m_years.end()); }
    Day day(QDate date) const;
    // The first break that starts after date; nothing when no schedule says.
    std::optional<HolidayBreak> nextBreak(QDate date) const;

private:
    struct Named
    {
        HolidayEntry entry;
        int year = 0; // whose notice names it
    };
    std::map<QDate, Named> m_days;
    std::set<int> m_years;
};
