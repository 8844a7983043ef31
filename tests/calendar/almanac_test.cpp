/*
 * Checks the almanac built from the shipped files: known days, the ends of its range, the summary
 * text and a holiday schedule added by the user. SetUp moves the user's data folder to a temporary
 * directory, so a schedule on the machine running the tests cannot change a result. The schedule
 * is read while the almanac loads, so a test writes it first and loads afterwards.
 */
#include "calendar/almanac.h"

#include "calendar/sexagenary.h"
#include "support/environment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The almanac of the shipped files, with the user's data folder in a temporary directory.
class AlmanacTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        m_environment.set("XDG_DATA_HOME", QFile::encodeName(m_data.path()).constData());
    }

    // Call it before loading. The folder is made first, since opening a file for writing does not
    // create it. A failed assertion leaves only this helper, and the test goes on.
    void writeUserSchedule(const QByteArray &text)
    {
        ASSERT_TRUE(QDir().mkpath(m_data.path() + QStringLiteral("/zavu")));
        QFile file(UserHolidayFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Fails the test on any problem but still returns the almanac. A test that expects a problem
    // calls LoadAlmanac() itself.
    static AlmanacLoad Load()
    {
        AlmanacLoad loaded = LoadAlmanac(QStringLiteral(ZAVU_SOURCE_DIR));
        EXPECT_TRUE(loaded.problems.isEmpty()) << loaded.problems.join(u'\n').toStdString();
        return loaded;
    }

    QTemporaryDir m_data;
    Environment m_environment;
};

TEST_F(AlmanacTest, KnownDays)
{
    const Almanac almanac = Load().almanac;
    // The first two rows lie either side of the new year: 5 February 2027 is still 丙午 and 马, the
    // next day 丁未 and 羊. 10 October 2026 is a working day without a highlight, so mark and
    // highlight are independent. The last two rows are the ends of the range, where 春节 has no rest
    // mark because no schedule covers 1900.
    const struct
    {
        QDate date;
        const char16_t *highlight;
        HolidayMark mark;
        const char16_t *year, *zodiac;
    } cases[] = {
        {QDate(2027, 2, 6), u"春节", HolidayMark::Rest, u"丁未", u"羊"},
        {QDate(2027, 2, 5), u"除夕", HolidayMark::Rest, u"丙午", u"马"},
        {QDate(2026, 12, 22), u"冬至", HolidayMark::None, u"丙午", u"马"},
        {QDate(2026, 12, 15), u"", HolidayMark::None, u"丙午", u"马"},
        {QDate(2026, 10, 10), u"", HolidayMark::Work, u"丙午", u"马"},
        {QDate(1900, 1, 31), u"春节", HolidayMark::None, u"庚子", u"鼠"},
        {QDate(2101, 1, 28), u"除夕", HolidayMark::None, u"庚申", u"猴"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        const auto day = almanac.day(c.date);
        // The result is dereferenced below, so a missing day has to end the test here.
        ASSERT_TRUE(day);
        EXPECT_EQ(Almanac::Highlight(*day), QString::fromUtf16(c.highlight));
        EXPECT_EQ(day->holiday.mark, c.mark);
        EXPECT_EQ(SexagenaryName(day->yearName), QString::fromUtf16(c.year));
        EXPECT_EQ(ZodiacName(day->yearName), QString::fromUtf16(c.zodiac));
    }
    // A festival comes before the term of the same day.
    const auto qingming = almanac.day(QDate(2026, 4, 5));
    // The day has its solar term as well, so the highlight depends on which is chosen first.
    ASSERT_TRUE(qingming && qingming->term);
    EXPECT_EQ(Almanac::Highlight(*qingming), u"清明节");
}

TEST_F(AlmanacTest, NothingOutsideTheRange)
{
    const Almanac almanac = Load().almanac;
    // One day before the first and one after the last day the almanac knows, then a null date.
    for (const QDate date : {QDate(1900, 1, 30), QDate(2101, 1, 29), QDate()})
        EXPECT_FALSE(almanac.day(date)) << date.toString(Qt::ISODate).toStdString();
}

TEST_F(AlmanacTest, SummaryOfADay)
{
    const Almanac almanac = Load().almanac;
    // Compared whole, so an extra line would fail too. The distances count from the 15th: 15 - 7 =
    // 8 days back, 22 - 15 = 7 days ahead.
    EXPECT_EQ(almanac.summary(QDate(2026, 12, 15)), QStringLiteral("丙午年 庚子月 癸亥日 · 马年\n"
                                                                   "上一节气：大雪 12月7日（8天前）\n"
                                                                   "下一节气：冬至 12月22日（7天后）\n"
                                                                   "下一假日：元旦 1月1日至3日 休3天"));
    const QString national = almanac.summary(QDate(2026, 10, 1));
    // The line ends on both sides make sure this is a line of its own.
    EXPECT_TRUE(national.contains(QStringLiteral("\n今天：国庆节\n"))) << national.toStdString();
    EXPECT_TRUE(national.contains(QStringLiteral("\n今天休息：国庆节\n"))) << national.toStdString();
    // Past the last published schedule the almanac says so.
    EXPECT_TRUE(almanac.summary(QDate(2027, 12, 1)).endsWith(QStringLiteral("\n2028年的放假安排尚未公布")));
    // The year named is the date's own when it has no schedule, as here; December 2027 has one, so
    // there the next year is named.
    EXPECT_TRUE(almanac.summary(QDate(1950, 1, 1)).endsWith(QStringLiteral("\n1950年的放假安排尚未公布")));
}

// A schedule the user adds for a new year is read with the shipped ones, and says nothing: it
// corrects no shipped year.
TEST_F(AlmanacTest, UserScheduleAddsAYear)
{
    // The earliest day stands last, and the three rows still form one holiday across the turn of
    // the year.
    writeUserSchedule(QByteArrayLiteral("date,kind,name\n"
                                        "2028-01-01,休,元旦\n"
                                        "2028-01-02,休,元旦\n"
                                        "2027-12-31,休,元旦\n"));
    const AlmanacLoad loaded = Load();
    EXPECT_TRUE(loaded.problems.isEmpty()) << loaded.problems.join(u'\n').toStdString();
    const Almanac &almanac = loaded.almanac;
    EXPECT_EQ(almanac.day(QDate(2027, 12, 31))->holiday.mark, HolidayMark::Rest);
    // No row names this day: rows for a few days make the whole year count as scheduled.
    EXPECT_TRUE(almanac.day(QDate(2028, 6, 1))->holiday.scheduled);
    EXPECT_TRUE(almanac.summary(QDate(2027, 12, 1))
                    .endsWith(QStringLiteral("下一假日：元旦 12月31日至1月2日 休3天")));
}

TEST_F(AlmanacTest, AMalformedUserScheduleIsReported)
{
    writeUserSchedule(QByteArrayLiteral("2028-13-01,休,元旦\n"));
    const AlmanacLoad loaded = LoadAlmanac(QStringLiteral(ZAVU_SOURCE_DIR));
    ASSERT_EQ(loaded.problems.size(), 1);
    EXPECT_TRUE(loaded.problems[0].startsWith(UserHolidayFile() + QStringLiteral(": line 1:")));
    // The bad row is dropped and the rest still loads: the day exists, but its year stays without
    // a schedule.
    EXPECT_FALSE(loaded.almanac.day(QDate(2028, 1, 1))->holiday.scheduled);
}

} // namespace
