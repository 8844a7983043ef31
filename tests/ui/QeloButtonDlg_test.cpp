#include "ui/QeloButtonDlg.h"

#include "calendar/citydirectory.h"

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

#include <gtest/gtest.h>

namespace {

const QDate kToday(2026, 12, 15);

QString ShippedAppDir()
{
    return QStringLiteral(ZAVU_SOURCE_DIR);
}

TEST(CreateControls, GeometryAndVisibilityAt253x185)
{
    CQELOButtonDlg window(ShippedAppDir());
    window.InitializeFace(kToday);
    const struct
    {
        CPicControlStatic *control;
        const char *name;
        Rect rect;
        bool shown;
    } expected[] = {
        {window.m_picYearMonth, "YM", {40, 9, 190, 38}, true},
        {window.m_picMin, "MIN", {200, 16, 211, 26}, true},
        {window.m_picClose, "Close", {226, 16, 236, 26}, true},
        {window.m_picDay, "D", {1, 41, 119, 128}, true},
        {window.m_picLunar, "NMD", {118, 55, 247, 70}, true},
        {window.m_picWeek, "WEEKCE", {118, 82, 247, 98}, true},
        {window.m_picLogo, "QELO", {175, 112, 241, 143}, true},
        {window.m_picWeather, "Weather", {59, 142, 206, 155}, false},
        {window.m_picWindAqi, "WindAndQuaL", {59, 160, 246, 175}, false},
    };
    int index = 0;
    const QObjectList children = window.children();
    for (const auto &e : expected) {
        ASSERT_NE(e.control, nullptr) << e.name;
        EXPECT_EQ(e.control->objectName(), QString::fromLatin1(e.name));
        EXPECT_EQ(Rect::fromQRect(e.control->geometry()), e.rect) << e.name;
        EXPECT_EQ(!e.control->isHidden(), e.shown) << e.name;
        EXPECT_EQ(children.indexOf(e.control), index++) << "creation order";
    }
    EXPECT_EQ(window.m_picWeatherIcon, nullptr);
    EXPECT_EQ(window.m_picYearMonth->text(), u"2026年 12月");
    EXPECT_EQ(window.m_picDay->text(), u"15");
    EXPECT_EQ(window.m_picLunar->text(), u"农历  十一月初七");
    EXPECT_EQ(window.m_picWeek->text(), u"星期二 Tuesday");
    EXPECT_EQ(window.m_picWindAqi->text(), u"&");

    // A second call creates nothing.
    window.CreateControls();
    EXPECT_EQ(window.children().size(), children.size());
}

TEST(ComposeLayeredWindow, ShippedSkinShapeAndButtons)
{
    CQELOButtonDlg window(ShippedAppDir());
    window.InitializeFace(kToday);
    window.ComposeLayeredWindow();
    const QImage picture = window.picture();
    ASSERT_EQ(picture.size(), QSize(253, 185));
    EXPECT_EQ(picture.format(), QImage::Format_ARGB32_Premultiplied);
    for (const QPoint corner : {QPoint(0, 0), QPoint(252, 0), QPoint(0, 184), QPoint(252, 184)})
        EXPECT_EQ(Pixel(picture, corner.x(), corner.y()).alpha(), 0) << corner.x() << ',' << corner.y();
    EXPECT_EQ(Pixel(picture, 126, 100).alpha(), 255) << "the panel is opaque";
    // The large day number is drawn in grey.
    int grey = 0;
    for (int x = 1; x < 119; ++x)
        grey += Near(Pixel(picture, x, 85), QColor(129, 129, 129), 12);
    EXPECT_GT(grey, 10);
}

class SolidSkinWindow : public testing::Test
{
protected:
    SolidSkinWindow() : window(skin.dir()) { window.InitializeFace(kToday); }

    QImage compose()
    {
        window.ComposeLayeredWindow();
        return window.picture();
    }
    static bool HasNonBackground(const QImage &picture, const QRect &area)
    {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (Pixel(picture, x, y) != SolidSkin::kBackground)
                    return true;
        return false;
    }

    SolidSkin skin;
    CQELOButtonDlg window;
};

TEST_F(SolidSkinWindow, HiddenControlsAreNotDrawn)
{
    const QRect weatherLine(59, 143, 147, 12); // below the logo's last row
    EXPECT_FALSE(HasNonBackground(compose(), weatherLine));
    WeatherRecord record;
    record.weather = QStringLiteral("多云");
    record.temperature = QStringLiteral("8℃~2℃");
    window.ApplyWeatherReport(record);
    EXPECT_TRUE(HasNonBackground(window.picture(), weatherLine));
    window.m_picWeather->hide();
    EXPECT_FALSE(HasNonBackground(compose(), weatherLine));
}

TEST_F(SolidSkinWindow, HoverFaceThroughComposition)
{
    EXPECT_EQ(Pixel(compose(), 205, 20), QColor(Qt::red));
    QEnterEvent enter(QPointF(5, 5), QPointF(205, 21), QPointF(205, 21));
    QApplication::sendEvent(window.m_picMin, &enter); // the control asks the window to compose
    EXPECT_EQ(Pixel(window.picture(), 205, 20), QColor(Qt::green));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(window.m_picMin, &leave);
    EXPECT_EQ(Pixel(window.picture(), 205, 20), QColor(Qt::red));
    EXPECT_EQ(Pixel(window.picture(), 230, 20), QColor(Qt::yellow));
    EXPECT_EQ(Pixel(window.picture(), 200, 120), QColor(Qt::magenta));
}

TEST_F(SolidSkinWindow, LaterChildWinsWhereControlsOverlap)
{
    const QString orange = SolidPng(skin.file(QStringLiteral("orange.png")), {4, 4}, QColor(255, 128, 0));
    const QString purple = SolidPng(skin.file(QStringLiteral("purple.png")), {4, 4}, QColor(128, 0, 255));
    const QString background = skin.file(QStringLiteral("res/image/face/默认/bk.png"));
    const Rect first{10, 150, 30, 170};
    const Rect second{29, 150, 49, 170};
    for (const auto &[rect, image] : {std::pair{first, orange}, std::pair{second, purple}}) {
        auto *c =
            new CPicControlStatic(QStringLiteral("overlap"), CPicControlStatic::kStyleText, rect, &window, 1);
        c->SetButtonImage(image);
        c->SetupControl(background, false, QString(), 5, 1.0F, true, rect);
        c->show();
    }
    const QImage picture = compose();
    EXPECT_EQ(Pixel(picture, 20, 160), QColor(255, 128, 0));
    EXPECT_EQ(Pixel(picture, 29, 160), QColor(128, 0, 255))
        << "the shared column belongs to the later control";
}

TEST_F(SolidSkinWindow, WeatherReportTextsAndComparisons)
{
    WeatherRecord empty;
    window.ApplyWeatherReport(empty);
    EXPECT_TRUE(window.m_picWeather->isHidden());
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
    window.ApplyWeatherReport(r);
    EXPECT_EQ(window.m_picYearMonth->text(), u"2014年 1月");
    EXPECT_EQ(window.m_picDay->text(), u"30");
    EXPECT_EQ(window.m_picLunar->text(), u"农历  腊月三十");
    EXPECT_EQ(window.m_picWeek->text(), u"星期四 Thursday");
    EXPECT_EQ(window.m_picWeather->text(), u"今天   8℃~2℃"); // nothing in the weather's place
    EXPECT_EQ(window.m_picWindAqi->text(), u"微风");
    EXPECT_FALSE(window.m_picWindAqi->highlightOn() &&
                 window.m_picWindAqi->highlightEnd() != window.m_picWindAqi->highlightStart());
    EXPECT_FALSE(window.m_picWeather->isHidden());
    EXPECT_FALSE(window.m_picWindAqi->isHidden());

    WeatherRecord yearOnly;
    yearOnly.year = QStringLiteral("2015");
    window.ApplyWeatherReport(yearOnly);
    EXPECT_EQ(window.m_picYearMonth->text(), u"2014年 1月");
    EXPECT_EQ(window.record().year, u"2014");

    WeatherRecord aqi = r;
    aqi.airQuality = QStringLiteral("良");
    window.ApplyAirQualityReport(aqi);
    EXPECT_EQ(window.m_picWindAqi->text(), u"微风  空气质量:良");
    EXPECT_EQ(window.m_picWindAqi->highlightStart(), 9);
    EXPECT_EQ(window.m_picWindAqi->highlightEnd(), 10);
    EXPECT_TRUE(window.m_picWindAqi->highlightOn());

    // Same level again: the line stays as it is.
    WeatherRecord sameLevel = aqi;
    sameLevel.wind = QStringLiteral("北风3级");
    window.ApplyAirQualityReport(sameLevel);
    EXPECT_EQ(window.m_picWindAqi->text(), u"微风  空气质量:良");
    // A new wind in a weather report keeps the kept level in its box.
    window.ApplyWeatherReport(sameLevel);
    EXPECT_EQ(window.m_picWindAqi->text(), u"北风3级  空气质量:良");
}

TEST_F(SolidSkinWindow, FirstAirQualityWhileTheWindLineIsHidden)
{
    WeatherRecord r;
    r.airQuality = QStringLiteral("优");
    window.ApplyAirQualityReport(r);
    EXPECT_EQ(window.m_picWindAqi->text(), u"  空气质量:优");
    EXPECT_FALSE(window.m_picWindAqi->isHidden());
}

TEST_F(SolidSkinWindow, WeatherIconPngBeforeGifAndOnlySafeCodes)
{
    const QString icons = skin.file(QStringLiteral("res/image/weather/"));
    SolidPng(icons + QStringLiteral("d7.png"), {20, 20}, QColor(0, 200, 0));
    const QString redGif = QStringLiteral(ZAVU_TEST_DATA "/red-20x20.gif");
    ASSERT_TRUE(QFile::copy(redGif, icons + QStringLiteral("d7.gif")));
    ASSERT_TRUE(QFile::copy(redGif, icons + QStringLiteral("d9.gif")));

    WeatherRecord r;
    for (const char *bad : {"../d7", "d7/..", "", "123456789", "7 "}) {
        r.iconCode = QString::fromLatin1(bad);
        window.ApplyWeatherReport(r);
        EXPECT_EQ(window.m_picWeatherIcon, nullptr) << bad;
    }
    r.iconCode = QStringLiteral("99"); // no such file: retried next time
    window.ApplyWeatherReport(r);
    EXPECT_EQ(window.m_picWeatherIcon, nullptr);
    EXPECT_TRUE(window.record().iconCode.isEmpty());

    r.iconCode = QStringLiteral("7");
    window.ApplyWeatherReport(r);
    ASSERT_NE(window.m_picWeatherIcon, nullptr);
    EXPECT_EQ(Rect::fromQRect(window.m_picWeatherIcon->geometry()), (Rect{19, 145, 43, 168}));
    EXPECT_TRUE(window.m_picWeatherIcon->buttonImagePath().endsWith(u"d7.png"));
    EXPECT_EQ(Pixel(window.picture(), 30, 156), QColor(0, 200, 0));

    r.iconCode = QStringLiteral("9");
    window.ApplyWeatherReport(r);
    EXPECT_TRUE(window.m_picWeatherIcon->buttonImagePath().endsWith(u"d9.gif"));
    EXPECT_EQ(Pixel(window.picture(), 30, 156), QColor(255, 0, 0));
}

TEST(CQELOButtonDlgMissingSkin, ReportsAndGoesOn)
{
    QTemporaryDir empty;
    MessageBoxRecorder boxes;
    CQELOButtonDlg window(empty.path());
    window.InitializeFace(kToday);
    window.ComposeLayeredWindow();
    // Every control reports the missing background with its path; the buttons their faces.
    EXPECT_EQ(boxes.texts.count(QStringLiteral("图片不存在！")), 9 + 5);
    EXPECT_EQ(boxes.texts.count(empty.path() + QStringLiteral("/res/image/face/默认/bk.png")), 9);
    const QImage picture = window.picture();
    EXPECT_EQ(Pixel(picture, 126, 92).alpha(), 0);
    EXPECT_EQ(Pixel(picture, 60, 80).alpha(), 0);
}

} // namespace

namespace {

// Options of a window that starts no cycles and shows no tray icon.
CQELOButtonDlg::Options QuietOptions()
{
    CQELOButtonDlg::Options options;
    options.startWorkers = false;
    options.trayIcon = false;
    return options;
}

// The window as the program runs it, with cycles off unless a test turns them on.
class RunningWindow : public testing::Test
{
protected:
    RunningWindow() : window(skin.dir()) { window.SetOptions(QuietOptions()); }

    SolidSkin skin;
    CQELOButtonDlg window;
};

// Receives the addresses the desktop would open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

// Reports applied in order to a fresh window (date 2026-12-15 from the clock, no weather yet), and
// the lines the window then shows: the rules for worker reports as one table.
TEST_F(RunningWindow, ReportTable)
{
    struct Step
    {
        int code;
        std::vector<std::pair<const char *, const char16_t *>> fields;
    };
    struct Row
    {
        const char *name;
        std::vector<Step> steps;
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
        {"formats",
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
         u"2027年 1月",
         u"28",
         u"农历  腊月廿一",
         u"星期四 Thursday",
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
        CQELOButtonDlg w(skin.dir());
        w.SetOptions(QuietOptions());
        w.InitializeFace(QDate(2026, 12, 15));
        for (const Step &step : row.steps) {
            WeatherRecord record;
            for (const auto &[name, value] : step.fields)
                *record.fieldNamed(QString::fromLatin1(name)) = QString::fromUtf16(value);
            w.OnCopyData(step.code, &record);
        }
        EXPECT_EQ(w.m_picYearMonth->text(), QString::fromUtf16(row.yearMonth));
        EXPECT_EQ(w.m_picDay->text(), QString::fromUtf16(row.day));
        EXPECT_EQ(w.m_picLunar->text(), QString::fromUtf16(row.lunar));
        EXPECT_EQ(w.m_picWeek->text(), QString::fromUtf16(row.week));
        EXPECT_EQ(w.m_picWeather->isHidden(), row.weather == nullptr);
        if (row.weather) {
            EXPECT_EQ(w.m_picWeather->text(), QString::fromUtf16(row.weather));
        }
        EXPECT_EQ(w.m_picWindAqi->isHidden(), row.wind == nullptr);
        if (row.wind) {
            EXPECT_EQ(w.m_picWindAqi->text(), QString::fromUtf16(row.wind));
        }
        const bool box = w.m_picWindAqi->highlightOn() &&
                         w.m_picWindAqi->highlightStart() != w.m_picWindAqi->highlightEnd();
        EXPECT_EQ(box, row.highlightStart >= 0);
        if (box) {
            EXPECT_EQ(w.m_picWindAqi->highlightStart(), row.highlightStart);
            EXPECT_EQ(w.m_picWindAqi->highlightEnd(), row.highlightEnd);
        }
    }
}

TEST(WindowPosition, TopRightOfThePrimaryScreen)
{
    EXPECT_EQ(CQELOButtonDlg::WindowPosition(1920), QPoint(1657, 10));
    EXPECT_EQ(CQELOButtonDlg::WindowPosition(1024), QPoint(761, 10));
}

// The weather lines name their source, and when the weather came, once it has come.
TEST_F(RunningWindow, WeatherLinesToolTipNamesTheSourceAndTheTime)
{
    CQELOButtonDlg::Options options = QuietOptions();
    options.weatherSource = QStringLiteral("Weather data by Example");
    window.SetOptions(options);
    window.OnInitDialog();
    window.show();
    const QPoint weatherLine = window.m_picWeather->geometry().center();
    EXPECT_EQ(window.ToolTipAt(weatherLine), QString()) << "no weather yet";

    WeatherRecord record;
    record.weather = QStringLiteral("晴");
    record.temperature = QStringLiteral("2℃~-8℃");
    window.OnCopyData(COPYDATA_WEATHER, &record);
    const QString text = window.ToolTipAt(weatherLine);
    EXPECT_EQ(text, QStringLiteral("Weather data by Example\n更新于 ") +
                        QTime::currentTime().toString(QStringLiteral("HH:mm")));
    EXPECT_EQ(window.ToolTipAt(window.m_picDay->geometry().center()), QString())
        << "only over the weather lines";
    // The window shows it when asked for a tooltip there.
    QHelpEvent help(QEvent::ToolTip, weatherLine, window.mapToGlobal(weatherLine));
    QCoreApplication::sendEvent(&window, &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), text);
}

// A cycle that found no place (a failed or foreign IP location) shows no weather, and the weather
// lines' tip says how to name the place by hand.
TEST_F(RunningWindow, WithoutAPlaceTheWeatherLinesAskForOne)
{
    window.OnInitDialog();
    window.show();
    WeatherRecord nowhere;
    window.OnCopyData(COPYDATA_WEATHER, &nowhere);
    EXPECT_TRUE(window.m_picWeather->isHidden());
    for (const CPicControlStatic *line : {window.m_picWeather, window.m_picWindAqi}) {
        const QString tip = window.ToolTipAt(line->geometry().center());
        EXPECT_TRUE(tip.contains(QStringLiteral("Province")) && tip.contains(QStringLiteral("City")))
            << tip.toStdString();
    }
    EXPECT_EQ(window.ToolTipAt(window.m_picDay->geometry().center()), QString());

    WeatherRecord found;
    found.city = QStringLiteral("北京市");
    found.weather = QStringLiteral("晴");
    window.OnCopyData(COPYDATA_WEATHER, &found);
    EXPECT_FALSE(
        window.ToolTipAt(window.m_picWeather->geometry().center()).contains(QStringLiteral("Province")));
}

TEST_F(RunningWindow, InitialisationPlacesAndFlagsTheWindow)
{
    window.OnInitDialog();
    const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
    EXPECT_EQ(window.geometry(), QRect(screenWidth - 263, 10, 253, 185));
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window.windowFlags() & Qt::Tool); // no taskbar entry
    EXPECT_FALSE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
    // Only the three buttons take the mouse and show the hand.
    for (CPicControlStatic *button : {window.m_picLogo, window.m_picMin, window.m_picClose}) {
        EXPECT_FALSE(button->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
    }
    for (CPicControlStatic *text : {window.m_picYearMonth, window.m_picDay, window.m_picLunar,
                                    window.m_picWeek, window.m_picWeather, window.m_picWindAqi})
        EXPECT_TRUE(text->testAttribute(Qt::WA_TransparentForMouseEvents))
            << text->objectName().toStdString();
}

TEST_F(RunningWindow, ActivateShowsAndOtherCodesChangeNothing)
{
    window.OnInitDialog();
    window.hide();
    const WeatherRecord before = window.record();
    WeatherRecord r;
    r.weather = QStringLiteral("晴");
    window.OnCopyData(42, &r);
    window.OnCopyData(COPYDATA_WEATHER, nullptr);
    EXPECT_EQ(window.record(), before);
    EXPECT_TRUE(window.isHidden());
    window.OnCopyData(COPYDATA_ACTIVATE, nullptr);
    EXPECT_TRUE(window.isVisible());
    window.OnCopyData(COPYDATA_ACTIVATE, nullptr); // harmless while visible
    EXPECT_TRUE(window.isVisible());
}

TEST_F(RunningWindow, CommandsAndTray)
{
    CQELOButtonDlg::Options options = QuietOptions();
    options.calendarPageUrl = QStringLiteral("https://calendar.example/zavu");
    window.SetOptions(options);
    window.OnInitDialog();
    window.show();

    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    window.OnCommand(CQELOButtonDlg::ID_LOGO);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl(QStringLiteral("https://calendar.example/zavu"))});

    window.OnCommand(CQELOButtonDlg::ID_MIN);
    EXPECT_TRUE(window.isHidden());
    window.OnTrayActivated(QSystemTrayIcon::MiddleClick);
    EXPECT_TRUE(window.isHidden());
    window.OnTrayActivated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window.isVisible());
    window.OnCommand(CQELOButtonDlg::ID_MIN);
    window.OnTrayActivated(QSystemTrayIcon::Context);
    EXPECT_TRUE(window.isVisible());

    bool closed = false;
    QObject::connect(&window, &CQELOButtonDlg::closed, [&] { closed = true; });
    window.OnCommand(CQELOButtonDlg::ID_CLOSE);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(RunningWindow, EscapeAndEnterClose)
{
    for (const int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        CQELOButtonDlg w(skin.dir());
        w.SetOptions(QuietOptions());
        w.OnInitDialog();
        w.show();
        bool closed = false;
        QObject::connect(&w, &CQELOButtonDlg::closed, [&] { closed = true; });
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&w, &press);
        EXPECT_TRUE(closed) << key;
    }
}

TEST_F(RunningWindow, CyclesArePacedByTheRefreshInterval)
{
    CQELOButtonDlg::Options options;
    options.trayIcon = false;
    options.refreshInterval = std::chrono::seconds(600);
    options.worker.cityDirectoryFile = CityDirectoryFile(QStringLiteral(ZAVU_SOURCE_DIR));
    window.SetOptions(options); // no services: a cycle reports at once from the local clock
    window.OnInitDialog();
    QElapsedTimer waited;
    waited.start();
    while (window.msUntilNextCycle() < 0 && waited.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_GE(window.msUntilNextCycle(), 0) << "the first cycle's final report schedules the next";
    EXPECT_GT(window.msUntilNextCycle(), 590'000);
    EXPECT_LE(window.msUntilNextCycle(), 630'000); // a coarse timer may fire up to 5 % late
    EXPECT_EQ(window.record().year, QString::number(QDate::currentDate().year()));
}

} // namespace

#include "QeloButtonDlg_test.moc"
