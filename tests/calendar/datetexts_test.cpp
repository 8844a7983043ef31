#include "calendar/datetexts.h"

#include <gtest/gtest.h>

namespace {

TEST(DateTextsFor, Cases)
{
    const struct
    {
        QDate date;
        const char16_t *texts[7];
    } cases[] = {
        {QDate(2014, 3, 5), {u"2014", u"3", u"5", u"二", u"初五", u"三", u"Wednesday"}},
        {QDate(2026, 12, 13), {u"2026", u"12", u"13", u"十一", u"初五", u"日", u"Sunday"}},
        {QDate(2027, 2, 6), {u"2027", u"2", u"6", u"正", u"初一", u"六", u"Saturday"}},
        {QDate(2027, 2, 5), {u"2027", u"2", u"5", u"腊", u"廿九", u"五", u"Friday"}},
        {QDate(2023, 3, 22), {u"2023", u"3", u"22", u"闰二", u"初一", u"三", u"Wednesday"}},
        {QDate(2025, 7, 25), {u"2025", u"7", u"25", u"闰六", u"初一", u"五", u"Friday"}},
        {QDate(2033, 12, 22), {u"2033", u"12", u"22", u"闰十一", u"初一", u"四", u"Thursday"}},
        {QDate(2101, 1, 28), {u"2101", u"1", u"28", u"腊", u"廿九", u"五", u"Friday"}},
    };
    for (const auto &c : cases) {
        const DateTexts t = DateTextsFor(c.date);
        const QString got[7] = {t.year, t.month, t.day, t.lunarMonth, t.lunarDay, t.weekdayCn, t.weekdayEn};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(got[i], QString::fromUtf16(c.texts[i]))
                << c.date.toString(Qt::ISODate).toStdString() << " #" << i;
    }
    // Outside the lunar table: no lunar names, and the record says where the date lies.
    for (const QDate date : {QDate(1800, 1, 1), QDate(1900, 1, 30), QDate(2101, 1, 29)}) {
        const DateTexts outside = DateTextsFor(date);
        EXPECT_EQ(outside.year, QString::number(date.year()));
        EXPECT_TRUE(outside.lunarMonth.isEmpty() && outside.lunarDay.isEmpty());
        WeatherRecord record;
        SetDateFields(record, outside);
        EXPECT_TRUE(IsOutsideLunarTable(record));
    }
    WeatherRecord inside;
    SetDateFields(inside, DateTextsFor(QDate(2101, 1, 28)));
    EXPECT_FALSE(IsOutsideLunarTable(inside));
    EXPECT_FALSE(IsOutsideLunarTable(WeatherRecord{})) << "no date is not a date outside";
    EXPECT_TRUE(DateTextsFor(QDate()).year.isEmpty());
}

} // namespace
