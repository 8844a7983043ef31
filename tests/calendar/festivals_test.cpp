#include "calendar/festivals.h"

#include "calendar/solarterms.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

std::vector<Festival> Shipped()
{
    const FestivalFile file = ReadFestivals(QStringLiteral(ZAVU_SOURCE_DIR "/res/almanac/festivals.txt"));
    EXPECT_TRUE(file.problems.isEmpty()) << file.problems.join(u'\n').toStdString();
    return file.festivals;
}

QStringList On(const std::vector<Festival> &festivals, QDate date, bool southern = false)
{
    const auto lunar = GregorianToLunar(date.year(), date.month(), date.day());
    const auto term = SolarTermOn(date);
    return FestivalsOn(festivals, {date, lunar, lunar && lunar->day == LunarMonthDays(*lunar),
                                   term ? term->index : -1, southern});
}

// The shipped file on days whose festivals are known: 除夕 on 三十 and on 廿九, a leap month's
// double of a festival day, the festivals of the solar terms, the Nth Sundays, two festivals on one
// day (the lunar one first) and an ordinary day.
TEST(Festivals, ShippedFileOnKnownDays)
{
    const std::vector<Festival> festivals = Shipped();
    const struct
    {
        QDate date;
        QStringList expected;
    } cases[] = {
        {QDate(2027, 2, 6), {QStringLiteral("春节")}},
        {QDate(2021, 2, 11), {QStringLiteral("除夕")}}, // 腊月三十
        {QDate(2027, 2, 5), {QStringLiteral("除夕")}},  // 腊月廿九, the month's last day
        {QDate(2021, 2, 10), {}},                       // 廿九 of a month with 三十
        {QDate(2009, 5, 28), {QStringLiteral("端午节")}},
        {QDate(2009, 6, 27), {}}, // 闰五月初五
        {QDate(2020, 5, 27), {}}, // 闰四月初五 ... and nothing of 四月 either
        {QDate(2026, 4, 5), {QStringLiteral("清明节")}},
        {QDate(2026, 12, 22), {QStringLiteral("冬至")}},
        {QDate(2026, 5, 10), {QStringLiteral("母亲节")}},
        {QDate(2026, 6, 21), {QStringLiteral("父亲节")}},
        {QDate(2026, 6, 14), {}}, // the second Sunday of June
        {QDate(2020, 10, 1), {QStringLiteral("中秋节"), QStringLiteral("国庆节")}},
        {QDate(2026, 3, 3), {QStringLiteral("元宵节")}},
        {QDate(2026, 12, 15), {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(On(festivals, c.date), c.expected) << c.date.toString(Qt::ISODate).toStdString();
}

TEST(Festivals, SouthernXiaonianIsADayLater)
{
    const std::vector<Festival> festivals = Shipped();
    // 腊月廿三 and 廿四 of lunar year 2026.
    const QDate northern(2027, 1, 30);
    ASSERT_EQ(GregorianToLunar(2027, 1, 30)->day, 23);
    EXPECT_EQ(On(festivals, northern), QStringList{QStringLiteral("小年")});
    EXPECT_EQ(On(festivals, northern, true), QStringList());
    EXPECT_EQ(On(festivals, northern.addDays(1), true), QStringList{QStringLiteral("小年")});
}

// A malformed line is reported with its number and skipped; the rest of the file still counts.
TEST(Festivals, MalformedLinesAreReportedAndSkipped)
{
    const FestivalFile file = ParseFestivals(QByteArrayLiteral("01-01 before-any-section\n"
                                                               "[lunar]\n"
                                                               "01-01 春节\n"
                                                               "13-01 十三月\n"
                                                               "01-31 三十一\n"
                                                               "01-01\n"
                                                               "[gregorian]\n"
                                                               "02-30 二月三十\n"
                                                               "02-29 闰日\n"
                                                               "05-Sun6 第六个周日\n"
                                                               "01-last 月末\n"
                                                               "[term]\n"
                                                               "大暑 大暑\n"
                                                               "大热 大热\n"
                                                               "[solar]\n"
                                                               "01-01 x\n"
                                                               "# a comment\n"
                                                               "\n"));
    ASSERT_EQ(file.festivals.size(), 3u);
    EXPECT_EQ(file.festivals[0].name, u"春节");
    EXPECT_EQ(file.festivals[1].name, u"闰日");
    EXPECT_EQ(file.festivals[2].term, SolarTermIndex(u"大暑"));
    const QStringList expectedLines = {QStringLiteral("line 1:"),  QStringLiteral("line 4:"),
                                       QStringLiteral("line 5:"),  QStringLiteral("line 6:"),
                                       QStringLiteral("line 8:"),  QStringLiteral("line 10:"),
                                       QStringLiteral("line 11:"), QStringLiteral("line 14:"),
                                       QStringLiteral("line 15:"), QStringLiteral("line 16:")};
    ASSERT_EQ(file.problems.size(), expectedLines.size()) << file.problems.join(u'\n').toStdString();
    for (qsizetype i = 0; i < expectedLines.size(); ++i)
        EXPECT_TRUE(file.problems[i].startsWith(expectedLines[i])) << file.problems[i].toStdString();
}

TEST(Festivals, UnreadableFilesAreOneProblem)
{
    QTemporaryDir dir;
    for (const QString &path : {dir.path() + QStringLiteral("/missing.txt"), dir.path()}) {
        const FestivalFile file = ReadFestivals(path);
        EXPECT_TRUE(file.festivals.empty());
        ASSERT_EQ(file.problems.size(), 1);
        EXPECT_TRUE(file.problems[0].startsWith(path)) << file.problems[0].toStdString();
    }
}

} // namespace
