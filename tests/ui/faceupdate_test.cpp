#include "ui/faceelements.h"
#include "ui/faceupdate.h"

#include "calendar/datetexts.h"

#include <QDate>
#include <QImage>

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

namespace {

WeatherRecord DateRecord(QDate date)
{
    WeatherRecord record;
    SetDateFields(record, DateTextsFor(date));
    return record;
}

// No icon file anywhere; the lookups asked are counted.
struct NoIcons
{
    int asked = 0;
    IconLookup lookup()
    {
        return [this](const QString &) {
            ++asked;
            return QString();
        };
    }
};

std::vector<Element> LinesOf(const FaceUpdate &update)
{
    std::vector<Element> lines;
    for (const LineUpdate &line : update.lines)
        lines.push_back(line.element);
    return lines;
}

// The names scripts and skin files read stay as they are; each element has one row.
TEST(FaceElements, OneRowPerElementWithTheNamesReadOutside)
{
    const struct
    {
        Element element;
        const char *section;
        const char *object;
        bool dateLine;
        bool startsHidden;
    } rows[] = {
        {Element::YearMonth, "year-month", "YM", true, false},
        {Element::Minimise, "minimise", "MIN", false, false},
        {Element::Close, "close", "Close", false, false},
        {Element::Day, "day", "D", true, false},
        {Element::Lunar, "lunar", "NMD", true, false},
        {Element::Weekday, "weekday", "WEEKCE", true, false},
        {Element::Logo, "logo", "QELO", false, false},
        {Element::Weather, "weather", "Weather", false, true},
        {Element::WindAirQuality, "wind-air-quality", "WindAndQuaL", false, true},
        {Element::WeatherIcon, "weather-icon", "WLog", false, false},
    };
    ASSERT_EQ(FaceElements().size(), std::size(rows));
    const SkinLayout builtIn = BuiltInSkinLayout();
    ASSERT_EQ(builtIn.elements.size(), std::size(rows));
    std::set<QString> sections;
    std::set<QString> objects;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto &expected = rows[i];
        const FaceElement &row = FaceElements()[i];
        SCOPED_TRACE(expected.object);
        EXPECT_EQ(row.element, expected.element) << "drawing order";
        EXPECT_EQ(&FaceElementOf(expected.element), &row);
        EXPECT_EQ(SectionName(expected.element), QLatin1StringView(expected.section));
        EXPECT_EQ(ObjectName(expected.element), QLatin1StringView(expected.object));
        EXPECT_EQ(row.dateLine, expected.dateLine);
        EXPECT_EQ(row.startsHidden, expected.startsHidden);
        EXPECT_EQ(builtIn.elements[i].element, expected.element) << "the built-in layout follows the table";
        EXPECT_EQ(row.builtIn.element, expected.element);
        // A template's %1, %2 are the row's fields.
        EXPECT_EQ(TemplateValues(expected.element, DateRecord(QDate(2026, 12, 15))).size(),
                  qsizetype(row.fields.size()));
        sections.insert(row.section);
        objects.insert(row.objectName);
    }
    EXPECT_EQ(sections.size(), std::size(rows));
    EXPECT_EQ(objects.size(), std::size(rows));
}

// A report's date fields never reach the face: its date is the local clock's.
TEST(FaceUpdate, ReportsLeaveTheDateAlone)
{
    WeatherRecord report = DateRecord(QDate(2026, 12, 14));
    report.weather = QStringLiteral("晴");
    report.city = QStringLiteral("北京");
    const WeatherRecord taken = ReportForFace(report);
    for (QString WeatherRecord::*field :
         {&WeatherRecord::year, &WeatherRecord::month, &WeatherRecord::day, &WeatherRecord::lunarMonth,
          &WeatherRecord::lunarDay, &WeatherRecord::weekdayCn, &WeatherRecord::weekdayEn})
        EXPECT_TRUE((taken.*field).isEmpty());
    EXPECT_EQ(taken.weather, u"晴");
    EXPECT_EQ(taken.city, u"北京");

    // Merged over today's date, such a report changes no date line.
    const WeatherRecord shown = DateRecord(QDate(2026, 12, 15));
    NoIcons icons;
    const FaceUpdate update = MergeRecord(shown, taken, BuiltInSkinLayout(), icons.lookup());
    EXPECT_EQ(update.shown.day, u"15");
    EXPECT_EQ(update.shown.weather, u"晴");
    for (const LineUpdate &line : update.lines)
        EXPECT_FALSE(FaceElementOf(line.element).dateLine) << ObjectName(line.element).toStdString();
}

// A date line changes only when each of its fields is given and one differs; an empty field never
// replaces a shown one.
TEST(FaceUpdate, DateLines)
{
    const SkinLayout layout = BuiltInSkinLayout();
    const WeatherRecord shown = DateRecord(QDate(2026, 12, 15));
    NoIcons icons;

    const FaceUpdate same = MergeRecord(shown, shown, layout, icons.lookup());
    EXPECT_TRUE(same.lines.empty());

    const FaceUpdate nextDay = MergeRecord(shown, DateRecord(QDate(2026, 12, 16)), layout, icons.lookup());
    EXPECT_EQ(LinesOf(nextDay), (std::vector{Element::Day, Element::Lunar, Element::Weekday}));
    EXPECT_EQ(nextDay.lines[0].text, u"16");
    EXPECT_TRUE(nextDay.lines[0].show);
    EXPECT_EQ(nextDay.lines[1].text, u"农历  十一月初八");
    EXPECT_FALSE(nextDay.lines[1].show) << "the lunar line shows from the start";
    EXPECT_EQ(nextDay.lines[2].text, u"星期三 Wednesday");
    EXPECT_EQ(nextDay.shown.day, u"16");

    const FaceUpdate nextYear = MergeRecord(shown, DateRecord(QDate(2027, 1, 15)), layout, icons.lookup());
    EXPECT_EQ(nextYear.lines.front().element, Element::YearMonth);
    EXPECT_EQ(nextYear.lines.front().text, u"2027年 1月");

    // Half a year and month, half a weekday: neither line changes, nor what is kept of them.
    WeatherRecord half;
    half.year = QStringLiteral("2030");
    half.weekdayCn = QStringLiteral("五");
    const FaceUpdate partial = MergeRecord(shown, half, layout, icons.lookup());
    EXPECT_TRUE(partial.lines.empty());
    EXPECT_EQ(partial.shown.year, shown.year);
    EXPECT_EQ(partial.shown.weekdayCn, shown.weekdayCn);
    EXPECT_EQ(icons.asked, 0) << "no icon code, no lookup";
}

// Outside the lunar table the lunar line says so, and the lunar date of the day before goes.
TEST(FaceUpdate, LunarLineOutsideTheTable)
{
    const WeatherRecord shown = DateRecord(QDate(2101, 1, 28));
    ASSERT_FALSE(shown.lunarDay.isEmpty());
    NoIcons icons;
    const FaceUpdate update =
        MergeRecord(shown, DateRecord(QDate(2101, 1, 29)), BuiltInSkinLayout(), icons.lookup());
    const auto lunar = std::find_if(update.lines.begin(), update.lines.end(),
                                    [](const LineUpdate &line) { return line.element == Element::Lunar; });
    ASSERT_NE(lunar, update.lines.end());
    EXPECT_EQ(lunar->text, u"超出农历表范围");
    EXPECT_TRUE(update.shown.lunarMonth.isEmpty());
    EXPECT_TRUE(update.shown.lunarDay.isEmpty());
}

TEST(FaceUpdate, WeatherWindComingDaysAndIcon)
{
    const SkinLayout layout = BuiltInSkinLayout();
    WeatherRecord shown = DateRecord(QDate(2026, 12, 15));
    shown.weather = QStringLiteral("晴");
    shown.temperature = QStringLiteral("5℃");
    shown.airQuality = QStringLiteral("良");
    shown.iconCode = QStringLiteral("0");

    // A new weather name takes the temperature with it, even an empty one; the weather line is the
    // window's to word (with the updates' status), so no line comes with it.
    WeatherRecord received;
    received.weather = QStringLiteral("小雨");
    NoIcons icons;
    FaceUpdate update = MergeRecord(shown, received, layout, icons.lookup());
    EXPECT_EQ(update.shown.weather, u"小雨");
    EXPECT_TRUE(update.shown.temperature.isEmpty());
    EXPECT_TRUE(update.lines.empty());

    // The wind comes with the air-quality word shown, boxed.
    received = {};
    received.wind = QStringLiteral("北风3级");
    update = MergeRecord(shown, received, layout, icons.lookup());
    ASSERT_EQ(LinesOf(update), std::vector{Element::WindAirQuality});
    EXPECT_EQ(update.lines[0].text, u"北风3级  空气质量:良");
    EXPECT_EQ(update.lines[0].highlight, std::pair(11, 12));
    EXPECT_TRUE(update.lines[0].show);
    EXPECT_EQ(update.shown.wind, u"北风3级");

    // The coming days when they differ.
    received = {};
    received.comingDays = {{QDate(2026, 12, 16), QStringLiteral("阴"), QStringLiteral("2"), {}, {}}};
    EXPECT_TRUE(MergeRecord(shown, received, layout, icons.lookup()).comingDaysChanged);
    shown.comingDays = received.comingDays;
    EXPECT_FALSE(MergeRecord(shown, received, layout, icons.lookup()).comingDaysChanged);
    EXPECT_FALSE(MergeRecord(shown, WeatherRecord(), layout, icons.lookup()).comingDaysChanged);

    // An icon code is taken only where its file is found, and only a new one is looked up.
    received = {};
    received.iconCode = QStringLiteral("7");
    icons.asked = 0;
    update = MergeRecord(shown, received, layout, icons.lookup());
    EXPECT_EQ(icons.asked, 1);
    EXPECT_TRUE(update.iconFile.isEmpty());
    EXPECT_EQ(update.shown.iconCode, u"0") << "the icon shown stays";
    update = MergeRecord(shown, received, layout, [](const QString &code) {
        return QStringLiteral("/icons/d") + code + QStringLiteral(".png");
    });
    EXPECT_EQ(update.iconFile, u"/icons/d7.png");
    EXPECT_EQ(update.shown.iconCode, u"7");
    received.iconCode = shown.iconCode;
    icons.asked = 0;
    EXPECT_TRUE(MergeRecord(shown, received, layout, icons.lookup()).iconFile.isEmpty());
    EXPECT_EQ(icons.asked, 0);
}

TEST(FaceUpdate, AirQuality)
{
    const SkinLayout layout = BuiltInSkinLayout();
    WeatherRecord shown;
    shown.wind = QStringLiteral("北风3级");
    WeatherRecord received;
    received.wind = QStringLiteral("南风1级");
    received.airQuality = QStringLiteral("优");
    received.airQualityDetail = {QStringLiteral("35"), QStringLiteral("优"), {}};

    FaceUpdate update = MergeAirQuality(shown, received, layout, true);
    ASSERT_EQ(LinesOf(update), std::vector{Element::WindAirQuality});
    EXPECT_EQ(update.lines[0].text, u"南风1级  空气质量:优") << "the wind it came with";
    EXPECT_EQ(update.lines[0].highlight, std::pair(11, 12));
    EXPECT_EQ(update.shown.airQuality, u"优");
    EXPECT_EQ(update.shown.wind, u"南风1级");
    EXPECT_EQ(update.shown.airQualityDetail.index, u"35");

    // Without a wind line the word waits; the index is kept all the same.
    update = MergeAirQuality(shown, received, layout, false);
    EXPECT_TRUE(update.lines.empty());
    EXPECT_TRUE(update.shown.airQuality.isEmpty());
    EXPECT_EQ(update.shown.wind, u"北风3级");
    EXPECT_EQ(update.shown.airQualityDetail.index, u"35");

    // The same word again changes nothing; a record without an index keeps the one shown.
    shown = update.shown;
    shown.airQuality = QStringLiteral("优");
    received.airQualityDetail = {};
    update = MergeAirQuality(shown, received, layout, true);
    EXPECT_TRUE(update.lines.empty());
    EXPECT_EQ(update.shown.airQualityDetail.index, u"35");
}

// The festival or term and the 休 or 班 badge of a day, from the shipped almanac.
TEST(FaceUpdate, AlmanacMarks)
{
    const Almanac almanac = LoadAlmanac(QStringLiteral(ZAVU_SOURCE_DIR)).almanac;
    const struct
    {
        QDate date;
        const char16_t *accent;
        const char16_t *badge;
    } days[] = {
        {QDate(2026, 12, 22), u"冬至", u""},  {QDate(2027, 2, 6), u"春节", u"休"},
        {QDate(2026, 10, 10), u"", u"班"},    {QDate(2026, 12, 15), u"", u""},
        {QDate(2030, 10, 1), u"国庆节", u""}, {QDate(), u"", u""},
    };
    for (const auto &d : days) {
        SCOPED_TRACE(d.date.toString(Qt::ISODate).toStdString());
        const AlmanacMarks marks = MarksOf(almanac, d.date);
        EXPECT_EQ(marks.accent, QString::fromUtf16(d.accent));
        EXPECT_EQ(marks.badge, QString::fromUtf16(d.badge));
        EXPECT_EQ(marks.badgeColour.isValid(), !marks.badge.isEmpty());
    }
}

// The month view takes the skin's colours: the title band and the paper from the background (at its
// pixel ratio), the text and accent from the weekday and lunar lines.
TEST(FaceUpdate, MonthPaletteFromTheFace)
{
    SkinLayout layout = BuiltInSkinLayout();
    const MonthView::Palette own;
    MonthView::Palette palette = MonthPalette(QImage(), layout);
    EXPECT_EQ(palette.header, own.header) << "no background: the view's own";
    EXPECT_EQ(palette.paper, own.paper);
    EXPECT_EQ(palette.text, QColor(74, 74, 74));
    EXPECT_EQ(palette.accent, QColor(0xb8, 0x23, 0x1d));

    for (const int ratio : {1, 2}) {
        SCOPED_TRACE(ratio);
        // Half transparent: the band above row 20 (per unit), the paper below it.
        QImage background(253 * ratio, 185 * ratio, QImage::Format_ARGB32);
        background.fill(QColor(10, 20, 30, 128));
        for (int y = 20 * ratio; y < background.height(); ++y) {
            for (int x = 0; x < background.width(); ++x)
                background.setPixelColor(x, y, QColor(200, 210, 220, 100));
        }
        background.setDevicePixelRatio(ratio);
        palette = MonthPalette(background, layout);
        EXPECT_EQ(palette.header, QColor(10, 20, 30));
        EXPECT_EQ(palette.paper, QColor(200, 210, 220));
    }
    for (ElementLayout &entry : layout.elements) {
        if (entry.element == Element::Lunar)
            entry.accent = QColor();
    }
    EXPECT_EQ(MonthPalette(QImage(), layout).accent, own.accent) << "no accent: the view's own";
}

} // namespace
