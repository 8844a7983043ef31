#include "calendar/holidays.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace {

HolidaySchedule Shipped()
{
    const HolidayFile file =
        ReadHolidays(QStringLiteral(ZAVU_SOURCE_DIR "/res/almanac/holidays-cn.csv"), false);
    EXPECT_TRUE(file.problems.isEmpty()) << file.problems.join(u'\n').toStdString();
    HolidaySchedule schedule;
    schedule.add(file.entries);
    return schedule;
}

// The National Day week of 2026 as the State Council published it: 1 to 7 October off, Saturday
// 10 October a working day; 中秋节 on its own days before.
TEST(Holidays, NationalDayWeek2026)
{
    const HolidaySchedule schedule = Shipped();
    const struct
    {
        QDate date;
        HolidayMark mark;
        const char16_t *name;
    } cases[] = {
        {QDate(2026, 9, 20), HolidayMark::Work, u"国庆节"},
        {QDate(2026, 9, 25), HolidayMark::Rest, u"中秋节"},
        {QDate(2026, 9, 30), HolidayMark::None, u""},
        {QDate(2026, 10, 1), HolidayMark::Rest, u"国庆节"},
        {QDate(2026, 10, 7), HolidayMark::Rest, u"国庆节"},
        {QDate(2026, 10, 8), HolidayMark::None, u""},
        {QDate(2026, 10, 10), HolidayMark::Work, u"国庆节"},
        {QDate(2026, 10, 11), HolidayMark::None, u""},
    };
    for (const auto &c : cases) {
        const HolidaySchedule::Day day = schedule.day(c.date);
        EXPECT_TRUE(day.scheduled);
        EXPECT_EQ(day.mark, c.mark) << c.date.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(day.name, QString::fromUtf16(c.name));
    }
}

TEST(Holidays, YearsWithoutScheduleAreUnknown)
{
    const HolidaySchedule schedule = Shipped();
    EXPECT_EQ(schedule.years().front(), 2000);
    EXPECT_EQ(schedule.years().back(), 2027);
    EXPECT_FALSE(schedule.day(QDate(2028, 10, 1)).scheduled);
    EXPECT_FALSE(schedule.day(QDate(1999, 10, 1)).scheduled);
    // The last day of 1999 is in the notice for 2000.
    EXPECT_EQ(schedule.day(QDate(1999, 12, 31)).mark, HolidayMark::Rest);
}

TEST(Holidays, TheNextBreak)
{
    const HolidaySchedule schedule = Shipped();
    const struct
    {
        QDate date;
        std::optional<HolidayBreak> expected;
    } cases[] = {
        {QDate(2026, 12, 15), HolidayBreak{QStringLiteral("元旦"), QDate(2027, 1, 1), QDate(2027, 1, 3), 3}},
        // During a break, the next one is the one after it.
        {QDate(2026, 10, 3), HolidayBreak{QStringLiteral("元旦"), QDate(2027, 1, 1), QDate(2027, 1, 3), 3}},
        {QDate(2026, 9, 28),
         HolidayBreak{QStringLiteral("国庆节"), QDate(2026, 10, 1), QDate(2026, 10, 7), 7}},
        {QDate(2027, 10, 1), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(schedule.nextBreak(c.date), c.expected) << c.date.toString(Qt::ISODate).toStdString();
}

// A user's file laid over the shipped schedule: what each kind of line does to the days around it,
// and what is said about a shipped year it touches.
TEST(Holidays, UserLinesAreLaidOverTheShippedDays)
{
    struct Mark
    {
        QDate date;
        HolidayMark mark;
        const char16_t *name;
    };
    const Mark springFestival2026{QDate(2026, 2, 17), HolidayMark::Rest, u"春节"};
    const Mark springFestival2027{QDate(2027, 2, 6), HolidayMark::Rest, u"春节"};
    const struct
    {
        const char *what;
        const char *file;
        std::vector<Mark> days;
        std::vector<HolidayYearChange> changes;
    } cases[] = {
        {"a newly published year, its New Year break starting in December",
         "2027-12-31,休,元旦\n2028-01-01,休,元旦\n2028-01-02,休,元旦\n2028-01-23,班,春节\n",
         {{QDate(2027, 12, 31), HolidayMark::Rest, u"元旦"},
          {QDate(2028, 1, 23), HolidayMark::Work, u"春节"},
          {QDate(2028, 5, 1), HolidayMark::None, u""},
          springFestival2027},
         {}},
        {"a December day named like the next 1 January goes with that year",
         "2027-12-31,休,元旦节\n2028-01-01,休,元旦节\n",
         {{QDate(2027, 12, 31), HolidayMark::Rest, u"元旦节"}, springFestival2027},
         {}},
        {"a December day of a shipped year under another name corrects that year",
         "2027-12-31,休,New Year\n",
         {{QDate(2027, 12, 31), HolidayMark::Rest, u"New Year"}, springFestival2027},
         {{2027, {}, {QDate(2027, 12, 31)}, {}, 34}}},
        {"one corrected day of a shipped year",
         "2026-10-10,休,国庆节\n",
         {{QDate(2026, 10, 10), HolidayMark::Rest, u"国庆节"},
          {QDate(2026, 10, 7), HolidayMark::Rest, u"国庆节"},
          springFestival2026},
         {{2026, {QDate(2026, 10, 10)}, {}, {}, 38}}},
        {"a shipped day made ordinary",
         "2026-10-10,无,\n2026-10-09,无,国庆节\n",
         {{QDate(2026, 10, 10), HolidayMark::None, u""}, springFestival2026},
         {{2026, {}, {}, {QDate(2026, 10, 10)}, 38}}},
        {"lines that repeat the shipped ones change nothing and say nothing",
         "2026-10-01,休,国庆节\n2026-10-10,班,国庆节\n",
         {{QDate(2026, 10, 10), HolidayMark::Work, u"国庆节"}, springFestival2026},
         {}},
        {"an added day of a shipped year",
         "2026-12-31,休,元旦前夕\n",
         {{QDate(2026, 12, 31), HolidayMark::Rest, u"元旦前夕"}, springFestival2026},
         {{2026, {}, {QDate(2026, 12, 31)}, {}, 39}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        HolidaySchedule schedule = Shipped();
        const HolidayFile own = ParseHolidays(QByteArray(c.file));
        ASSERT_TRUE(own.problems.isEmpty()) << own.problems.join(u'\n').toStdString();
        EXPECT_EQ(schedule.add(own.entries), c.changes);
        for (const Mark &day : c.days) {
            const HolidaySchedule::Day found = schedule.day(day.date);
            EXPECT_TRUE(found.scheduled) << day.date.toString(Qt::ISODate).toStdString();
            EXPECT_EQ(found.mark, day.mark) << day.date.toString(Qt::ISODate).toStdString();
            EXPECT_EQ(found.name, QString::fromUtf16(day.name));
        }
    }
}

TEST(Holidays, WhatAUserFileDidIsSaidInOneLine)
{
    const HolidayYearChange change{
        2026,
        {QDate(2026, 10, 10)},
        {QDate(2026, 12, 28), QDate(2026, 12, 29), QDate(2026, 12, 30), QDate(2026, 12, 31)},
        {QDate(2026, 2, 28)},
        36};
    EXPECT_EQ(DescribeChange(QStringLiteral("/h/holidays-cn.csv"), change),
              QStringLiteral("/h/holidays-cn.csv corrects the shipped 2026 schedule: it changes 2026-10-10, "
                             "adds 2026-12-28 2026-12-29 2026-12-30 and 1 more, makes 2026-02-28 "
                             "ordinary; the other 36 shipped days of 2026 stay"));
}

TEST(Holidays, MalformedLinesAreReportedAndSkipped)
{
    const HolidayFile file = ParseHolidays(QByteArrayLiteral("2026-02-30,休,春节\n"
                                                             "2026-10-01,假,国庆节\n"
                                                             "2026-10-01,休\n"
                                                             "2026-10-01,休,\n"
                                                             "2026/10/01,休,国庆节\n"
                                                             "2026-10-01,休,国庆节\n"
                                                             "2026-10-01,班,国庆节\n"
                                                             "2026-1-01,休,元旦\n"
                                                             "2026-10-0x,休,国庆节\n"
                                                             "２０２６-10-02,休,国庆节\n"));
    ASSERT_EQ(file.entries.size(), 1u);
    EXPECT_EQ(file.entries[0],
              (HolidayEntry{QDate(2026, 10, 1), HolidayMark::Rest, QStringLiteral("国庆节")}));
    ASSERT_EQ(file.problems.size(), 9);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(file.problems[i].startsWith(QStringLiteral("line %1:").arg(i + 1)));
    for (int i = 5; i < 9; ++i)
        EXPECT_TRUE(file.problems[i].startsWith(QStringLiteral("line %1:").arg(i + 2)));
}

// Lines whose names or dates the almanac could not print or show: refused with the line number,
// what they quote escaped.
TEST(Holidays, NamesAndDatesTheCalendarCannotShowAreRefused)
{
    const struct
    {
        const char *line;
        const char16_t *problem; // empty: accepted
    } cases[] = {
        {"2026-10-01,休,国庆\t节", u"line 1: the name '国庆\\t节' holds a tab or another control character"},
        {"2026-10-01,休,国庆\x1b[31m节",
         u"line 1: the name '国庆\\x1b[31m节' holds a tab or another control character"},
        {"9999-01-01,休,元旦", u"line 1: 9999-01-01 is outside the calendar (1900-01-31 to 2101-01-28)"},
        {"1900-01-30,休,春节", u"line 1: 1900-01-30 is outside the calendar (1900-01-31 to 2101-01-28)"},
        {"2101-01-29,休,元旦", u"line 1: 2101-01-29 is outside the calendar (1900-01-31 to 2101-01-28)"},
        {"2101-01-28,休,春节", u""},
        {"1900-01-31,班,春节", u""},
        {"2026-10-01,无,", u""},
        {"2026-10-01,假\x1b]0;title\x07,国庆节", u"line 1: '假\\x1b]0;title\\x07' is neither 休, 班 nor 无"},
        {"\x1b[2J2026-10-01,休,国庆节", u"line 1: '\\x1b[2J2026-10-01' is not a date of the form YYYY-MM-DD"},
        {"2026-10-01 休 国庆节 \xc2\x9b\xe2\x80\xae",
         u"line 1: '2026-10-01 休 国庆节 \\x9b\\u{202e}' is not DATE,KIND,NAME"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const HolidayFile file = ParseHolidays(QByteArray(c.line));
        if (QStringView(c.problem).isEmpty()) {
            EXPECT_TRUE(file.problems.isEmpty()) << file.problems.join(u'\n').toStdString();
            EXPECT_EQ(file.entries.size(), 1u);
        } else {
            EXPECT_EQ(file.problems, QStringList{QString::fromUtf16(c.problem)});
            EXPECT_TRUE(file.entries.empty());
        }
    }
}

// A file of random bytes gives a few lines on standard error, with no control character in them.
TEST(Holidays, AFileOfRandomBytesGivesAFewEscapedLines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("holidays-cn.csv"));
    std::mt19937 random(27);
    QByteArray bytes(qsizetype(256) * 1024, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(random());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    const HolidayFile read = ReadHolidays(path, true);
    EXPECT_TRUE(read.entries.empty());
    ASSERT_EQ(read.problems.size(), 6);
    EXPECT_TRUE(read.problems.back().contains(QStringLiteral("more problems like these")));
    for (const QString &problem : read.problems) {
        EXPECT_TRUE(problem.startsWith(path + QStringLiteral(": "))) << problem.toStdString();
        EXPECT_LT(problem.size(), path.size() + 120) << problem.toStdString();
        for (const QChar c : problem)
            EXPECT_FALSE(c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0))
                << problem.toStdString();
    }
}

TEST(Holidays, OptionalFilesMayBeMissing)
{
    EXPECT_TRUE(ReadHolidays(QStringLiteral("/nonexistent/holidays.csv"), true).problems.isEmpty());
    EXPECT_EQ(ReadHolidays(QStringLiteral("/nonexistent/holidays.csv"), false).problems.size(), 1);
    EXPECT_EQ(ReadHolidays(QStringLiteral("/proc"), true).problems.size(), 1);
}

} // namespace
