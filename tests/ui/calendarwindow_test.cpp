/*
 * Drives CalendarWindow through its public calls and through Qt events sent straight to it, then
 * reads back element texts, geometry, tooltips, window state and single pixels of the composed
 * picture. A date goes in through setUpFace or showDate and weather goes in as WeatherRecord
 * reports; both come out in the SkinElement children and in picture(), which holds the last
 * composition. Tests of shape and drawing use the shipped skin, while most others use SolidSkin,
 * whose flat colours let one pixel tell which element was drawn there. SolidSkinWindow sets up
 * only the face and composes on request. RunningWindow leaves the set-up to each test, because
 * options and tray state may have to be given before setUp.
 */
#include "ui/calendarwindow.h"
#include "ui/placement.h"
#include "ui/trayicon.h"

#include "uitest.h"

#include <QApplication>
#include <QDate>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFile>
#include <QKeyEvent>
#include <QScreen>
#include <QUrl>

#include <QHelpEvent>
#include <QToolTip>

#include <future>

#include <gtest/gtest.h>

namespace {

// A fixed day keeps the expected texts independent of the clock: it is a Tuesday, and its lunar
// date is 十一月初七. The tests that spell out these texts rely on this value.
const QDate kToday(2026, 12, 15);

// The path is a macro set by the build and has to expand to a string literal, since QStringLiteral
// takes nothing else. Tests that use it read the skin and almanac files of the source tree, so a
// change to those files can change their results.
QString ShippedAppDir()
{
    return QStringLiteral(ZAVU_SOURCE_DIR);
}

TEST(CreateElements, GeometryAndVisibilityAt253x185)
{
    CalendarWindow window(ShippedAppDir());
    window.setUpFace(kToday);
    // The rows stand in the order in which the window creates its elements, because the loop below
    // also checks each one's place among the window's children. A new element has to be entered at
    // its place in that order.
    const struct
    {
        SkinElement *control;
        const char *name;
        // Left, top, right, bottom, with right and bottom just outside the element: {40, 9, 190,
        // 38} is 150 wide and 29 high, and its last row is 37.
        Rect rect;
        bool shown;
    } expected[] = {
        {window.element(Element::YearMonth), "YM", {40, 9, 190, 38}, true},
        {window.element(Element::Minimise), "MIN", {200, 16, 211, 26}, true},
        {window.element(Element::Close), "Close", {226, 16, 236, 26}, true},
        {window.element(Element::Day), "D", {1, 41, 119, 128}, true},
        {window.element(Element::Lunar), "NMD", {124, 55, 245, 70}, true},
        {window.element(Element::Weekday), "WEEKCE", {124, 82, 245, 98}, true},
        {window.element(Element::Logo), "QELO", {175, 112, 241, 143}, true},
        {window.element(Element::Weather), "Weather", {59, 142, 206, 155}, false},
        {window.element(Element::WindAirQuality), "WindAndQuaL", {59, 160, 246, 175}, false},
    };
    // Counts along the window's children. It starts at 0 and goes up by one per row, so the nine
    // elements must be the first nine children with nothing created before or between them.
    int index = 0;
    // A copy of the list, taken before the second createElements call, so that the size comparison
    // at the end has the old count to compare with.
    const QObjectList children = window.children();
    for (const auto &e : expected) {
        // Stops the test here, because the checks that follow dereference the pointer.
        ASSERT_NE(e.control, nullptr) << e.name;
        EXPECT_EQ(e.control->objectName(), QString::fromLatin1(e.name));
        EXPECT_EQ(Rect::FromQRect(e.control->geometry()), e.rect) << e.name;
        // The window itself is never shown in this test, so isVisible would be false for every
        // element; isHidden tells the element's own state apart from the window's.
        EXPECT_EQ(!e.control->isHidden(), e.shown) << e.name;
        EXPECT_EQ(children.indexOf(e.control), index++) << "creation order";
    }
    // The icon has no place in the table because its element is made only when a report brings a
    // code with an image file.
    EXPECT_EQ(window.element(Element::WeatherIcon), nullptr);
    EXPECT_EQ(window.element(Element::YearMonth)->text(), u"2026年 12月");
    EXPECT_EQ(window.element(Element::Day)->text(), u"15");
    EXPECT_EQ(window.element(Element::Lunar)->text(), u"农历  十一月初七");
    EXPECT_EQ(window.element(Element::Weekday)->text(), u"星期二 Tuesday");
    // The wind line already has a text while it is hidden; the first wind or air quality replaces
    // it.
    EXPECT_EQ(window.element(Element::WindAirQuality)->text(), u"&");

    // A second call creates nothing.
    window.createElements();
    EXPECT_EQ(window.children().size(), children.size());
}

TEST(Recompose, ShippedSkinShapeAndButtons)
{
    CalendarWindow window(ShippedAppDir());
    window.setUpFace(kToday);
    window.recompose();
    const QImage picture = window.picture();
    // An assertion and not an expectation, since the pixel checks below read up to column 252 and
    // row 184 and would fall outside a smaller picture.
    ASSERT_EQ(picture.size(), QSize(253, 185));
    EXPECT_EQ(picture.format(), QImage::Format_ARGB32_Premultiplied);
    for (const QPoint corner : {QPoint(0, 0), QPoint(252, 0), QPoint(0, 184), QPoint(252, 184)})
        EXPECT_EQ(Pixel(picture, corner.x(), corner.y()).alpha(), 0) << corner.x() << ',' << corner.y();
    EXPECT_EQ(Pixel(picture, 126, 100).alpha(), 255) << "the panel is opaque";
    // The large day number is drawn in grey.
    int grey = 0;
    // Row 85 runs through the middle of the day element, which covers columns 1 to 118 and rows 41
    // to 127. Each pixel within 12 of the grey adds one, so smoothed edges may differ a little,
    // and more than ten such pixels are taken as figures and not as chance.
    for (int x = 1; x < 119; ++x)
        grey += Near(Pixel(picture, x, 85), QColor(129, 129, 129), 12);
    EXPECT_GT(grey, 10);
}

// The start reads the face's files on another thread while the application connects to the display:
// a window set up from them draws what one that reads them itself draws, the almanac's festival and
// 休 badge included.
TEST(SetUpFace, FromFilesReadOnAnotherThread)
{
    // This day has both a festival and a 休 badge, so a window that got its files without the
    // almanac would differ in text as well as in pixels.
    const QDate springFestival(2027, 2, 6);
    CalendarWindow itself(ShippedAppDir());
    itself.setUpFace(springFestival);
    itself.recompose();

    // std::launch::async forces a real second thread; with the default policy the reading could be
    // put off until get() and run on this one. The later get() waits for the result and would pass
    // on an exception thrown while reading.
    std::future<CalendarWindow::FaceFiles> read =
        std::async(std::launch::async, [] { return CalendarWindow::ReadFaceFiles(ShippedAppDir(), {}, {}); });
    CalendarWindow given(ShippedAppDir());
    given.setUpFace(springFestival, read.get());
    given.recompose();

    // Equality alone would also hold if both accents were empty, so the next check makes sure that
    // there is a festival to compare.
    EXPECT_EQ(given.element(Element::Lunar)->accent(), itself.element(Element::Lunar)->accent());
    EXPECT_FALSE(given.element(Element::Lunar)->accent().isEmpty());
    EXPECT_EQ(given.element(Element::Day)->badge(), u"休");
    EXPECT_EQ(given.picture(), itself.picture());
}

class SolidSkinWindow : public testing::Test
{
protected:
    // Only the face is set up, with the fixed date, and the window is never shown. Tests here
    // therefore look at the composed picture and at the elements, not at anything on the screen.
    SolidSkinWindow() : window(skin.dir()) { window.setUpFace(kToday); }

    // Composes afresh before returning the picture. Tests that want to know whether a call
    // composes by itself read window.picture() directly, since going through here would hide a
    // missing composition.
    QImage compose()
    {
        window.recompose();
        return window.picture();
    }
    // True at the first pixel that is not exactly the skin's background colour. QRect's bottom()
    // and right() are the last row and column inside it, hence the two <= comparisons.
    static bool HasNonBackground(const QImage &picture, const QRect &area)
    {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (Pixel(picture, x, y) != SolidSkin::kBackground)
                    return true;
        return false;
    }

    // Has to stay declared before the window: members are built in this order, and the window's
    // constructor takes the skin's directory. Destruction runs the other way, so the window goes
    // before the skin does.
    SolidSkin skin;
    CalendarWindow window;
};

TEST_F(SolidSkinWindow, HiddenControlsAreNotDrawn)
{
    // The weather element covers rows 142 to 154, but row 142 is also the logo's last one and
    // holds its colour. Starting at 143 with a height of 12 leaves only the rows in which nothing
    // but the weather text can differ from the background.
    const QRect weatherLine(59, 143, 147, 12); // below the logo's last row
    EXPECT_FALSE(HasNonBackground(compose(), weatherLine));
    WeatherRecord record;
    record.weather = QStringLiteral("多云");
    record.temperature = QStringLiteral("8℃~2℃");
    window.showRecord(record);
    // Read without compose(), so showRecord must have drawn the new text itself.
    EXPECT_TRUE(HasNonBackground(window.picture(), weatherLine));
    window.element(Element::Weather)->hide();
    EXPECT_FALSE(HasNonBackground(compose(), weatherLine));
}

TEST_F(SolidSkinWindow, HoverFaceThroughComposition)
{
    // (205, 20) lies in the minimise button, which covers columns 200 to 210 and rows 16 to 25.
    // The skin paints that button red at rest and green under the pointer.
    EXPECT_EQ(Pixel(compose(), 205, 20), QColor(Qt::red));
    // The first point is in the element's own coordinates: (5, 5) from its corner at (200, 16) is
    // (205, 21) in the window, the value given for the other two.
    QEnterEvent enter(QPointF(5, 5), QPointF(205, 21), QPointF(205, 21));
    QApplication::sendEvent(window.element(Element::Minimise),
                            &enter); // the element asks the window to compose
    EXPECT_EQ(Pixel(window.picture(), 205, 20), QColor(Qt::green));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(window.element(Element::Minimise), &leave);
    EXPECT_EQ(Pixel(window.picture(), 205, 20), QColor(Qt::red));
    // The close button and the logo keep their resting colours through the change, so the hover
    // touched only the element that got the event.
    EXPECT_EQ(Pixel(window.picture(), 230, 20), QColor(Qt::yellow));
    EXPECT_EQ(Pixel(window.picture(), 200, 120), QColor(Qt::magenta));
}

TEST_F(SolidSkinWindow, LaterChildWinsWhereControlsOverlap)
{
    // The images are 4 by 4 but the elements 20 by 20, so the pixel checked in the middle of the
    // first one also shows that an overlay fills its element.
    const QString orange = SolidPng(skin.file(QStringLiteral("orange.png")), {4, 4}, QColor(255, 128, 0));
    const QString purple = SolidPng(skin.file(QStringLiteral("purple.png")), {4, 4}, QColor(128, 0, 255));
    const QString background = skin.file(QStringLiteral("res/image/face/默认/bk.png"));
    // The first element ends with column 29, as the right side is exclusive, and the second begins
    // with it. They share exactly that one column, where the drawing order decides the colour.
    const Rect first{10, 150, 30, 170};
    const Rect second{29, 150, 49, 170};
    // The orange element is made first and the purple one second; creation order is what puts the
    // purple on top. Both are shown explicitly, since hidden elements are left out of the
    // composition.
    for (const auto &[rect, image] : {std::pair{first, orange}, std::pair{second, purple}}) {
        auto *c = new SkinElement(QStringLiteral("overlap"), ElementKind::Text, rect, &window);
        c->setOverlayImage(image);
        c->setUp(background, QString());
        c->show();
    }
    const QImage picture = compose();
    EXPECT_EQ(Pixel(picture, 20, 160), QColor(255, 128, 0));
    EXPECT_EQ(Pixel(picture, 29, 160), QColor(128, 0, 255))
        << "the shared column belongs to the later element";
}

TEST_F(SolidSkinWindow, WeatherReportTextsAndComparisons)
{
    // A default record has only empty fields, and an empty field means no news: the weather line
    // stays hidden, and the year kept from the set-up date is still there.
    WeatherRecord empty;
    window.showRecord(empty);
    EXPECT_TRUE(window.element(Element::Weather)->isHidden());
    EXPECT_EQ(window.record().year, u"2026");

    WeatherRecord r;
    r.year = QStringLiteral("2014");
    r.month = QStringLiteral("1");
    r.day = QStringLiteral("30");
    r.lunarMonth = QStringLiteral("腊");
    r.lunarDay = QStringLiteral("三十");
    r.weekdayCn = QStringLiteral("四");
    r.weekdayEn = QStringLiteral("Thursday");
    r.temperature = QStringLiteral("8℃~2℃");
    r.wind = QStringLiteral("微风");
    // showRecord takes the record's date fields and so moves the face to 2014, whereas
    // applyWeather keeps the local day, as ReportTable below checks. Mixing up the two would let a
    // report change the date.
    window.showRecord(r);
    EXPECT_EQ(window.element(Element::YearMonth)->text(), u"2014年 1月");
    EXPECT_EQ(window.element(Element::Day)->text(), u"30");
    EXPECT_EQ(window.element(Element::Lunar)->text(), u"农历  腊月三十");
    EXPECT_EQ(window.element(Element::Weekday)->text(), u"星期四 Thursday");
    // The line is 今天, a space, the weather, two spaces and the temperature. With no weather the
    // three spaces meet, which is why the expected text has three in a row.
    EXPECT_EQ(window.element(Element::Weather)->text(), u"今天   8℃~2℃"); // nothing in the weather's place
    EXPECT_EQ(window.element(Element::WindAirQuality)->text(), u"微风");
    // A box counts as drawn only when the highlight is on and its start and end differ, so either
    // a switched-off highlight or an empty range passes here.
    EXPECT_FALSE(window.element(Element::WindAirQuality)->highlightOn() &&
                 window.element(Element::WindAirQuality)->highlightEnd() !=
                     window.element(Element::WindAirQuality)->highlightStart());
    EXPECT_FALSE(window.element(Element::Weather)->isHidden());
    EXPECT_FALSE(window.element(Element::WindAirQuality)->isHidden());

    // Year and month are taken together or not at all. A year alone changes neither the line nor
    // the kept record, which would otherwise hold 2015 beside the old month.
    WeatherRecord yearOnly;
    yearOnly.year = QStringLiteral("2015");
    window.showRecord(yearOnly);
    EXPECT_EQ(window.element(Element::YearMonth)->text(), u"2014年 1月");
    EXPECT_EQ(window.record().year, u"2014");

    WeatherRecord aqi = r;
    aqi.airQuality = QStringLiteral("良");
    window.applyAirQuality(aqi);
    EXPECT_EQ(window.element(Element::WindAirQuality)->text(), u"微风  空气质量:良");
    // Counted in characters from 0: 微风 takes 0 and 1, the two spaces 2 and 3, 空气质量 4 to 7, the
    // colon 8 and the level 9. The end is exclusive, so the box 9 to 10 holds the one-character
    // level.
    EXPECT_EQ(window.element(Element::WindAirQuality)->highlightStart(), 9);
    EXPECT_EQ(window.element(Element::WindAirQuality)->highlightEnd(), 10);
    EXPECT_TRUE(window.element(Element::WindAirQuality)->highlightOn());

    // Same level again: the line stays as it is.
    WeatherRecord sameLevel = aqi;
    // applyAirQuality compares the level alone. As 良 is already shown, the new wind in this report
    // is not taken over; it gets into the line only with the weather report that follows.
    sameLevel.wind = QStringLiteral("北风3级");
    window.applyAirQuality(sameLevel);
    EXPECT_EQ(window.element(Element::WindAirQuality)->text(), u"微风  空气质量:良");
    // A new wind in a weather report keeps the kept level in its box.
    window.showRecord(sameLevel);
    EXPECT_EQ(window.element(Element::WindAirQuality)->text(), u"北风3级  空气质量:良");
}

TEST_F(SolidSkinWindow, FirstAirQualityWhileTheWindLineIsHidden)
{
    WeatherRecord r;
    r.airQuality = QStringLiteral("优");
    window.applyAirQuality(r);
    // With no wind known, the two separating spaces still stand at the front, so the level's place
    // in the line is counted from them.
    EXPECT_EQ(window.element(Element::WindAirQuality)->text(), u"  空气质量:优");
    EXPECT_FALSE(window.element(Element::WindAirQuality)->isHidden());
}

TEST_F(SolidSkinWindow, WeatherIconPngBeforeGifAndOnlySafeCodes)
{
    const QString icons = skin.file(QStringLiteral("res/image/weather/"));
    // Code 7 gets both a green PNG and a red GIF, code 9 only the GIF. The colour in the picture
    // then tells which file was picked, and the second code shows the fallback.
    SolidPng(icons + QStringLiteral("d7.png"), {20, 20}, QColor(0, 200, 0));
    const QString redGif = QStringLiteral(ZAVU_TEST_DATA "/red-20x20.gif");
    ASSERT_TRUE(QFile::copy(redGif, icons + QStringLiteral("d7.gif")));
    ASSERT_TRUE(QFile::copy(redGif, icons + QStringLiteral("d9.gif")));

    WeatherRecord r;
    // These come before the good codes on purpose: the element is created by the first usable
    // code, and from then on a null pointer could no longer show that a code was refused. The list
    // covers path parts before and after the name, an empty code, nine digits and a trailing
    // blank.
    for (const char *bad : {"../d7", "d7/..", "", "123456789", "7 "}) {
        r.iconCode = QString::fromLatin1(bad);
        window.showRecord(r);
        EXPECT_EQ(window.element(Element::WeatherIcon), nullptr) << bad;
    }
    r.iconCode = QStringLiteral("99"); // no such file: retried next time
    window.showRecord(r);
    EXPECT_EQ(window.element(Element::WeatherIcon), nullptr);
    EXPECT_TRUE(window.record().iconCode.isEmpty());

    r.iconCode = QStringLiteral("7");
    window.showRecord(r);
    ASSERT_NE(window.element(Element::WeatherIcon), nullptr);
    EXPECT_EQ(Rect::FromQRect(window.element(Element::WeatherIcon)->geometry()), (Rect{19, 145, 43, 168}));
    EXPECT_TRUE(window.element(Element::WeatherIcon)->overlayPath().endsWith(u"d7.png"));
    // (30, 156) is near the middle of the icon's rectangle, which spans columns 19 to 42 and rows
    // 145 to 167. Green here means that the PNG was not only chosen but drawn.
    EXPECT_EQ(Pixel(window.picture(), 30, 156), QColor(0, 200, 0));

    r.iconCode = QStringLiteral("9");
    window.showRecord(r);
    EXPECT_TRUE(window.element(Element::WeatherIcon)->overlayPath().endsWith(u"d9.gif"));
    EXPECT_EQ(Pixel(window.picture(), 30, 156), QColor(255, 0, 0));
}

TEST(CalendarWindowMissingSkin, ReportsAndGoesOn)
{
    QTemporaryDir empty;
    // Set up before the window, so that it is already there when the first missing image is
    // reported.
    MessageBoxRecorder boxes;
    CalendarWindow window(empty.path());
    window.setUpFace(kToday);
    window.recompose();
    // Every element reports the missing background with its path; the buttons their faces.
    EXPECT_EQ(boxes.texts.count(QStringLiteral("图片不存在！")), 9 + 5);
    // Nine is the number of elements, the two hidden weather lines included, so being hidden does
    // not keep an element from reporting. The count stays at nine after both setUpFace and
    // recompose, so each element reports its background only once.
    EXPECT_EQ(boxes.texts.count(empty.path() + QStringLiteral("/res/image/face/默认/bk.png")), 9);
    // A picture still exists without any skin. It is transparent at the middle of the panel and
    // inside the day element, which is where (60, 80) lies.
    const QImage picture = window.picture();
    EXPECT_EQ(Pixel(picture, 126, 92).alpha(), 0);
    EXPECT_EQ(Pixel(picture, 60, 80).alpha(), 0);
}

} // namespace

namespace {

// The window as the program runs it; reports come from the tests.
class RunningWindow : public testing::Test
{
protected:
    // Nothing is set up here: tests call setUp themselves, in several cases after setOptions, and
    // ReportTable uses only the skin and makes a window of its own for each row.
    RunningWindow() : window(skin.dir()) {}

    SolidSkin skin;
    CalendarWindow window;
};

// Receives the addresses the desktop would open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Addresses in the order in which they came, so a test can check both what was opened and that
    // it was opened just once.
    QList<QUrl> urls;
public slots:
    // Called by its name, given as a string to setUrlHandler, so it must remain a slot that takes
    // a QUrl. That is also why the class needs Q_OBJECT and the test file includes its own moc
    // output at the end.
    void open(const QUrl &url) { urls << url; }
};

// Reports applied in order to a fresh window (date 2026-12-15 from the clock, no weather yet), and
// the lines the window then shows: the rules for weather-cycle reports as one table.
TEST_F(RunningWindow, ReportTable)
{
    struct Step
    {
        // 0 sends the record through applyWeather, another value through applyAirQuality. The two
        // follow different rules for the same fields, so the code matters as much as the values.
        int code;
        // Field names with their new values. Fields not named here stay empty in the record, and
        // an empty field brings no news.
        std::vector<std::pair<const char *, const char16_t *>> fields;
    };
    struct Row
    {
        const char *name;
        std::vector<Step> steps;
        // A null weather or wind means that the line must be hidden, and its text is then not
        // looked at. The four date texts are always compared and may not be null.
        const char16_t *yearMonth, *day, *lunar, *week, *weather, *wind;
        int highlightStart, highlightEnd; // -1: no box
    };
    const Row rows[] = {
        {"empty record changes nothing",
         {{0, {}}},
         u"2026年 12月",
         u"15",
         u"农历  十一月初七",
         u"星期二 Tuesday",
         nullptr,
         nullptr,
         -1,
         -1},
        {"a later day (Beijing's, seen from west of it) never replaces the local day",
         {{0,
           {{"year", u"2027"},
            {"month", u"1"},
            {"day", u"28"},
            {"lunarMonth", u"腊"},
            {"lunarDay", u"廿一"},
            {"weekdayCn", u"四"},
            {"weekdayEn", u"Thursday"},
            {"weather", u"多云"},
            {"temperature", u"8℃~2℃"}}}},
         u"2026年 12月",
         u"15",
         u"农历  十一月初七",
         u"星期二 Tuesday",
         u"今天 多云  8℃~2℃",
         nullptr,
         -1,
         -1},
        {"an earlier day (a stale forecast's) never replaces the day shown",
         {{0,
           {{"year", u"2026"},
            {"month", u"12"},
            {"day", u"14"},
            {"lunarMonth", u"十一"},
            {"lunarDay", u"初六"},
            {"weekdayCn", u"一"},
            {"weekdayEn", u"Monday"},
            {"weather", u"晴"},
            {"temperature", u"2℃~-8℃"}}}},
         u"2026年 12月",
         u"15",
         u"农历  十一月初七",
         u"星期二 Tuesday",
         u"今天 晴  2℃~-8℃",
         nullptr,
         -1,
         -1},
        {"weather empty, temperature new",
         {{0, {{"temperature", u"8℃~2℃"}}}},
         u"2026年 12月",
         u"15",
         u"农历  十一月初七",
         u"星期二 Tuesday",
         u"今天   8℃~2℃",
         nullptr,
         -1,
         -1},
        {"year new but month empty: untouched",
         {{0, {{"year", u"2015"}}}},
         u"2026年 12月",
         u"15",
         u"农历  十一月初七",
         u"星期二 Tuesday",
         nullptr,
         nullptr,
         -1,
         -1},
        {"wind first, then a level",
         {{0, {{"wind", u"微风"}}}, {1, {{"wind", u"微风"}, {"airQuality", u"良"}}}},
         u"2026年 12月",
         u"15",
         u"农历  十一月初七",
         u"星期二 Tuesday",
         nullptr,
         u"微风  空气质量:良",
         9,
         10},
        {"same level again leaves the line",
         {{1, {{"wind", u"微风"}, {"airQuality", u"良"}}}, {1, {{"wind", u"北风"}, {"airQuality", u"良"}}}},
         u"2026年 12月",
         u"15",
         u"农历  十一月初七",
         u"星期二 Tuesday",
         nullptr,
         u"微风  空气质量:良",
         9,
         10},
        {"unchanged wind is not rebuilt",
         {{0, {{"wind", u"微风"}}},
          {1, {{"wind", u"微风"}, {"airQuality", u"优"}}},
          {0, {{"wind", u"微风"}}}},
         u"2026年 12月",
         u"15",
         u"农历  十一月初七",
         u"星期二 Tuesday",
         nullptr,
         u"微风  空气质量:优",
         9,
         10},
        {"new wind keeps the kept level",
         {{1, {{"wind", u"微风"}, {"airQuality", u"差"}}}, {0, {{"wind", u"南风2级"}}}},
         u"2026年 12月",
         u"15",
         u"农历  十一月初七",
         u"星期二 Tuesday",
         nullptr,
         u"南风2级  空气质量:差",
         11,
         12},
        {"level while the wind line is hidden",
         {{1, {{"airQuality", u"中"}}}},
         u"2026年 12月",
         u"15",
         u"农历  十一月初七",
         u"星期二 Tuesday",
         nullptr,
         u"  空气质量:中",
         7,
         8},
        {"empty level: nothing",
         {{1, {{"wind", u"微风"}}}},
         u"2026年 12月",
         u"15",
         u"农历  十一月初七",
         u"星期二 Tuesday",
         nullptr,
         nullptr,
         -1,
         -1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh window for each row, since levels, winds and texts are kept from one report to
        // the next and would otherwise leak from one row into the following one.
        CalendarWindow w(skin.dir());
        w.setUpFace(QDate(2026, 12, 15));
        // Order counts within a row. In "new wind keeps the kept level" the first step makes 微风
        // with 差, then the weather report brings 南风2级 without a level. The line becomes 南风2级
        // 空气质量:差, and the box moves from 9 to 11 because the wind is two characters longer.
        for (const Step &step : row.steps) {
            WeatherRecord record;
            // The pointer from fieldNamed is dereferenced at once, so a name in the table has to
            // be one that WeatherRecord knows.
            for (const auto &[name, value] : step.fields)
                *record.fieldNamed(QString::fromLatin1(name)) = QString::fromUtf16(value);
            if (step.code == 0)
                w.applyWeather(record);
            else
                w.applyAirQuality(record);
        }
        EXPECT_EQ(w.element(Element::YearMonth)->text(), QString::fromUtf16(row.yearMonth));
        EXPECT_EQ(w.element(Element::Day)->text(), QString::fromUtf16(row.day));
        EXPECT_EQ(w.element(Element::Lunar)->text(), QString::fromUtf16(row.lunar));
        EXPECT_EQ(w.element(Element::Weekday)->text(), QString::fromUtf16(row.week));
        EXPECT_EQ(w.element(Element::Weather)->isHidden(), row.weather == nullptr);
        if (row.weather) {
            EXPECT_EQ(w.element(Element::Weather)->text(), QString::fromUtf16(row.weather));
        }
        EXPECT_EQ(w.element(Element::WindAirQuality)->isHidden(), row.wind == nullptr);
        if (row.wind) {
            EXPECT_EQ(w.element(Element::WindAirQuality)->text(), QString::fromUtf16(row.wind));
        }
        const bool box = w.element(Element::WindAirQuality)->highlightOn() &&
                         w.element(Element::WindAirQuality)->highlightStart() !=
                             w.element(Element::WindAirQuality)->highlightEnd();
        // The -1 in a row stands for no box, so the sign of the start alone says whether one is
        // expected. The exact range is compared only when there is one.
        EXPECT_EQ(box, row.highlightStart >= 0);
        if (box) {
            EXPECT_EQ(w.element(Element::WindAirQuality)->highlightStart(), row.highlightStart);
            EXPECT_EQ(w.element(Element::WindAirQuality)->highlightEnd(), row.highlightEnd);
        }
    }
}

// The title band of the shipped face: its width, down to the year and month line's lowest row.
TEST(WindowPosition, TitleBandOfTheShippedFace)
{
    CalendarWindow window(ShippedAppDir());
    window.setUpFace(kToday);
    // 38 is the exclusive bottom of the year and month line, and 253 the full width of the face.
    // The drag limits tested further down use this band as the part that must stay on the screen.
    EXPECT_EQ(window.titleBand(), QRect(0, 0, 253, 38));
    for (const Element which : {Element::YearMonth, Element::Minimise, Element::Close})
        EXPECT_TRUE(window.titleBand().contains(window.element(which)->geometry()))
            << ObjectName(which).toStdString();
}

// The weather lines name their source, and when the weather came, once it has come.
TEST_F(RunningWindow, WeatherLinesToolTipNamesTheSourceAndTheTime)
{
    CalendarWindow::Options options;
    options.weatherSource = QStringLiteral("Weather data by Example");
    window.setOptions(options);
    window.setUp();
    window.show();
    // The point comes from the element's geometry, which is valid while the line is still hidden.
    // toolTipAt can thus be asked about it before weather has come, and the answer then is an
    // empty string.
    const QPoint weatherLine = window.element(Element::Weather)->geometry().center();
    EXPECT_EQ(window.toolTipAt(weatherLine), QString()) << "no weather yet";

    WeatherRecord record;
    record.weather = QStringLiteral("晴");
    record.temperature = QStringLiteral("2℃~-8℃");
    window.applyWeather(record);
    const QString text = window.toolTipAt(weatherLine);
    // The record names no province or city, so the tip starts with the source; with a place known,
    // the place comes first. The time is the moment at which the report was applied, to the
    // minute.
    EXPECT_EQ(text, QStringLiteral("Weather data by Example\n更新于 ") +
                        QTime::currentTime().toString(QStringLiteral("HH:mm")));
    EXPECT_EQ(window.toolTipAt(window.element(Element::Day)->geometry().center()), window.dateToolTip())
        << "the date lines have their own";
    // The window shows it when asked for a tooltip there.
    QHelpEvent help(QEvent::ToolTip, weatherLine, window.mapToGlobal(weatherLine));
    // sendEvent delivers the event before it returns, so the tooltip's state can be read on the
    // next line without running the event loop.
    QCoreApplication::sendEvent(&window, &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), text);
}

// A cycle without weather says why: in the weather line while there is no weather, in the tooltip
// always; the next weather replaces it. Without a place the tip says where to choose one.
TEST_F(RunningWindow, WithoutWeatherTheWeatherLinesSayWhy)
{
    window.setUp();
    window.show();
    SkinElement *weatherLine = window.element(Element::Weather);
    // The same text is passed as the detail for each problem, but among these expected parts only
    // Refused and Abroad quote it. One window goes through the whole table, so each problem also
    // has to replace the line of the one before.
    const struct
    {
        WeatherProblem problem;
        const char16_t *line;
        const char16_t *tipPart;
    } cases[] = {
        {WeatherProblem::Offline, u"无法连接网络", u"No network"},
        {WeatherProblem::Refused, u"天气来源拒绝了请求", u"refused the request (Invalid timezone)"},
        {WeatherProblem::Abroad, u"城市不在列表中", u"（Invalid timezone）：请在菜单的“设置…”中指定城市"},
        {WeatherProblem::NotToday, u"没有今天的天气", u"clock may be wrong"},
        {WeatherProblem::NoPlace, u"无法确定所在城市", u"设置…"},
        {WeatherProblem::NoWeather, u"暂时没有天气", u"weather service"},
        {WeatherProblem::Unfinished, u"天气更新未完成", u"did not finish"},
    };
    for (const auto &c : cases) {
        // The problem is announced first and the empty report follows. The order matters: applying
        // a record without weather must neither wipe the reason nor hide the line again.
        window.showProblem(c.problem, QStringLiteral("Invalid timezone"));
        window.applyWeather(WeatherRecord{}); // the cycle's report without weather
        EXPECT_FALSE(weatherLine->isHidden());
        EXPECT_EQ(weatherLine->text(), QString::fromUtf16(c.line));
        // The wind line has no wind to show here, but its place answers with the same explanation
        // as the weather line.
        for (const SkinElement *line : {weatherLine, window.element(Element::WindAirQuality)}) {
            const QString tip = window.toolTipAt(line->geometry().center());
            EXPECT_TRUE(tip.contains(QString::fromUtf16(c.tipPart))) << tip.toStdString();
        }
    }
    EXPECT_EQ(window.toolTipAt(window.element(Element::Day)->geometry().center()), window.dateToolTip());

    WeatherRecord found;
    found.city = QStringLiteral("北京市");
    found.weather = QStringLiteral("晴");
    window.applyWeather(found);
    EXPECT_TRUE(weatherLine->text().contains(u"晴")) << weatherLine->text().toStdString();
    EXPECT_FALSE(window.toolTipAt(weatherLine->geometry().center()).contains(u"设置…"));

    // A later failure keeps the weather shown and says so in the tooltip only.
    window.showProblem(WeatherProblem::Offline);
    // Once there is weather, a failure no longer takes over the line, unlike in the loop above;
    // the reason goes to the tooltip alone.
    EXPECT_TRUE(weatherLine->text().contains(u"晴"));
    EXPECT_TRUE(window.toolTipAt(weatherLine->geometry().center()).contains(u"无法连接网络"));
}

// Weather that came on an earlier day never passes for today's: after midnight the line names the day
// it is for, and the tooltip's update time carries its date.
TEST_F(RunningWindow, YesterdaysWeatherIsNotShownAsToday)
{
    CalendarWindow::Options options;
    options.weatherSource = QStringLiteral("Weather data by Example");
    window.setOptions(options);
    window.setUp();
    window.show();
    WeatherRecord sunny;
    sunny.weather = QStringLiteral("晴");
    sunny.temperature = QStringLiteral("2℃~-8℃");
    window.applyWeather(sunny);
    SkinElement *line = window.element(Element::Weather);
    // The real date is needed here because applyWeather marks the weather with the time it came.
    // The test then moves the shown day forward instead of the clock.
    const QDate today = QDate::currentDate();
    EXPECT_TRUE(line->text().startsWith(u"今天")) << line->text().toStdString();

    // The word depends on how far the shown day is from the day the weather came: the same day
    // gives 今天, one day later 昨天, and five days later month and day. Weather that came on 3 March
    // and is seen on 8 March starts with 3月3日.
    window.showDate(today.addDays(1));
    EXPECT_TRUE(line->text().startsWith(u"昨天 晴")) << line->text().toStdString();
    const QString tip = window.toolTipAt(line->geometry().center());
    EXPECT_TRUE(tip.contains(QStringLiteral("更新于 %1月%2日 ").arg(today.month()).arg(today.day())))
        << tip.toStdString();
    window.showDate(today.addDays(5));
    EXPECT_TRUE(line->text().startsWith(QStringLiteral("%1月%2日 晴").arg(today.month()).arg(today.day())))
        << line->text().toStdString();
}

// The weather's tooltip says where the weather is for, and whether that place was found by the IP
// address or set by hand.
TEST_F(RunningWindow, WeatherTipNamesThePlaceAndHowItWasFound)
{
    window.setUp();
    window.show();
    WeatherRecord record;
    record.province = QStringLiteral("广东");
    record.city = QStringLiteral("广州");
    record.weather = QStringLiteral("晴");
    window.applyWeather(record);
    const QPoint weatherLine = window.element(Element::Weather)->geometry().center();
    EXPECT_TRUE(window.toolTipAt(weatherLine).startsWith(u"广东 广州，按 IP 地址确定"))
        << window.toolTipAt(weatherLine).toStdString();
    // Starts from the window's present options, so that only this one flag changes. No new report
    // is sent, so the tip must be built from the current options when it is asked for.
    CalendarWindow::Options options = window.options();
    options.placeSetByHand = true;
    window.setOptions(options);
    EXPECT_TRUE(window.toolTipAt(weatherLine).startsWith(u"广东 广州，在设置中指定"));
    window.clearWeather();
    EXPECT_FALSE(window.toolTipAt(weatherLine).contains(u"广州")) << "a new place forgets the old one";
}

// The wind line keeps its one-character word; the tooltip reads it exactly: index, category by
// HJ 633-2012 and main pollutants.
TEST_F(RunningWindow, WeatherTipGivesTheAirQualityExactly)
{
    window.setUp();
    window.show();
    WeatherRecord record;
    record.weather = QStringLiteral("霾");
    record.wind = QStringLiteral("微风");
    window.applyWeather(record);
    const QPoint weatherLine = window.element(Element::Weather)->geometry().center();
    const struct
    {
        const char16_t *word;
        // Index, category and main pollutants, in this order. An empty pollutant drops only its
        // clause, as in the third case, and a wholly empty detail drops the brackets too, as in
        // the fourth.
        AirQualityDetail detail;
        const char16_t *expected;
    } cases[] = {
        {u"中",
         {QStringLiteral("135"), QStringLiteral("轻度污染"), QStringLiteral("PM2.5")},
         u"空气质量：中（135 轻度污染，首要污染物 PM2.5）"},
        {u"差",
         {QStringLiteral("260"), QStringLiteral("重度污染"), QStringLiteral("PM2.5、PM10")},
         u"空气质量：差（260 重度污染，首要污染物 PM2.5、PM10）"},
        {u"优", {QStringLiteral("32"), QStringLiteral("优"), {}}, u"空气质量：优（32 优）"},
        {u"良", {}, u"空气质量：良"}, // a service of the user's own gives the word alone
    };
    for (const auto &c : cases) {
        record.airQuality = QString::fromUtf16(c.word);
        record.airQualityDetail = c.detail;
        window.applyAirQuality(record);
        // The line keeps to the single character whatever the detail says; its box is one
        // character wide and has no room for an index or a category.
        EXPECT_EQ(window.element(Element::WindAirQuality)->text(),
                  QStringLiteral("微风  空气质量:") + record.airQuality);
        const QString tip = window.toolTipAt(weatherLine);
        EXPECT_TRUE(tip.contains(QString::fromUtf16(c.expected))) << tip.toStdString();
        // Drops the level of this case together with the weather and reports the weather again, so
        // that the next level meets a known wind and not the leftovers of the last case.
        window.clearWeather();
        window.applyWeather(record);
    }
}

// Past the end of the lunar table the lunar line says so; no lunar date of the day before stays.
TEST_F(RunningWindow, OutsideTheLunarTableTheLineSaysSo)
{
    window.setUp();
    // The last day the lunar table covers. The pair of dates checks the limit from both sides: one
    // day later the line changes to the out-of-range text.
    window.showDate(QDate(2101, 1, 28));
    EXPECT_EQ(window.element(Element::Lunar)->text(), u"农历  腊月廿九");
    window.showDate(QDate(2101, 1, 29));
    EXPECT_EQ(window.element(Element::Lunar)->text(), u"超出农历表范围");
    // The accent is set apart from the line's text, so it has to be emptied as well, or a festival
    // could stand beside the out-of-range text.
    EXPECT_EQ(window.element(Element::Lunar)->accent(), QString());
}

// An update the user asked for says so over the weather until its report comes.
TEST_F(RunningWindow, AnUpdateAskedForShowsUntilItsReport)
{
    window.setUp();
    window.show();
    WeatherRecord sunny;
    sunny.weather = QStringLiteral("晴");
    sunny.temperature = QStringLiteral("2℃~-8℃");
    window.applyWeather(sunny);
    SkinElement *weatherLine = window.element(Element::Weather);
    window.showUpdating();
    EXPECT_EQ(weatherLine->text(), u"更新中…");
    // A weather other than the one before the update, so the check can tell the new report's text
    // from the old text put back.
    sunny.weather = QStringLiteral("多云");
    window.applyWeather(sunny);
    EXPECT_TRUE(weatherLine->text().contains(u"多云")) << weatherLine->text().toStdString();
    EXPECT_FALSE(window.toolTipAt(weatherLine->geometry().center()).contains(u"更新"))
        << "only the update time is left in the tip";
}

// A new place: the old place's weather, air quality, icon and coming days go at once; the new
// place's reports fill them again.
TEST_F(RunningWindow, ClearingTheWeatherForgetsTheOldPlace)
{
    window.setUp();
    window.show();
    WeatherRecord shenzhen;
    shenzhen.city = QStringLiteral("深圳");
    shenzhen.weather = QStringLiteral("多云");
    shenzhen.temperature = QStringLiteral("22℃~15℃");
    shenzhen.wind = QStringLiteral("微风");
    shenzhen.iconCode = QStringLiteral("1");
    shenzhen.comingDays = {{QDate(2026, 12, 17), QStringLiteral("晴"), QStringLiteral("0"),
                            QStringLiteral("20℃"), QStringLiteral("12℃")}};
    window.applyWeather(shenzhen);
    // Sent as a second report after the weather, the way the level comes in a cycle, so that there
    // is a kept level for clearWeather to forget.
    shenzhen.airQuality = QStringLiteral("优");
    window.applyAirQuality(shenzhen);
    ASSERT_FALSE(window.element(Element::WindAirQuality)->isHidden());

    window.clearWeather();
    EXPECT_TRUE(window.element(Element::Weather)->isHidden());
    EXPECT_TRUE(window.element(Element::WindAirQuality)->isHidden());
    // Code 1 creates the icon element only if the skin has an image for it. Without one there is
    // no element, which is just as good here as a hidden one.
    if (const SkinElement *icon = window.element(Element::WeatherIcon)) {
        EXPECT_TRUE(icon->isHidden());
    }
    // Clearing has to empty the kept record as well as hide the lines: a level left in it would be
    // joined to the new place's wind by the next weather report.
    EXPECT_TRUE(window.record().airQuality.isEmpty());
    EXPECT_TRUE(window.record().comingDays.empty());

    // The new place's weather without air quality yet: the old place's word does not come back.
    WeatherRecord guangzhou = shenzhen;
    guangzhou.city = QStringLiteral("广州");
    // The record was copied after 优 had been put into it. Without this line the new report would
    // carry the old word itself, and the check below could not show whether the window had
    // forgotten it.
    guangzhou.airQuality.clear();
    window.applyWeather(guangzhou);
    EXPECT_FALSE(window.element(Element::WindAirQuality)->text().contains(u"优"));
    EXPECT_FALSE(window.element(Element::Weather)->isHidden());
}

TEST_F(RunningWindow, InitialisationPlacesAndFlagsTheWindow)
{
    window.setUp();
    const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
    // The default place leaves 10 pixels to the right and above: 263 is the width of 253 plus that
    // margin. On a screen 1920 wide the window starts at 1657 and its right edge is at 1910.
    EXPECT_EQ(window.geometry(), QRect(screenWidth - 263, 10, 253, 185));
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window.windowFlags() & Qt::Tool); // no taskbar entry
    EXPECT_FALSE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
    // Only the three buttons take the mouse and show the hand.
    for (SkinElement *button :
         {window.element(Element::Logo), window.element(Element::Minimise), window.element(Element::Close)}) {
        EXPECT_FALSE(button->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
    }
    // The text elements let the mouse through to the window beneath them, which is what handles
    // drags. Without the attribute a press on the day or on a weather line would stay with the
    // element, and the window could not be moved from there.
    for (SkinElement *text : {window.element(Element::YearMonth), window.element(Element::Day),
                              window.element(Element::Lunar), window.element(Element::Weekday),
                              window.element(Element::Weather), window.element(Element::WindAirQuality)})
        EXPECT_TRUE(text->testAttribute(Qt::WA_TransparentForMouseEvents))
            << text->objectName().toStdString();
}

TEST_F(RunningWindow, ActivateShowsTheWindow)
{
    window.setUp();
    window.hide();
    window.activate();
    EXPECT_TRUE(window.isVisible());
    window.activate(); // harmless while visible
    EXPECT_TRUE(window.isVisible());
}

TEST_F(RunningWindow, ButtonsAndTray)
{
    CalendarWindow::Options options;
    options.calendarPageUrl = QStringLiteral("https://calendar.example/zavu");
    window.setOptions(options);
    window.setUp();
    window.show();

    UrlCatcher catcher;
    // While this is set, https addresses go to the catcher and no browser is started. The handler
    // is global to the application, so it is taken off again as soon as the click has been
    // handled.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    // Signals are public in Qt, so a click can be raised without mouse events. The connected code
    // runs before emit returns, so the address is already caught when the handler is removed.
    emit window.element(Element::Logo)->clicked();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl(QStringLiteral("https://calendar.example/zavu"))});

    // No tray host is needed: the tests call handleActivation with the reason a click would give,
    // and the two connections carry it on to the window. An empty icon is enough for that.
    TrayIcon tray(QIcon{});
    QObject::connect(&tray, &TrayIcon::windowRequested, &window, &CalendarWindow::showFromTray);
    QObject::connect(&tray, &TrayIcon::monthViewRequested, &window, &CalendarWindow::toggleMonthViewFromTray);
    emit window.element(Element::Minimise)->clicked();
    EXPECT_TRUE(window.isHidden());
    // The middle button is not answered: the window minimised just before stays hidden.
    tray.handleActivation(QSystemTrayIcon::MiddleClick);
    EXPECT_TRUE(window.isHidden());
    // A click shows the window with the month view beside it; the next one closes the view.
    tray.handleActivation(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMonthViewOpen());
    tray.handleActivation(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMonthViewOpen());
    emit window.element(Element::Minimise)->clicked();
    // A double click brings the window back without the month view, where a single click would
    // open it. The minimise before it puts the window into the hidden state from which this can be
    // seen.
    tray.handleActivation(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMonthViewOpen());
    emit window.element(Element::Minimise)->clicked();
    tray.handleActivation(QSystemTrayIcon::Context);
    EXPECT_TRUE(window.isVisible());

    bool closed = false;
    QObject::connect(&window, &CalendarWindow::closed, [&] { closed = true; });
    emit window.element(Element::Close)->clicked();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(window.isVisible());
}

// The settings dialog's window options apply to the shown window at once.
TEST_F(RunningWindow, PlacementAppliesAtOnce)
{
    window.setUp();
    window.show();
    // The two true values put the window on the bottom layer and lock it, and the last number is
    // the opacity in percent, so 60 becomes 0.6. The empty first value gives no position.
    window.setPlacement({std::nullopt, true, true, false, 60});
    EXPECT_NEAR(window.windowOpacity(), 0.6, 0.01);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnBottomHint);
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint) << "the other flags stay";
    // Qt hides a widget when its window flags are changed, so the change of layer has to be
    // followed by a new show; otherwise the setting would make the window vanish.
    EXPECT_TRUE(window.isVisible()) << "shown again after the change of layer";

    // Locked: a drag does not move it, and nothing is remembered.
    int dragged = 0;
    QObject::connect(&window, &CalendarWindow::dragged, [&] { ++dragged; });
    const QPoint before = window.pos();
    // A point on the bare face: the logo covers columns 175 to 240 but begins only at row 112, and
    // the weekday line ends at row 97.
    const QPoint start(230, 110);
    QMouseEvent press(QEvent::MouseButtonPress, start, window.mapToGlobal(start), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &press);
    QMouseEvent move(QEvent::MouseMove, start + QPoint(50, 50), window.mapToGlobal(start + QPoint(50, 50)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, start + QPoint(50, 50),
                        window.mapToGlobal(start + QPoint(50, 50)), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&window, &release);
    EXPECT_EQ(window.pos(), before);
    EXPECT_EQ(dragged, 0);

    // Unlocked, the same drag moves it and says where it ended.
    window.setPlacement({std::nullopt, false, false, false, 100});
    EXPECT_FALSE(window.windowFlags() & Qt::WindowStaysOnBottomHint);
    QPoint endedAt;
    QObject::connect(&window, &CalendarWindow::dragged, [&](QPoint at) { endedAt = at; });
    // The three events made for the locked window are sent again. Their global positions still
    // fit, because the locked drag left the window where it was.
    QApplication::sendEvent(&window, &press);
    QApplication::sendEvent(&window, &move);
    QApplication::sendEvent(&window, &release);
    // The counter connected earlier is still active and was 0 after the locked drag, so one
    // complete press, move and release gives exactly one signal.
    EXPECT_EQ(dragged, 1);
    EXPECT_EQ(endedAt, window.pos());
}

// A drag by the pointer moves the window from where it is, stops where the title band would leave
// the screen, and says where it put the window, even for a move smaller than a click's tolerance.
TEST_F(RunningWindow, DragsMoveFromThePlaceAndStopAtTheScreensEdge)
{
    window.setUp();
    window.show();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    window.move(available.topLeft() + QPoint(100, 100));
    QList<QPoint> ended;
    QObject::connect(&window, &CalendarWindow::dragged, [&](QPoint at) { ended << at; });
    // One whole press, move and release by the given distance. The global point is worked out anew
    // at each call, because the window has moved since the last drag and an old point would no
    // longer match its place.
    const auto drag = [&](QPoint by) {
        const QPoint start(60, 110);
        const QPoint global = window.mapToGlobal(start);
        QMouseEvent press(QEvent::MouseButtonPress, start, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&window, &press);
        QMouseEvent move(QEvent::MouseMove, start + by, global + by, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&window, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, start + by, global + by, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(&window, &release);
    };
    drag({-3, 2});
    EXPECT_EQ(window.pos(), available.topLeft() + QPoint(97, 102));
    // Far beyond the top left corner the window stops with its own corner at the corner of the
    // available area, so the title band remains visible over its full width.
    drag({-5000, -5000});
    EXPECT_EQ(window.pos(), available.topLeft());
    // Downwards only the band has to stay on the screen and the rest of the face may go below it.
    // QRect's bottom() is the last row inside, hence the + 1: with 800 rows from 0 and a band of
    // 38, the window stops at 762. The left edge stays where the drag before put it.
    drag({0, 10000});
    EXPECT_EQ(window.pos(), QPoint(available.left(), available.bottom() + 1 - window.titleBand().height()));
    // The reported places are those after the limits were applied, not those the pointer asked
    // for, and each drag reports once.
    EXPECT_EQ(ended,
              QList<QPoint>({available.topLeft() + QPoint(97, 102), available.topLeft(), window.pos()}));

    // 重置位置: the default place.
    const QSize face(CalendarWindow::kWidth, CalendarWindow::kHeight);
    EXPECT_EQ(window.moveToDefaultPosition(), DefaultPosition(available, face));
    EXPECT_EQ(window.pos(), DefaultPosition(available, face));
}

// Without a tray host nothing would bring a hidden window back: the minimise button is not offered,
// a minimise leaves the window shown, and a tray host that goes brings a hidden window back.
TEST_F(RunningWindow, WithoutATrayTheWindowStaysReachable)
{
    window.setUp();
    window.show();
    SkinElement *minimise = window.element(Element::Minimise);
    ASSERT_NE(minimise, nullptr);
    const QPoint button = minimise->geometry().center();
    // The skin's minimise button is red at rest, so red at its centre means that it is in the
    // picture. The hidden flag alone would not show whether the window had been composed again
    // after the change.
    const auto drawn = [&] { return Pixel(window.picture(), button.x(), button.y()) == QColor(Qt::red); };
    EXPECT_TRUE(drawn());

    window.setTrayAvailable(false);
    EXPECT_TRUE(minimise->isHidden());
    EXPECT_FALSE(drawn());
    window.hideToTray();
    EXPECT_TRUE(window.isVisible());
    window.setWindowState(Qt::WindowMinimized); // as a window manager's minimise does
    // Gives the window the chance to answer the change of state, which may not be complete when
    // setWindowState returns.
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());

    window.setTrayAvailable(true);
    EXPECT_FALSE(minimise->isHidden());
    EXPECT_TRUE(drawn());
    emit minimise->clicked();
    EXPECT_TRUE(window.isHidden());
    window.setTrayAvailable(false); // the tray host ended
    EXPECT_TRUE(window.isVisible());

    // A window made while there is no tray never shows the button.
    CalendarWindow later(skin.dir());
    // Told before setUp, unlike the first window in this test, so the window has to remember it
    // and apply it when its elements are set up.
    later.setTrayAvailable(false);
    later.setUp();
    EXPECT_TRUE(later.element(Element::Minimise)->isHidden());
}

TEST_F(RunningWindow, EscapeAndEnterClose)
{
    // Return and Enter are two keys in Qt, the main one and the one on the number pad. Each key
    // gets a window of its own, because the one before has been closed.
    for (const int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        CalendarWindow w(skin.dir());
        w.setUp();
        w.show();
        bool closed = false;
        QObject::connect(&w, &CalendarWindow::closed, [&] { closed = true; });
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&w, &press);
        EXPECT_TRUE(closed) << key;
    }
}

// The day's festival or term follows the lunar date, in the skin's accent colour, and a statutory
// holiday or make-up working day carries its badge; both follow the day shown.
TEST_F(RunningWindow, AlmanacOfTheDayShown)
{
    window.setUp();
    // The rows take the accent and the badge in turn: only one of them, both or neither. Days with
    // neither follow days with something to show, so a value left over from the day before would
    // be noticed.
    const struct
    {
        QDate date;
        const char16_t *accent;
        const char16_t *badge;
    } days[] = {
        {QDate(2026, 12, 22), u"冬至", u""},   {QDate(2027, 2, 6), u"春节", u"休"},
        {QDate(2027, 2, 5), u"除夕", u"休"},   {QDate(2026, 10, 10), u"", u"班"},
        {QDate(2026, 4, 5), u"清明节", u"休"}, {QDate(2026, 12, 15), u"", u""},
        {QDate(2030, 10, 1), u"国庆节", u""}, // no schedule for 2030: no badge
    };
    for (const auto &d : days) {
        SCOPED_TRACE(d.date.toString(Qt::ISODate).toStdString());
        window.showDate(d.date);
        EXPECT_EQ(window.shownDate(), d.date);
        EXPECT_EQ(window.element(Element::Lunar)->accent(), QString::fromUtf16(d.accent));
        EXPECT_EQ(window.element(Element::Day)->badge(), QString::fromUtf16(d.badge));
    }
}

TEST_F(RunningWindow, DateLinesToolTipIsTheAlmanac)
{
    window.setUp();
    window.showDate(QDate(2026, 12, 15));
    const QString tip = window.dateToolTip();
    EXPECT_TRUE(tip.startsWith(QStringLiteral("丙午年 庚子月 癸亥日 · 马年\n"))) << tip.toStdString();
    // From 15 December to 22 December is 7 days, the number in the brackets; it counts from the
    // day shown and not from the clock.
    EXPECT_TRUE(tip.contains(QStringLiteral("下一节气：冬至 12月22日（7天后）"))) << tip.toStdString();
    for (const Element line : {Element::YearMonth, Element::Day, Element::Lunar, Element::Weekday})
        EXPECT_EQ(window.toolTipAt(window.element(line)->geometry().center()), tip)
            << ObjectName(line).toStdString();
    // The logo stands for the places outside the date and weather lines, where the tip is empty.
    EXPECT_EQ(window.toolTipAt(window.element(Element::Logo)->geometry().center()), QString());
}

// Drawn into the window's picture: the accent after the lunar date, inside its line; the badge at
// the top right of the day's figures, inside the day's element.
TEST(AlmanacDrawing, AccentAndBadgeInThePicture)
{
    CalendarWindow window(ShippedAppDir());
    window.setUpFace(QDate(2027, 2, 6));
    // The text bands settle to their fonts' heights over the first draws.
    for (int i = 0; i < 3; ++i)
        window.recompose();
    const QImage both = window.picture();
    // The accent goes first and the badge after it, with a picture in between. Two neighbouring
    // pictures then differ by one decoration only, and the place of each can be read from the
    // difference.
    window.element(Element::Lunar)->setAccent({}, {});
    window.recompose();
    const QImage badgeOnly = window.picture();
    window.element(Element::Day)->setBadge({}, {});
    window.recompose();
    const QImage neither = window.picture();

    // Where two pictures differ.
    const auto changed = [](const QImage &a, const QImage &b) {
        // Begins empty and grows to the smallest rectangle around the differing pixels. If nothing
        // differs it stays empty, and the contains checks below then fail, since QRect does not
        // count an empty rectangle of this kind as contained.
        QRect area;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y))
                    area |= QRect(x, y, 1, 1);
        return area;
    };
    // Taken after the first draws, because the text bands change their height until then and an
    // earlier rectangle could be too small or too large.
    const QRect lunar = window.element(Element::Lunar)->geometry();
    // Taking the accent away also moves the lunar date back, so this area covers the accent and
    // both places of the date. It must lie within the line in any case.
    const QRect accent = changed(both, badgeOnly);
    EXPECT_TRUE(lunar.contains(accent)) << accent.x() << "," << accent.y();
    EXPECT_GT(accent.right(), lunar.center().x())
        << "the accent follows the lunar date, which moves left for it";
    EXPECT_GT(accent.width(), 15);

    const QRect day = window.element(Element::Day)->geometry();
    const QRect badge = changed(badgeOnly, neither);
    EXPECT_TRUE(day.contains(badge)) << badge.x() << "," << badge.y();
    // The day is 6, a single figure at the left of its element. Beginning more than 30 pixels from
    // the element's left edge and ending above its middle puts the badge after the figure and at
    // the top.
    EXPECT_GT(badge.left(), day.left() + 30) << "after the figure 6";
    EXPECT_LT(badge.bottom(), day.center().y());
    EXPECT_GE(badge.width(), 12);
}

} // namespace

#include "calendarwindow_test.moc"
