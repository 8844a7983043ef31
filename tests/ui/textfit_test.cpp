// Every text the widget and the month view can show, drawn with the shipped skin and the real fonts,
// and measured against the rectangle it is drawn in; and the contrast of the drawn text to the paper
// under it, measured in the drawn pictures.
#include "ui/calendarwindow.h"
#include "ui/monthview.h"
#include "ui/skinelement.h"

#include "calendar/datetexts.h"
#include "calendar/monthgrid.h"
#include "calendar/solarterms.h"
#include "gateway/weathermaps.h"

#include "uitest.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

const QDate kFirstDay(1900, 1, 31); // the lunar table's first day
const QDate kLastDay(2100, 12, 31);

const Almanac &Shipped()
{
    static const Almanac kAlmanac = LoadAlmanac(QStringLiteral(ZAVU_SOURCE_DIR)).almanac;
    return kAlmanac;
}

// Whether two pixels differ visibly.
bool Differs(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 12;
}

// The bounding box of the pixels of area that differ between two pictures; empty when none does.
QRect InkBox(const QImage &drawn, const QImage &blank, const QRect &area)
{
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (Differs(drawn.pixelColor(x, y), blank.pixelColor(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

// The contrast of text to its local background, from a drawn picture: the background is the commonest
// colour of area, the ink the pixels that differ from it; the ink's colour is that of the tenth of
// those pixels most unlike the background (the strokes' middles, where the edges are blended into the
// paper), averaged. 0 without ink.
double InkContrast(const QImage &picture, const QRect &area)
{
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[picture.pixelColor(x, y).rgb()];
    const QColor background(std::max_element(counts.begin(), counts.end(), [](auto a, auto b) {
                                return a.second < b.second;
                            })->first);
    std::vector<std::pair<double, QColor>> ink;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            if (Differs(pixel, background))
                ink.emplace_back(ContrastRatio(pixel, background), pixel);
        }
    if (ink.empty())
        return 0;
    std::sort(ink.begin(), ink.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    const std::size_t tenth = std::max<std::size_t>(1, ink.size() / 10);
    double red = 0, green = 0, blue = 0;
    for (std::size_t i = 0; i < tenth; ++i) {
        red += ink[i].second.redF();
        green += ink[i].second.greenF();
        blue += ink[i].second.blueF();
    }
    return ContrastRatio(QColor::fromRgbF(float(red / tenth), float(green / tenth), float(blue / tenth)),
                         background);
}

// The widget with the shipped skin, the almanac and the fonts the skin names.
class ShippedWidget : public testing::Test
{
protected:
    ShippedWidget() : window(QStringLiteral(ZAVU_SOURCE_DIR))
    {
        window.setUp();
        window.showDate(QDate(2026, 12, 15));
    }

    // The picture of one element alone, with text and accent, over its slice of the background.
    QImage drawLine(Element which, const QString &text, const QString &accent = {}, int highlightStart = 0,
                    int highlightEnd = 0)
    {
        SkinElement *line = window.element(which);
        line->setText(text);
        line->setAccent(accent, window.layout().element(which).accent);
        line->setHighlightRange(highlightStart, highlightEnd);
        QImage picture = NewPicture(CalendarWindow::kWidth, CalendarWindow::kHeight);
        line->draw(&picture, Rect::FromQRect(line->geometry()));
        return picture;
    }

    // The texts that draw ink on the element's edges: cut by its rectangle (or touching it, where the
    // text runs on): each with the failing box. The highlight's box may reach the top and bottom, a
    // left-aligned line the left edge, where it starts.
    struct Line
    {
        QString text;
        QString accent;
        int highlightStart = 0;
        int highlightEnd = 0;
    };
    QStringList overflowing(Element which, const std::vector<Line> &lines)
    {
        const QRect rect = window.element(which)->geometry();
        const QImage blank = drawLine(which, QString());
        QStringList failures;
        for (const Line &line : lines) {
            const QImage drawn =
                drawLine(which, line.text, line.accent, line.highlightStart, line.highlightEnd);
            const QRect ink = InkBox(drawn, blank, rect);
            const bool boxed = line.highlightEnd > line.highlightStart;
            // A left-aligned line starts at the rectangle's left edge by design.
            const bool left = window.element(which)->alignment() == Qt::AlignLeft;
            const QRect inside = rect.adjusted(left ? 0 : 1, boxed ? 0 : 1, -1, boxed ? 0 : -1);
            if (ink.isEmpty() || !inside.contains(ink))
                failures << QStringLiteral("%1 %2: ink %3,%4 %5x%6 in %7,%8 %9x%10")
                                .arg(line.text, line.accent)
                                .arg(ink.x())
                                .arg(ink.y())
                                .arg(ink.width())
                                .arg(ink.height())
                                .arg(rect.x())
                                .arg(rect.y())
                                .arg(rect.width())
                                .arg(rect.height());
        }
        return failures;
    }

    QString text(Element which, const WeatherRecord &record) const
    {
        return ElementText(window.layout().element(which), record);
    }

    CalendarWindow window;
};

// Every day of 1900-2100 draws its date lines, with the lunar line's festival or term, inside their
// rectangles; so do leap months (the lunar line names them 闰十一月) with the longest festival names,
// which no real day combines.
TEST_F(ShippedWidget, EveryDaysDateLinesFitTheirRectangles)
{
    std::map<Element, std::set<std::pair<QString, QString>>> texts;
    std::set<QString> accents{QString()};
    std::set<QString> lunarDays;
    for (QDate date = kFirstDay; date <= kLastDay; date = date.addDays(1)) {
        WeatherRecord record;
        SetDateFields(record, DateTextsFor(date));
        const auto day = Shipped().day(date);
        const QString accent = day ? Almanac::Highlight(*day) : QString();
        accents.insert(accent);
        lunarDays.insert(record.lunarDay);
        texts[Element::Lunar].emplace(text(Element::Lunar, record), accent);
        for (const Element which : {Element::YearMonth, Element::Day, Element::Weekday})
            texts[which].emplace(text(which, record), QString());
    }
    ASSERT_GT(accents.size(), 40U) << "festivals and the 24 terms";
    ASSERT_TRUE(accents.count(QStringLiteral("中秋节")) && accents.count(QStringLiteral("劳动节")));
    // Every month as a leap month, with the longest day names and every festival and term.
    const QStringList months{QStringLiteral("正"), QStringLiteral("二"),   QStringLiteral("三"),
                             QStringLiteral("四"), QStringLiteral("五"),   QStringLiteral("六"),
                             QStringLiteral("七"), QStringLiteral("八"),   QStringLiteral("九"),
                             QStringLiteral("十"), QStringLiteral("十一"), QStringLiteral("十二"),
                             QStringLiteral("冬"), QStringLiteral("腊")};
    for (const QString &month : months) {
        for (const QString &day : lunarDays) {
            WeatherRecord record;
            record.lunarMonth = QStringLiteral("闰") + month;
            record.lunarDay = day;
            for (const QString &accent : accents)
                texts[Element::Lunar].emplace(text(Element::Lunar, record), accent);
        }
    }
    for (const auto &[which, set] : texts) {
        std::vector<Line> lines;
        for (const auto &[line, accent] : set)
            lines.push_back({line, accent});
        SCOPED_TRACE(ObjectName(which).toStdString());
        const QStringList failures = overflowing(which, lines);
        EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << lines.size() << ", first "
                                        << failures.mid(0, 5).join(u'\n').toStdString();
    }
}

// The lunar and weekday lines keep clear of the rule between them and the day's figure.
TEST_F(ShippedWidget, TheRightColumnKeepsClearOfTheRule)
{
    const QImage background = LoadImageFile(QStringLiteral(ZAVU_SOURCE_DIR "/res/image/face/默认/bk.png"));
    const QImage paper = background.scaled(CalendarWindow::kWidth, CalendarWindow::kHeight,
                                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The rule: the darkest column between the figure and the lunar line, at the weekday's height.
    const int y = window.element(Element::Weekday)->geometry().center().y();
    int rule = 100;
    for (int x = 100; x < 140; ++x)
        if (RelativeLuminance(paper.pixelColor(x, y)) < RelativeLuminance(paper.pixelColor(rule, y)))
            rule = x;
    ASSERT_GT(rule, 110);
    for (const Element which : {Element::Lunar, Element::Weekday})
        EXPECT_GE(window.element(which)->geometry().left(), rule + 3) << ObjectName(which).toStdString();
}

// Every weather the gateway names, with the widest temperatures, and every wind it gives (up to the
// 17 forces of the scale) with every air-quality word, fits the weather lines.
TEST_F(ShippedWidget, EveryWeatherAndWindTextFitsTheWeatherLines)
{
    std::set<QString> weathers;
    for (int code = 0; code < 100; ++code)
        if (const auto weather = WeatherForWmoCode(code))
            weathers.insert(weather->name);
    ASSERT_TRUE(weathers.count(QStringLiteral("雷阵雨伴有冰雹")));
    std::vector<Line> weatherLines;
    for (const QString &weather : weathers)
        for (const QString &range :
             {QStringLiteral("8℃~2℃"), QStringLiteral("-38℃~-45℃"), QStringLiteral("45℃~32℃"), QString()}) {
            WeatherRecord record;
            record.weather = weather;
            record.temperature = range;
            weatherLines.push_back({text(Element::Weather, record), {}});
        }
    const QStringList weatherFailures = overflowing(Element::Weather, weatherLines);
    EXPECT_TRUE(weatherFailures.isEmpty()) << weatherFailures.join(u'\n').toStdString();

    std::set<QString> winds{WindText(0, 0)};
    for (int degrees = 0; degrees < 360; degrees += 45)
        winds.insert(WindText(degrees, 40)); // the strongest force the gateway gives today
    for (int degrees = 0; degrees < 360; degrees += 45)
        for (int force = 3; force <= 17; ++force)
            winds.insert(WindDirectionName(degrees) + QString::number(force) + QStringLiteral("级"));
    const QString windTemplate = window.layout().element(Element::WindAirQuality).text;
    std::vector<Line> windLines;
    for (const QString &wind : winds)
        for (const QString &word :
             {QString(), QStringLiteral("优"), QStringLiteral("良"), QStringLiteral("中"),
              QStringLiteral("差"), QStringLiteral("轻度污染"), QStringLiteral("严重污染")}) {
            const WindLine line = MakeWindLine(windTemplate, wind, word);
            windLines.push_back({line.text, {}, line.highlightStart, line.highlightEnd});
        }
    const QStringList windFailures = overflowing(Element::WindAirQuality, windLines);
    EXPECT_TRUE(windFailures.isEmpty()) << windFailures.join(u'\n').toStdString();
}

// The shortening calendars use, in its order: the label 农历, then the festival's 节, then a smaller
// font, and never wider than the line.
TEST(FitLine, ShortensAsCalendarsDoThenShrinks)
{
    const SkinFont font = MakeSkinFont(13, 400, QStringLiteral("黑体"));
    const QString date = QStringLiteral("农历  八月十五");
    const QString leap = QStringLiteral("农历  闰十一月初一");
    const int dateWidth = TextWidth(font, date);
    const int gap = font.height / 2;
    const int festival = TextWidth(font, QStringLiteral("中秋节"));
    const QString leapDate = QStringLiteral("闰十一月初一");
    const struct
    {
        QString text, accent;
        const char *shownText, *shownAccent;
        int width;
        bool smaller;
    } cases[] = {
        {date, QStringLiteral("中秋节"), "农历  八月十五", "中秋节", dateWidth + gap + festival, false},
        {date, QStringLiteral("中秋节"), "八月十五", "中秋节", dateWidth + gap + festival - 1, false},
        {leap, QStringLiteral("中秋节"), "闰十一月初一", "中秋",
         TextWidth(font, leapDate) + gap + festival - 1, false},
        // Two characters: 春节 stays, and the font is made smaller.
        {leap, QStringLiteral("春节"), "闰十一月初一", "春节", TextWidth(font, leapDate + u'春') + gap, true},
        {leap, QString(), "闰十一月初一", "", TextWidth(font, leapDate), false},
        {QStringLiteral("农历"), QString(), "…", "", 10, true}, // the label alone is kept, then cut
    };
    for (const auto &c : cases) {
        const FittedLine line = FitLine(font, c.text, c.accent, c.width);
        SCOPED_TRACE(c.text.toStdString() + " " + c.accent.toStdString());
        EXPECT_EQ(line.text, QString::fromUtf8(c.shownText));
        EXPECT_EQ(line.accent, QString::fromUtf8(c.shownAccent));
        EXPECT_EQ(line.font.height < font.height, c.smaller);
        EXPECT_LE(line.width(), c.width);
    }
    // Too narrow for any of it at the smallest size: the accent goes, and the text is cut.
    const FittedLine cut = FitLine(font, leap, QStringLiteral("中秋节"), 40);
    EXPECT_TRUE(cut.accent.isEmpty());
    EXPECT_TRUE(cut.text.endsWith(u'…'));
    EXPECT_LE(cut.width(), 40);
    EXPECT_GE(cut.font.height, 10);
}

TEST(ShortFestivalName, DropsTheEndingOnlyWhereTwoCharactersRemain)
{
    EXPECT_EQ(ShortFestivalName(QStringLiteral("中秋节")), u"中秋");
    EXPECT_EQ(ShortFestivalName(QStringLiteral("劳动节")), u"劳动");
    EXPECT_EQ(ShortFestivalName(QStringLiteral("春节")), u"春节");
    EXPECT_EQ(ShortFestivalName(QStringLiteral("冬至")), u"冬至");
    EXPECT_EQ(ShortFestivalName(QStringLiteral("节")), u"节");
}

// The month view: every cell of every month 1900-02 to 2100-12 (the month names, 闰十一月 among them,
// festivals, terms and lunar days) keeps its text inside its cell: the columns between the cells stay
// paper under the texts.
TEST(MonthCells, EveryMonthsTextsStayInTheirCells)
{
    MonthView view(Shipped(), Qt::Monday);
    view.setToday(QDate(2026, 12, 15));
    const MonthView::Palette palette;
    view.setPalette(palette);
    // The first month each text appears in; drawing that month draws it.
    std::map<QString, QDate> firstMonth;
    for (QDate month(kFirstGridYear, kFirstGridMonth, 1); month <= kLastDay; month = month.addMonths(1)) {
        const auto grid = MakeMonthGrid(Shipped(), month.year(), month.month(), Qt::Monday, QDate());
        ASSERT_TRUE(grid);
        for (const MonthCell &cell : grid->cells)
            firstMonth.emplace(cell.label, month);
    }
    ASSERT_TRUE(firstMonth.count(QStringLiteral("闰十一月")));
    std::set<QDate> months;
    for (const auto &[label, month] : firstMonth)
        months.insert(month);
    months.insert(QDate(2033, 12, 1)); // 闰十一月 in the selected cell's tint
    QStringList failures;
    for (const QDate &month : months) {
        ASSERT_TRUE(view.select(month.addDays(21)));
        const QImage picture = view.picture().convertToFormat(QImage::Format_ARGB32);
        for (int i = 0; i < 42; ++i) {
            const QRect cell = view.cellRect(i);
            // The text band under the figure, at the cell's two outer columns.
            for (int y = cell.top() + 25; y < cell.bottom() - 1; ++y)
                for (const int x : {cell.left(), cell.right()})
                    if (Differs(picture.pixelColor(x, y), palette.paper)) {
                        failures << QStringLiteral("%1 cell %2 (%3) at %4,%5")
                                        .arg(month.toString(QStringLiteral("yyyy-MM")))
                                        .arg(i)
                                        .arg(view.grid().cells[std::size_t(i)].label)
                                        .arg(x)
                                        .arg(y);
                        y = cell.bottom();
                        break;
                    }
        }
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << ": "
                                    << failures.mid(0, 5).join(u'\n').toStdString();
}

// Legibility, measured in the drawn pictures: the widget's date and weather lines and the month
// view's texts reach 4.5:1 against the paper under them, the neighbouring months' days 3:1.
TEST_F(ShippedWidget, TextsHaveTheContrastToBeRead)
{
    WeatherRecord weather;
    weather.weather = QStringLiteral("多云");
    weather.temperature = QStringLiteral("8℃~2℃");
    weather.wind = QStringLiteral("北风3级");
    window.showRecord(weather);
    weather.airQuality = QStringLiteral("良");
    window.applyAirQuality(weather);
    for (const QDate date : {QDate(2026, 12, 15), QDate(2027, 9, 15), QDate(2026, 12, 22)}) {
        window.showDate(date);
        const QImage picture = window.picture().convertToFormat(QImage::Format_ARGB32);
        for (const Element which : {Element::Lunar, Element::Weekday, Element::Weather}) {
            const double contrast = InkContrast(picture, window.element(which)->geometry());
            EXPECT_GE(contrast, 4.5) << ObjectName(which).toStdString() << " "
                                     << date.toString().toStdString();
        }
        // The wind before the air-quality box, and the word in its box.
        const QRect wind = window.element(Element::WindAirQuality)->geometry();
        const int windWidth = TextWidth(MakeSkinFont(12, 400, QStringLiteral("黑体")), weather.wind);
        EXPECT_GE(InkContrast(picture, QRect(wind.left(), wind.top(), windWidth, wind.height())), 4.5);
        QRect box; // the air-quality word's green box
        for (int y = wind.top(); y <= wind.bottom(); ++y)
            for (int x = wind.left(); x <= wind.right(); ++x) {
                const QColor pixel = picture.pixelColor(x, y);
                if (pixel.green() > pixel.red() + 40 && pixel.green() > pixel.blue() + 40)
                    box |= QRect(x, y, 1, 1);
            }
        ASSERT_FALSE(box.isEmpty());
        EXPECT_GE(InkContrast(picture, box.adjusted(1, 1, -1, -1)), 4.5) << "the air-quality word";
    }

    MonthView &view = window.monthView();
    const QImage picture = [&] {
        view.select(QDate(2026, 12, 15));
        view.setToday(QDate(2026, 12, 15));
        return view.picture().convertToFormat(QImage::Format_ARGB32);
    }();
    int measured[2] = {0, 0};
    for (int i = 0; i < 42; ++i) {
        const MonthCell &cell = view.grid().cells[std::size_t(i)];
        if (cell.mark != HolidayMark::None)
            continue; // the badge stands in the figure's corner
        const QRect box = view.cellRect(i).adjusted(3, 3, -3, -3);
        const QRect figure(box.left(), box.top(), box.width(), 20);
        const QRect label(box.left(), box.top() + 22, box.width(), box.height() - 22);
        const double least = cell.inMonth ? 4.5 : 3.0;
        for (const QRect &part : {figure, label}) {
            EXPECT_GE(InkContrast(picture, part), least)
                << cell.date.toString(Qt::ISODate).toStdString() << " " << cell.label.toStdString();
        }
        ++measured[cell.inMonth ? 0 : 1];
    }
    EXPECT_GT(measured[0], 20);
    EXPECT_GT(measured[1], 5);
}

// The weekday's English name is drawn in a sans-serif face, not the Ming face's typewriter letters.
TEST_F(ShippedWidget, LatinTextInASansFace)
{
    for (const Element which : {Element::Weekday, Element::Weather, Element::WindAirQuality}) {
        const ElementLayout &entry = window.layout().element(which);
        const SkinFont font = MakeSkinFont(entry.fontPixels, entry.fontWeight, entry.fontFamily);
        QTextLayout layout(QStringLiteral("星期三 Wednesday 8℃~2℃"), font.font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun &run : layout.glyphRuns()) {
            const QString family = run.rawFont().familyName();
            SCOPED_TRACE(ObjectName(which).toStdString() + " " + family.toStdString());
            EXPECT_FALSE(family.contains(QStringLiteral("Ming"), Qt::CaseInsensitive));
            EXPECT_FALSE(QFontDatabase::isFixedPitch(family));
            EXPECT_TRUE(family.contains(QStringLiteral("Sans")) || family.contains(QStringLiteral("Hei")));
        }
    }
}

} // namespace
