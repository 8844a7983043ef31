#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

// One of the user's dates as zavu works with it. The file (events/eventfile.*) keeps everything
// else the calendar file says of it; this is what the widget and the command line need.

// Written as a CATEGORIES value in Chinese, so that other calendars show it as it is meant.
enum class EventKind { Birthday, Anniversary, Memorial, Other };

enum class Repeat { Once, Yearly, Monthly };

// What happens in a year or month without the day (30 in a 29-day month, 29 February) or without
// the leap month: RFC 7529's SKIP. Backward takes the last day of the month (the ordinary month for
// a leap month), as people keep these dates; Forward the next day (the month after); Omit none.
enum class Skip { Omit, Backward, Forward };

// How an age is counted: 周岁 (completed years) or 虚岁 (one at birth, one more each new year).
enum class AgeCount { Completed, Nominal };

struct Reminder
{
    // From the start of the event's day: -86400 * 3 is three days before at midnight, 9 * 3600 at
    // nine on the day.
    qint64 offsetSeconds = 0;
    friend bool operator==(const Reminder &, const Reminder &) = default;
};

struct Event
{
    QString uid;
    QString name;
    EventKind kind = EventKind::Other;
    bool lunar = false;
    Repeat repeat = Repeat::Yearly;
    // The date it repeats on: a lunar month (1-12, leapMonth for 闰) and day (1-30), or a Gregorian
    // month and day. For a monthly repeat only the day counts. For Once, start is the date.
    int month = 1;
    bool leapMonth = false;
    int day = 1;
    Skip skip = Skip::Backward;
    // The first day it may fall on (DTSTART); occurrences before it do not exist.
    QDate start;
    // The year of birth (or of the first time), lunar for a lunar event; it may be before 1900.
    std::optional<int> birthYear;
    AgeCount ageCount = AgeCount::Completed;
    QList<Reminder> reminders;

    // A repeat zavu reads but cannot expand (another RSCALE, an unsupported BY-part, an unknown
    // frequency): the event is kept as it is in the file and has no occurrences. The rule's text.
    QString unsupportedRule;

    // The rule as the file holds it, for one that is not plain: INTERVAL, COUNT, UNTIL, EXDATE and
    // several BYMONTHDAY values (每月初一、十五) are read and expanded.
    int interval = 1;
    std::optional<int> count;
    QDate until;
    QList<int> monthDays; // the days when there are several; empty: just day
    QList<QDate> exceptions;

    friend bool operator==(const Event &, const Event &) = default;
};

// What a rule zavu cannot expand is called wherever it is shown.
inline constexpr auto kUnsupportedRule = u"不支持的重复规则";

QString KindName(EventKind kind); // 生日, 纪念日, 忌日, 其他
std::optional<EventKind> KindFromName(QStringView name);

struct Occurrence
{
    QDate date;
    int event = 0; // index into the list expanded
    friend bool operator==(const Occurrence &, const Occurrence &) = default;
};

// The days event falls on from first to last (both included), in order. Lunar events exist only in
// the lunar table's range (1900-01-31 to 2101-01-28); an unsupported rule has none.
QList<QDate> ExpandEvent(const Event &event, QDate first, QDate last);

// Every event's occurrences from first to last, by date (and by the events' order within a day).
QList<Occurrence> ExpandEvents(const QList<Event> &events, QDate first, QDate last);

// The age (or years since) on an occurrence of a yearly event with a birth year: the lunar year of
// the day for a lunar event, the Gregorian year otherwise, less the birth year; one more as 虚岁.
// Nothing without a birth year, for a monthly event, or before the birth year.
std::optional<int> AgeOn(const Event &event, QDate occurrence);

// The age in words as the footer shows it: "六十岁", "一百零二岁"; "周年" for what is not a birthday
// ("三十周年").
QString AgeText(const Event &event, int age);

// The repeat in words: "农历八月十五", "农历闰四月三十", "每月初一、十五", "公历3月8日",
// "每月15日", "2026年5月1日"; kUnsupportedRule for a rule that is not expanded.
QString RuleText(const Event &event);

// A number as spoken, for ages and years: 0 to 9999.
QString ChineseNumber(int number);
