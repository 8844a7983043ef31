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
    };
    for (const auto &c : cases) {
        const DateTexts t = DateTextsFor(c.date);
        const QString got[7] = {t.year, t.month, t.day, t.lunarMonth, t.lunarDay, t.weekdayCn, t.weekdayEn};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(got[i], QString::fromUtf16(c.texts[i]))
                << c.date.toString(Qt::ISODate).toStdString() << " #" << i;
    }
    const DateTexts outside = DateTextsFor(QDate(1800, 1, 1));
    EXPECT_EQ(outside.year, u"1800");
    EXPECT_TRUE(outside.lunarMonth.isEmpty() && outside.lunarDay.isEmpty());
    EXPECT_TRUE(DateTextsFor(QDate()).year.isEmpty());
}

} // namespace
