#include "calendar/sexagenary.h"

#include <QDate>

#include <gtest/gtest.h>

namespace {

TEST(Sexagenary, NamesRunThroughTheCycle)
{
    EXPECT_EQ(SexagenaryName(0), u"甲子");
    EXPECT_EQ(SexagenaryName(1), u"乙丑");
    EXPECT_EQ(SexagenaryName(10), u"甲戌");
    EXPECT_EQ(SexagenaryName(59), u"癸亥");
    EXPECT_EQ(ZodiacName(YearSexagenary(2026)), u"马");
    EXPECT_EQ(ZodiacName(YearSexagenary(2027)), u"羊");
    for (const int outside : {-1, 60})
        EXPECT_TRUE(SexagenaryName(outside).isEmpty() && ZodiacName(outside).isEmpty());
}

// The four pillars of known days, as lunar(1) gives them with its Four Column Calculation (pillar
// year and month by the 节): the day of 立春 itself, the days between 立春 and 春节 and before 立春,
// the first supported day and the days around the year's turn.
TEST(Sexagenary, KnownDays)
{
    const struct
    {
        QDate date;
        const char16_t *pillarYear, *month, *day;
    } cases[] = {
        {QDate(1949, 10, 1), u"己丑", u"癸酉", u"甲子"},  {QDate(2000, 1, 1), u"己卯", u"丙子", u"戊午"},
        {QDate(2026, 12, 15), u"丙午", u"庚子", u"癸亥"}, {QDate(2026, 2, 3), u"乙巳", u"己丑", u"戊申"},
        {QDate(2026, 2, 4), u"丙午", u"庚寅", u"己酉"},   {QDate(2027, 2, 6), u"丁未", u"壬寅", u"丙辰"},
        {QDate(1900, 1, 31), u"己亥", u"丁丑", u"甲辰"},  {QDate(2049, 12, 31), u"己巳", u"丙子", u"庚辰"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        const auto year = PillarYear(c.date);
        const auto month = MonthSexagenary(c.date);
        ASSERT_TRUE(year && month);
        EXPECT_EQ(SexagenaryName(YearSexagenary(*year)), QString::fromUtf16(c.pillarYear));
        EXPECT_EQ(SexagenaryName(*month), QString::fromUtf16(c.month));
        EXPECT_EQ(SexagenaryName(DaySexagenary(c.date)), QString::fromUtf16(c.day));
    }
}

// The day cycle never skips: consecutive days, across the Gregorian reform's leap rules too.
TEST(Sexagenary, DaysFollowEachOther)
{
    for (QDate date(1900, 1, 1); date < QDate(2101, 1, 1); date = date.addDays(1))
        ASSERT_EQ(DaySexagenary(date.addDays(1)), (DaySexagenary(date) + 1) % 60)
            << date.toString().toStdString();
}

TEST(Sexagenary, NothingBeyondTheTermTable)
{
    EXPECT_FALSE(MonthSexagenary(QDate(1899, 12, 31)));
    EXPECT_FALSE(MonthSexagenary(QDate(1900, 1, 5))); // before 1900's 小寒 the 节 in force is 1899's
    EXPECT_TRUE(MonthSexagenary(QDate(2101, 12, 31)));
    EXPECT_FALSE(PillarYear(QDate(2102, 1, 1)));
    EXPECT_FALSE(MonthSexagenary(QDate()));
}

} // namespace
