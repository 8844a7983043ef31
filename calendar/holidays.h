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
// YYYY-MM-DD,休|班,NAME. A year's schedule is its notice: a December day of 元旦 belongs to the next
// year's. Days of a scheduled year that no line names are ordinary days; in a year without a schedule
// nothing is known.

enum class HolidayMark { None, Rest, Work };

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

// Reads the text of a schedule file; a line that cannot be read is reported and skipped.
HolidayFile ParseHolidays(const QByteArray &text);
// Reads the file at path; a missing file is no problem when it is optional.
HolidayFile ReadHolidays(const QString &path, bool optional);

// The year whose notice an entry belongs to.
int ScheduleYear(const HolidayEntry &entry);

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

    // Takes the entries' years: each replaces what the schedule held for that year.
    void add(const std::vector<HolidayEntry> &entries);

    bool hasYear(int year) const { return m_years.contains(year); }
    QList<int> years() const { return QList<int>(m_years.begin(), m_years.end()); }
    Day day(QDate date) const;
    // The first break that starts after date; nothing when no schedule says.
    std::optional<HolidayBreak> nextBreak(QDate date) const;

private:
    std::map<QDate, HolidayEntry> m_days;
    std::set<int> m_years;
};
