/*
 * Checks the way from a skin file's text to the drawn calendar face. ReadSkinLayout turns a file
 * into a layout, in which good lines replace built-in values and wrong lines become messages in a
 * string list. ElementRect, ElementText, MakeWindLine and WeatherLineText then turn a layout's
 * entries, or a bare template, into rectangles and lines of text, and these are compared with
 * values worked out by hand. The last SkinLayout test runs the whole path through CalendarWindow
 * and looks at pixels. The tests share no changing state: those that need a file write it into a
 * temporary folder of their own.
 */
#include "ui/calendarwindow.h"
#include "ui/skinlayout.h"

#include "calendar/datetexts.h"
#include "calendar/lunar.h"

#include "support/watchdog.h"
#include "uitest.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A fixed day, so that the two windows compared in AnotherSkinFolderMovesAndRecoloursElements show
// the same texts whatever the clock says.
const QDate kToday(2026, 12, 15);

// The name skin.ini matters, because the messages under test begin with it, as in "skin.ini:4:".
// The QFile's destructor flushes and closes the file on return, so whoever opens the returned path
// finds the whole text. The path is good only while dir lives, since QTemporaryDir removes its
// folder when it is destroyed. The open is checked with EXPECT because ASSERT needs a function
// that returns void.
QString WriteSkinFile(const QTemporaryDir &dir, const QByteArray &text)
{
    const QString path = dir.path() + QStringLiteral("/skin.ini");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
}

// The shipped skin file says what the built-in layout says: neither drifts from the other.
TEST(SkinLayout, ShippedFileIsTheBuiltInLayout)
{
    QStringList problems;
    const SkinLayout shipped = ReadSkinLayout(
        CalendarWindow::DefaultSkinDir(QStringLiteral(ZAVU_SOURCE_DIR)) + QStringLiteral("/skin.ini"),
        &problems);
    // A line that cannot be read leaves the built-in value in place, so the comparison below would
    // not notice it. The empty list of problems rules that out.
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    const SkinLayout builtIn = BuiltInSkinLayout();
    // The loop indexes both lists with the same i, so a difference in size has to end the test
    // here. The elements must also stand in the same order in both.
    ASSERT_EQ(shipped.elements.size(), builtIn.elements.size());
    for (std::size_t i = 0; i < builtIn.elements.size(); ++i)
        EXPECT_TRUE(shipped.elements[i] == builtIn.elements[i])
            << SectionName(builtIn.elements[i].element).toStdString();
    EXPECT_EQ(shipped.background, builtIn.background);
}

TEST(SkinLayout, MissingFileIsTheBuiltInLayoutWithoutProblems)
{
    QStringList problems;
    // A skin folder without a skin.ini is a normal case and gives no message, unlike the FIFO and
    // the device below, which give one each.
    const SkinLayout layout = ReadSkinLayout(QStringLiteral("/nonexistent/skin.ini"), &problems);
    EXPECT_TRUE(problems.isEmpty());
    EXPECT_EQ(layout.elements.size(), BuiltInSkinLayout().elements.size());
}

// A skin file that is a FIFO or a device is refused at once: the face never waits for a writer, and
// /dev/zero is not read without end.
TEST(SkinLayout, AFileThatIsNotRegularIsRefusedWithoutWaiting)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.ini"));
    // Opening a FIFO for reading normally blocks until a writer comes. Mode 0600 lets the test's
    // own user read it, so the refusal cannot come from missing permissions.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath(QStringLiteral("zero.ini"));
    // QFile::link takes the target first and the link's name second. The device gets an ordinary
    // .ini name this way, so a check of the name alone would let it through.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    for (const QString &file : {fifo, zero}) {
        SCOPED_TRACE(file.toStdString());
        // The time limit makes a blocking read fail this test instead of hanging the whole run. A
        // result without a value means the limit ran out.
        const auto problems = WithinSeconds(10,
                                            [&] {
                                                QStringList found;
                                                ReadSkinLayout(file, &found);
                                                return found;
                                            },
                                            {fifo});
        ASSERT_TRUE(problems.has_value()) << "the read blocked";
        ASSERT_EQ(problems->size(), 1);
        EXPECT_TRUE(problems->first().contains(QStringLiteral("not a regular file")) ||
                    problems->first().contains(QStringLiteral("FIFO")) ||
                    problems->first().contains(QStringLiteral("device")))
            << problems->first().toStdString();
    }
}

// Each wrong line is reported with its number and changes nothing; the lines around it still count.
TEST(SkinLayout, WrongLinesAreReportedAndKeepTheBuiltInValues)
{
    QTemporaryDir dir;
    const QString file = WriteSkinFile(dir, "# comment\n"
                                            "[day]\n"
                                            "colour = #102030\n"
                                            "colour = red\n"                 // 4
                                            "rect = 1/2, 3\n"                // 5
                                            "rect = 1/0, 0, 10, 10\n"        // 6
                                            "size = 0\n"                     // 7
                                            "this line has no equals sign\n" // 8
                                            "shade = yes\n"                  // 9
                                            "[clock]\n"                      // 10
                                            "size = 10\n"                    // under it: skipped
                                            "[lunar]\n"
                                            "image = ../../etc/passwd\n" // 13
                                            "text = \"  %2 %1  \"\n"
                                            "align = center\n"
                                            "rect = 1/2+3, 1/4-2, 7, 0/1\n"
                                            "[window]\n"
                                            "background = /tmp/x.png\n"); // 18
    QStringList problems;
    const SkinLayout layout = ReadSkinLayout(file, &problems);
    const QStringList lines = {
        QStringLiteral("skin.ini:4:"),  QStringLiteral("skin.ini:5:"),  QStringLiteral("skin.ini:6:"),
        QStringLiteral("skin.ini:7:"),  QStringLiteral("skin.ini:8:"),  QStringLiteral("skin.ini:9:"),
        QStringLiteral("skin.ini:10:"), QStringLiteral("skin.ini:13:"), QStringLiteral("skin.ini:18:")};
    ASSERT_EQ(problems.size(), lines.size()) << problems.join(u'\n').toStdString();
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(problems[i].startsWith(lines[i])) << problems[i].toStdString();

    const SkinLayout builtIn = BuiltInSkinLayout();
    const ElementLayout &day = layout.element(Element::Day);
    EXPECT_EQ(day.colour, QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(day.left, builtIn.element(Element::Day).left);
    EXPECT_EQ(day.fontPixels, 82);
    const ElementLayout &lunar = layout.element(Element::Lunar);
    EXPECT_EQ(lunar.image, QString());
    // The quotes are removed but the spaces inside them stay, and the placeholders may stand in
    // either order.
    EXPECT_EQ(lunar.text, QStringLiteral("  %2 %1  "));
    EXPECT_EQ(lunar.alignment, Qt::AlignHCenter);
    // The file gives left, top, width and height, while Rect holds the four edges. Left is 253/2+3
    // = 129.5, cut to 129; top is 185/4-2 = 44.25, cut to 44; right is 129+7 = 136. The height 0/1
    // is a valid length of zero, so bottom equals top.
    EXPECT_EQ(ElementRect(lunar, {253, 185}), (Rect{129, 44, 136, 44}));
    EXPECT_EQ(layout.background, QStringLiteral("bk.png"));
}

// A skin file's text is quoted escaped and cut short, and a file of garbage gives a few lines and a
// count, so that no escape sequence of a downloaded skin reaches the terminal.
TEST(SkinLayout, MessagesQuoteTheFileEscapedAndFew)
{
    QTemporaryDir dir;
    QByteArray garbage = "[d\x1b[5may]\n[day]\nco\x1b]0;x\x07lour = 1\nrect = \x1b[2J, 1, 1, 1\n";
    for (int i = 0; i < 100; ++i)
        garbage += "\x1b[2J" + QByteArray(100, 'x') + '\n';
    const QString file = WriteSkinFile(dir, garbage);
    QStringList problems;
    ReadSkinLayout(file, &problems);
    // The first 20 problems are listed and one closing line counts the rest, 103 - 20 = 83.
    ASSERT_EQ(problems.size(), 21) << problems.join(u'\n').toStdString();
    EXPECT_EQ(problems[0], QStringLiteral("skin.ini:1: unknown section [d\\x1b[5may]"));
    EXPECT_EQ(problems[1],
              QStringLiteral("skin.ini:3: unknown key co\\x1b]0;x\\x07lour; the built-in value is kept"));
    EXPECT_EQ(problems[2],
              QStringLiteral(
                  "skin.ini:4: '\\x1b[2J' is not a length (N/D+P, N/D or P); the built-in value is kept"));
    // The cut is counted in the file's own characters, before escaping: ESC, '[', '2' and 'J' are
    // 4, and 36 of the 100 x make 40. Cutting after the escaping could split an escape in the
    // middle.
    EXPECT_EQ(problems[3],
              QStringLiteral("skin.ini:5: not a KEY = VALUE line: \\x1b[2J") + QString(36, u'x') + u'…');
    EXPECT_EQ(problems.last(), QStringLiteral("… and 83 more problems like these"));
}

// The settings file's comment rule: a ';' or '#' after white space ends the value; a colour's '#'
// opens it; a quoted template keeps its ';' and '#'.
TEST(SkinLayout, CommentsAfterValues)
{
    QTemporaryDir dir;
    const QString file = WriteSkinFile(dir, "[window] ; the face\n"
                                            "background = bk.png   # the picture\n"
                                            "[lunar]\n"
                                            "colour = #102030 ; grey-blue\n"
                                            "accent = #c8322b\t# red\n"
                                            "size = 13 ; pixels\n"
                                            "text = \"农历 %1月%2 ; #1\"  ; quoted\n"
                                            "[weekday]\n"
                                            "text = 星期%1 #%2\n"
                                            "font = C#Sans\n");
    QStringList problems;
    const SkinLayout layout = ReadSkinLayout(file, &problems);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    EXPECT_EQ(layout.background, QStringLiteral("bk.png"));
    const ElementLayout &lunar = layout.element(Element::Lunar);
    EXPECT_EQ(lunar.colour, QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(lunar.accent, QColor(0xc8, 0x32, 0x2b));
    EXPECT_EQ(lunar.fontPixels, 13);
    EXPECT_EQ(lunar.text, QStringLiteral("农历 %1月%2 ; #1"));
    const ElementLayout &weekday = layout.element(Element::Weekday);
    EXPECT_EQ(weekday.text, QStringLiteral("星期%1")) << "' #' after white space starts a comment";
    // No white space stands before this '#', so it belongs to the name even without quotes.
    EXPECT_EQ(weekday.fontFamily, QStringLiteral("C#Sans"));
}

TEST(SkinLayout, RectanglesAtTheWindowSize)
{
    const SkinLayout layout = BuiltInSkinLayout();
    // Each Rect lists left, top, right and bottom. The larger window is twice the smaller, yet the
    // edges are not simply doubled: they are worked out anew from the window's size, so
    // YearMonth's right edge goes from 190 to 381. Close moves with the window but stays 10 by 10,
    // as a size in plain pixels does.
    const struct
    {
        Element element;
        Rect at253x185;
        Rect at506x370;
    } cases[] = {
        {Element::YearMonth, {40, 9, 190, 38}, {80, 18, 381, 77}},
        {Element::Close, {226, 16, 236, 26}, {427, 29, 437, 39}},
        {Element::WeatherIcon, {19, 145, 43, 168}, {39, 290, 88, 336}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ElementRect(layout.element(c.element), {253, 185}), c.at253x185)
            << ObjectName(c.element).toStdString();
        EXPECT_EQ(ElementRect(layout.element(c.element), {506, 370}), c.at506x370)
            << ObjectName(c.element).toStdString();
    }
}

TEST(SkinLayout, TemplatesAreFilledInOnePass)
{
    // The third case tells one pass from several: if the values were put in one after another, the
    // "%2" that came from a value would be taken for a placeholder.
    const struct
    {
        const char16_t *textTemplate;
        QStringList values;
        const char16_t *text;
    } cases[] = {
        {u"%1年 %2月", {"2026", "12"}, u"2026年 12月"},
        {u"%2/%1", {"a", "b"}, u"b/a"},
        {u"%1", {"%2"}, u"%2"},               // a value is not a template
        {u"%1 %3 100%", {"x"}, u"x %3 100%"}, // no value: left as it is
        {u"", {"x"}, u""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FillTemplate(QString::fromUtf16(c.textTemplate), c.values), QString::fromUtf16(c.text));

    WeatherRecord record;
    // The month is stored without 月, which the template adds.
    record.lunarMonth = QStringLiteral("十一");
    record.lunarDay = QStringLiteral("初七");
    EXPECT_EQ(ElementText(BuiltInSkinLayout().element(Element::Lunar), record), u"农历  十一月初七");
}

// The widget's lunar line of every day in a leap month names the leap month, and a day outside the
// lunar table says so rather than filling the template with nothing.
TEST(SkinLayout, TheLunarLine)
{
    const SkinLayout layout = BuiltInSkinLayout();
    const ElementLayout &lunarLine = layout.element(Element::Lunar);
    const auto lineOf = [&lunarLine](QDate date) {
        WeatherRecord record;
        SetDateFields(record, DateTextsFor(date));
        return ElementText(lunarLine, record);
    };
    EXPECT_EQ(lineOf(QDate(2023, 3, 22)), u"农历  闰二月初一");
    EXPECT_EQ(lineOf(QDate(2025, 7, 25)), u"农历  闰六月初一");
    // This day and the one before it lie on either side of the border between the eleventh month
    // and its leap month, where only 闰 tells the two names apart.
    EXPECT_EQ(lineOf(QDate(2033, 12, 22)), u"农历  闰十一月初一");
    EXPECT_EQ(lineOf(QDate(2033, 12, 21)), u"农历  十一月三十");
    EXPECT_EQ(lineOf(QDate(2027, 2, 5)), u"农历  腊月廿九");
    int leapDays = 0;
    // The bounds are the first and last days the lunar table covers, which is why the result is
    // used without a check. The days just outside them are tried further down.
    for (QDate date(1900, 1, 31); date <= QDate(2101, 1, 28); date = date.addDays(1)) {
        const auto lunar = GregorianToLunar(date.year(), date.month(), date.day());
        const QString expected = QStringLiteral("农历  %1%2月%3")
                                     .arg(lunar->leap ? QStringLiteral("闰") : QString(),
                                          LunarMonthName(lunar->month), LunarDayName(lunar->day));
        // ASSERT ends the loop at the first wrong day, so that one mistake does not print
        // thousands of failures.
        ASSERT_EQ(lineOf(date), expected) << date.toString(Qt::ISODate).toStdString();
        leapDays += lunar->leap;
    }
    // The expected line is built from the leap flag itself, so the loop cannot tell a wrong flag.
    // This fixed total can.
    EXPECT_EQ(leapDays, 2166);

    for (const QDate outside : {QDate(2101, 1, 29), QDate(2101, 6, 1), QDate(1900, 1, 30), QDate(1800, 1, 1)})
        EXPECT_EQ(lineOf(outside), u"超出农历表范围") << outside.toString(Qt::ISODate).toStdString();
}

TEST(SkinLayout, WindLineBoxesTheAirQualityWord)
{
    const QString shipped = BuiltInSkinLayout().element(Element::WindAirQuality).text;
    // In the second case the wind takes places 0 and 1, two spaces and the label with its colon
    // take 2 to 8, and the word stands at 9, so the range is 9 to 10 with the end left out.
    // Without an air-quality word the shipped template's label goes too, and no trailing spaces
    // remain.
    const struct
    {
        QString textTemplate;
        const char16_t *wind, *airQuality, *text;
        int start, end;
    } cases[] = {
        {shipped, u"微风", u"", u"微风", 0, 0},
        {shipped, u"微风", u"良", u"微风  空气质量:良", 9, 10},
        {shipped, u"", u"优", u"  空气质量:优", 7, 8},
        {QStringLiteral("AQI %2 · %1"), u"北风3级", u"很好", u"AQI 很好 · 北风3级", 4, 6},
        {QStringLiteral("%1"), u"微风", u"良", u"微风", 0, 0},
    };
    for (const auto &c : cases) {
        const WindLine line =
            MakeWindLine(c.textTemplate, QString::fromUtf16(c.wind), QString::fromUtf16(c.airQuality));
        EXPECT_EQ(line.text, QString::fromUtf16(c.text));
        // Equal start and end mean that nothing is boxed, as when the template has no %2.
        EXPECT_EQ(line.highlightStart, c.start) << line.text.toStdString();
        EXPECT_EQ(line.highlightEnd, c.end) << line.text.toStdString();
    }
}

// A second skin folder with its own file: the window takes it without a change of code.
TEST(SkinLayout, AnotherSkinFolderMovesAndRecoloursElements)
{
    const QString appDir = QStringLiteral(ZAVU_SOURCE_DIR);
    CalendarWindow shipped(appDir);
    shipped.setUpFace(kToday);
    CalendarWindow moved(appDir, QStringLiteral(ZAVU_TEST_DATA "/skins/moved"));
    moved.setUpFace(kToday);

    EXPECT_EQ(moved.element(Element::Day)->geometry(), QRect(118, 41, 118, 87));
    EXPECT_EQ(moved.element(Element::Weekday)->geometry(), QRect(0, 0, 129, 16));
    // The lunar line keeps its place, because an element that the second skin does not move falls
    // back to the built-in rectangle.
    EXPECT_EQ(moved.element(Element::Lunar)->geometry(), shipped.element(Element::Lunar)->geometry());
    EXPECT_EQ(moved.element(Element::Weekday)->text(), shipped.element(Element::Weekday)->text());

    moved.recompose();
    const QImage picture = moved.picture();
    // Row 85 runs through the middle of the day's rectangle, which covers rows 41 to 127, so it
    // crosses the figure's strokes. The loop's bounds are that rectangle's left edge and 118 + 118
    // = 236.
    int red = 0;
    for (int x = 118; x < 236; ++x)
        red += Near(Pixel(picture, x, 85), QColor(255, 0, 0), 40);
    EXPECT_GT(red, 10) << "the day number, in red, on the right";
    // The weekday's small strokes are largely edge pixels blended into the paper, so the tolerance
    // is wider and fewer hits are enough.
    int blue = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 129; ++x)
            blue += Near(Pixel(picture, x, y), QColor(0, 0, 255), 60);
    EXPECT_GT(blue, 5) << "the weekday, in blue, at the top left";
}

} // namespace

namespace {

// The weather line names the day its weather is for once that is not the day shown.
TEST(WeatherLineText, OldWeatherNamesItsDay)
{
    WeatherRecord record;
    record.weather = QStringLiteral("晴");
    record.temperature = QStringLiteral("2℃~-8℃");
    const QDate arrived(2026, 12, 15);
    // The day named depends on how far shown lies after arrived: one day gives 昨天, two give 前天,
    // and twenty (4 January 2027) give the date of arrival, without a year. The word replaces the
    // template's 今天, or goes in front with a space when the template has none. An earlier or
    // invalid shown day leaves the template as it is.
    const struct
    {
        const char16_t *textTemplate;
        QDate shown;
        const char16_t *expected;
    } cases[] = {
        {u"今天 %1  %2", arrived, u"今天 晴  2℃~-8℃"},
        {u"今天 %1  %2", arrived.addDays(1), u"昨天 晴  2℃~-8℃"},
        {u"今天 %1  %2", arrived.addDays(2), u"前天 晴  2℃~-8℃"},
        {u"今天 %1  %2", arrived.addDays(20), u"12月15日 晴  2℃~-8℃"},
        {u"%1 %2", arrived.addDays(1), u"昨天 晴 2℃~-8℃"},
        {u"今天 %1  %2", arrived.addDays(-1), u"今天 晴  2℃~-8℃"}, // a clock set back
        {u"今天 %1  %2", QDate(), u"今天 晴  2℃~-8℃"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WeatherLineText(QString::fromUtf16(c.textTemplate), record, arrived, c.shown),
                  QString::fromUtf16(c.expected))
            << c.shown.toString(Qt::ISODate).toStdString();
    // A weather text that holds 今天 itself is left alone.
    record.weather = QStringLiteral("今天有雨");
    // The template "%1" holds no 今天, so 昨天 goes in front. Replacing the word after the values were
    // filled in would wrongly give 昨天有雨.
    EXPECT_EQ(WeatherLineText(QStringLiteral("%1"), record, arrived, arrived.addDays(1)), u"昨天 今天有雨");
}

} // namespace
