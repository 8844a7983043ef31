#include "ui/calendarwindow.h"
#include "ui/monthpicker.h"
#include "ui/monthview.h"

#include "uitest.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

const QDate kToday(2026, 12, 15);

const Almanac &Shipped()
{
    static const Almanac kAlmanac = LoadAlmanac(QStringLiteral(ZAVU_SOURCE_DIR)).almanac;
    return kAlmanac;
}

void Press(QWidget &widget, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    QMouseEvent press(QEvent::MouseButtonPress, pos, widget.mapToGlobal(pos), button, button, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
}

void Release(QWidget &widget, QPoint pos)
{
    QMouseEvent release(QEvent::MouseButtonRelease, pos, widget.mapToGlobal(pos), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
}

void Move(QWidget &widget, QPoint pos)
{
    QMouseEvent move(QEvent::MouseMove, pos, widget.mapToGlobal(pos), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

void Key(QWidget &widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
}

// Types text into widget, one key each character.
void Type(QWidget &widget, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + (c.unicode() - u'0'), Qt::NoModifier, QString(c));
        QApplication::sendEvent(&widget, &press);
    }
}

void Wheel(QWidget &widget, int delta)
{
    QWheelEvent wheel(QPointF(100, 100), widget.mapToGlobal(QPointF(100, 100)), {}, QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &wheel);
}

// A view of December 2026 on 2026-12-15.
class View : public testing::Test
{
protected:
    View() : view(Shipped(), Qt::Monday) { view.setToday(kToday); }

    QString month() const { return QStringLiteral("%1-%2").arg(view.grid().year).arg(view.grid().month); }

    MonthView view;
};

TEST_F(View, OpensOnTodaysMonthWithTodaySelected)
{
    EXPECT_EQ(month(), u"2026-12");
    EXPECT_EQ(view.selected(), kToday);
    EXPECT_EQ(view.picture().size(), QSize(MonthView::kWidth, MonthView::kHeightWithoutWeather));
}

// Arrows move the selection a day or a week, across months and years; PgUp and PgDn go a month,
// keeping the day where the month has it; Home comes back to today.
TEST_F(View, KeyboardNavigationAcrossAYearBoundary)
{
    const struct
    {
        QDate from;
        int key;
        QDate to;
    } steps[] = {
        {QDate(2026, 12, 31), Qt::Key_Right, QDate(2027, 1, 1)},
        {QDate(2027, 1, 1), Qt::Key_Left, QDate(2026, 12, 31)},
        {QDate(2026, 12, 28), Qt::Key_Down, QDate(2027, 1, 4)},
        {QDate(2027, 1, 4), Qt::Key_Up, QDate(2026, 12, 28)},
        {QDate(2027, 1, 31), Qt::Key_PageDown, QDate(2027, 2, 28)},
        {QDate(2027, 1, 31), Qt::Key_PageUp, QDate(2026, 12, 31)},
        {QDate(2026, 12, 31), Qt::Key_PageUp, QDate(2026, 11, 30)},
        {QDate(2031, 5, 5), Qt::Key_Home, kToday},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.from.toString(Qt::ISODate).toStdString() + " key " + std::to_string(step.key));
        ASSERT_TRUE(view.select(step.from));
        Key(view, step.key);
        EXPECT_EQ(view.selected(), step.to);
        EXPECT_EQ(view.grid().year, step.to.year());
        EXPECT_EQ(view.grid().month, step.to.month());
    }
}

// February 1900 and December 2100 are the ends: nothing goes past them, nothing wraps.
TEST_F(View, TheEndsOfTheRange)
{
    ASSERT_TRUE(view.select(QDate(1900, 2, 1)));
    EXPECT_FALSE(view.canGoBack());
    EXPECT_TRUE(view.canGoForward());
    for (const int key : {Qt::Key_PageUp, Qt::Key_Left, Qt::Key_Up})
        Key(view, key);
    Press(view, view.previousButton().center());
    Wheel(view, 120);
    EXPECT_EQ(view.selected(), QDate(1900, 2, 1));
    Press(view, view.cellRect(0).center()); // 1900-01-29, before the almanac
    EXPECT_EQ(month(), u"1900-2");

    ASSERT_TRUE(view.select(QDate(2100, 12, 31)));
    EXPECT_TRUE(view.canGoBack());
    EXPECT_FALSE(view.canGoForward());
    for (const int key : {Qt::Key_PageDown, Qt::Key_Right, Qt::Key_Down})
        Key(view, key);
    Press(view, view.nextButton().center());
    Wheel(view, -120);
    EXPECT_EQ(view.selected(), QDate(2100, 12, 31));

    EXPECT_FALSE(view.select(QDate(1900, 1, 31)));
    EXPECT_FALSE(view.select(QDate(2101, 1, 1)));
    EXPECT_EQ(view.selected(), QDate(2100, 12, 31)) << "a refused day changes nothing";
}

TEST_F(View, MouseNavigation)
{
    Press(view, view.nextButton().center());
    EXPECT_EQ(month(), u"2027-1");
    Press(view, view.previousButton().center());
    Press(view, view.previousButton().center());
    EXPECT_EQ(month(), u"2026-11");
    Press(view, view.todayButton().center());
    EXPECT_EQ(view.selected(), kToday);

    Press(view, view.cellRect(10).center()); // 2026-12-10, Monday first from 11-30
    EXPECT_EQ(view.selected(), QDate(2026, 12, 10));
    Press(view, view.cellRect(0).center()); // a day of the month before goes to its month
    EXPECT_EQ(view.selected(), QDate(2026, 11, 30));
    EXPECT_EQ(month(), u"2026-11");

    Wheel(view, 120); // away from the user: the month before
    EXPECT_EQ(month(), u"2026-10");
    Wheel(view, -60); // half notches add up
    EXPECT_EQ(month(), u"2026-10");
    Wheel(view, -60);
    EXPECT_EQ(month(), u"2026-11");
}

TEST_F(View, APressOutsideOrEscapeCloses)
{
    int closed = 0;
    QObject::connect(&view, &MonthView::closed, [&] { ++closed; });
    view.show();
    Press(view, QPoint(-20, 10));
    EXPECT_FALSE(view.isVisible());
    view.show();
    Key(view, Qt::Key_Escape);
    EXPECT_FALSE(view.isVisible());
    EXPECT_EQ(closed, 2);
}

// A click on the title opens the picker of year and month: four digits and a click reach the first
// month of the range; keys alone reach the last; a month outside the range is not offered.
TEST_F(View, ThePickerReachesAnyMonthInAFewSteps)
{
    view.show();
    Press(view, view.titleRect().center());
    ASSERT_TRUE(view.isPickerOpen());
    MonthPicker &picker = *view.picker();
    EXPECT_EQ(picker.year(), 2026);
    EXPECT_EQ(picker.month(), 12);
    EXPECT_TRUE(picker.monthButton(12)->isChecked());

    Type(*picker.yearBox(), QStringLiteral("1900")); // over the selected year
    EXPECT_FALSE(picker.monthButton(1)->isEnabled()) << "1900-01 is before the almanac";
    EXPECT_TRUE(picker.monthButton(2)->isEnabled());
    picker.monthButton(2)->click();
    EXPECT_FALSE(view.isPickerOpen());
    EXPECT_EQ(month(), u"1900-2");
    EXPECT_EQ(view.selected(), QDate(1900, 2, 15)) << "the day of the month kept";

    // By keys: F4, the year, Enter takes the month selected before; the arrows move among months.
    Key(view, Qt::Key_F4);
    ASSERT_TRUE(view.isPickerOpen());
    EXPECT_EQ(picker.year(), 1900);
    Type(*picker.yearBox(), QStringLiteral("2100"));
    Key(*picker.yearBox(), Qt::Key_Return);
    EXPECT_EQ(month(), u"2100-2");
    Key(view, Qt::Key_F4);
    picker.monthButton(2)->setFocus();
    for (const int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Right})
        Key(*picker.focusWidget(), key);
    EXPECT_EQ(picker.focusWidget(), picker.monthButton(12));
    Key(*picker.monthButton(12), Qt::Key_Return);
    EXPECT_EQ(month(), u"2100-12");

    // Escape closes it and changes nothing.
    Press(view, view.titleRect().center());
    ASSERT_TRUE(view.isPickerOpen());
    Type(*picker.yearBox(), QStringLiteral("1950"));
    Key(*picker.yearBox(), Qt::Key_Escape);
    EXPECT_FALSE(view.isPickerOpen());
    EXPECT_EQ(month(), u"2100-12");

    // Asked to open beyond the screen's edge, it opens inside it.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    picker.openAt(available.bottomRight() - QPoint(10, 10), 2000, 1);
    EXPECT_TRUE(available.contains(picker.geometry()))
        << picker.geometry().x() << "," << picker.geometry().y() << " " << picker.width() << "x"
        << picker.height();
    picker.hide();
}

// The week numbers: a column before the days, each row the ISO week of its Monday (the week its
// other days share when Sunday comes first); the view widens by the column and the grid moves.
TEST_F(View, IsoWeekNumbersBesideTheWeeks)
{
    const QImage without = view.picture();
    const QRect firstCell = view.cellRect(0);
    view.setWeekNumbers(true);
    EXPECT_EQ(view.width(), MonthView::kWidth + MonthView::kWeekNumberWidth);
    EXPECT_EQ(view.picture().width(), without.width() + MonthView::kWeekNumberWidth);
    EXPECT_EQ(view.cellRect(0), firstCell.translated(MonthView::kWeekNumberWidth, 0));
    EXPECT_GE(view.weekNumberRect(0).right(), firstCell.left() - 1);
    EXPECT_LT(view.weekNumberRect(0).right(), view.cellRect(0).left());

    // Ink in the column on every row.
    const QImage picture = view.picture().convertToFormat(QImage::Format_ARGB32);
    const QColor paper = MonthView::Palette().paper;
    for (int row = 0; row < 6; ++row) {
        const QRect box = view.weekNumberRect(row);
        int ink = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x < box.right() - 1; ++x)
                ink += !Near(picture.pixelColor(x, y), paper, 30);
        EXPECT_GT(ink, 10) << row;
    }

    const struct
    {
        QDate day;
        Qt::DayOfWeek weekStart;
        int week;
    } known[] = {
        {QDate(2026, 12, 28), Qt::Monday, 53}, {QDate(2027, 1, 4), Qt::Monday, 1},
        {QDate(2027, 1, 3), Qt::Sunday, 1}, // Sunday 3 January starts the row of Monday the 4th
        {QDate(2021, 1, 3), Qt::Monday, 53},   {QDate(1900, 2, 5), Qt::Monday, 6},
        {QDate(2100, 12, 31), Qt::Sunday, 52},
    };
    for (const auto &k : known) {
        MonthView weeks(Shipped(), k.weekStart);
        weeks.setWeekNumbers(true);
        ASSERT_TRUE(weeks.select(k.day));
        const auto &cells = weeks.grid().cells;
        const auto found =
            std::find_if(cells.begin(), cells.end(), [&](const MonthCell &c) { return c.date == k.day; });
        ASSERT_NE(found, cells.end());
        const auto row = std::size_t(found - cells.begin()) / 7;
        EXPECT_EQ(weeks.rowWeekNumbers()[row], k.week) << k.day.toString(Qt::ISODate).toStdString();
    }
    // Every row of every month, either first weekday: the number QDate gives the row's Monday.
    for (const Qt::DayOfWeek weekStart : {Qt::Monday, Qt::Sunday}) {
        MonthView weeks(Shipped(), weekStart);
        for (QDate month(1900, 2, 1); month <= QDate(2100, 12, 1); month = month.addMonths(1)) {
            ASSERT_TRUE(weeks.select(month));
            const auto numbers = weeks.rowWeekNumbers();
            for (std::size_t row = 0; row < 6; ++row) {
                for (std::size_t column = 0; column < 7; ++column) {
                    const QDate date = weeks.grid().cells[row * 7 + column].date;
                    if (date.dayOfWeek() == Qt::Monday) {
                        ASSERT_EQ(numbers[row], date.weekNumber())
                            << date.toString(Qt::ISODate).toStdString();
                    }
                }
            }
        }
    }
}

TEST_F(View, SundayFirst)
{
    MonthView sunday(Shipped(), Qt::Sunday);
    sunday.setToday(kToday);
    EXPECT_EQ(sunday.grid().weekdays.front(), u"日");
    EXPECT_EQ(sunday.grid().cells.front().date, QDate(2026, 11, 29));
}

// The strip shows the three days after today that the forecast has; without any, it is not there.
TEST_F(View, WeatherStripOfTheComingDays)
{
    std::vector<MonthView::ComingDay> days;
    for (int i = -1; i < 5; ++i)
        days.push_back({{kToday.addDays(i), QStringLiteral("晴"), QStringLiteral("0"), QStringLiteral("9℃"),
                         QStringLiteral("-1℃")},
                        {}});
    const QImage without = view.picture();
    view.setComingDays(days);
    EXPECT_TRUE(view.hasWeather());
    EXPECT_EQ(view.height(), MonthView::kHeightWithoutWeather + MonthView::kWeatherHeight);
    EXPECT_EQ(view.picture().height(), view.height());
    EXPECT_EQ(view.picture().copy(0, 0, MonthView::kWidth, MonthView::kHeightWithoutWeather - 8),
              without.copy(0, 0, MonthView::kWidth, MonthView::kHeightWithoutWeather - 8))
        << "the grid stays where it was";

    view.setComingDays({days.front(), days[1]}); // yesterday and today: nothing to come
    EXPECT_FALSE(view.hasWeather());
    EXPECT_EQ(view.height(), MonthView::kHeightWithoutWeather);
}

// Pixels of a colour near colour inside box.
int PixelsNear(const QImage &image, const QRect &box, QColor colour, int tolerance = 40)
{
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x)
            count += Near(image.pixelColor(x, y), colour, tolerance);
    }
    return count;
}

// Today is ringed, a holiday carries its red 休 and a make-up working day its dark 班, in their cells.
TEST_F(View, DrawsTodayAndTheBadges)
{
    MonthView::Palette palette;
    view.setPalette(palette);
    ASSERT_TRUE(view.select(QDate(2027, 2, 1))); // Monday first: 2027-02-01 is the first cell
    view.setToday(QDate(2027, 2, 3));
    const QImage picture = view.picture();
    const auto badgeCorner = [&](int index) {
        const QRect cell = view.cellRect(index);
        return QRect(cell.right() - 15, cell.top(), 16, 16);
    };
    EXPECT_GT(PixelsNear(picture, badgeCorner(4), kRestBadgeColour), 30) << "2-5 除夕, 休";
    EXPECT_GT(PixelsNear(picture, badgeCorner(13), kWorkBadgeColour, 20), 30) << "2-14 班";
    EXPECT_EQ(PixelsNear(picture, badgeCorner(16), kRestBadgeColour), 0) << "2-17, a working day";
    EXPECT_LT(PixelsNear(picture, badgeCorner(16), kWorkBadgeColour, 20), 10);
    const QRect ringRow = view.cellRect(2).adjusted(4, 1, -4, 0);
    EXPECT_GT(PixelsNear(QImage(picture.copy(ringRow.left(), ringRow.top(), ringRow.width(), 2)),
                         QRect(0, 0, ringRow.width(), 2), palette.accent, 60),
              20)
        << "the ring of today, 2-3";
}

// A view beside the window, inside the screen's available area, wherever the window is.
TEST(MonthViewPlacement, BesideTheWindowInsideTheScreen)
{
    const QSize size(324, 440);
    const QRect screen(0, 0, 1280, 800);
    const struct
    {
        const char *where;
        QRect window;
        QRect available;
        QPoint expected;
    } cases[] = {
        {"top right: below, right edges aligned", {1017, 10, 253, 185}, screen, {946, 199}},
        {"top left: below, from its left", {0, 30, 253, 185}, screen, {0, 219}},
        {"bottom right: above", {1017, 600, 253, 185}, screen, {946, 156}},
        {"a short screen, window at the right: to its left",
         {1017, 200, 253, 185},
         {0, 0, 1280, 600},
         {689, 160}},
        {"a short screen, window at the left: to its right",
         {0, 200, 253, 185},
         {0, 0, 1280, 600},
         {257, 160}},
        {"a panel at the top: still below", {1017, 34, 253, 185}, {0, 32, 1280, 768}, {946, 223}},
        {"a second screen to the right", {2300, 10, 253, 185}, {1280, 0, 1280, 1024}, {2229, 199}},
        {"nowhere beside it: inside the screen", {100, 100, 253, 185}, {0, 0, 640, 480}, {29, 40}},
        {"a screen smaller than the view: its top left", {0, 0, 253, 185}, {0, 0, 300, 300}, {0, 0}},
    };
    for (const auto &c : cases) {
        const QRect placed = MonthView::Placement(c.window, size, c.available);
        EXPECT_EQ(placed.topLeft(), c.expected) << c.where;
        EXPECT_EQ(placed.size(), size) << c.where;
        if (c.available.width() >= size.width() && c.available.height() >= size.height()) {
            EXPECT_TRUE(c.available.contains(placed)) << c.where;
        }
    }
}

class WindowWithMonthView : public testing::Test
{
protected:
    WindowWithMonthView() : window(skin.dir())
    {
        window.setUp();
        window.showDate(kToday);
        window.show();
    }

    QPoint centreOf(Element element) const { return window.element(element)->geometry().center(); }

    SolidSkin skin;
    CalendarWindow window;
};

// A click on any date line opens the view beside the window; a drag does not, nor a click elsewhere.
TEST_F(WindowWithMonthView, AClickOnTheDateLinesOpensIt)
{
    for (const Element line : {Element::Day, Element::YearMonth, Element::Lunar, Element::Weekday}) {
        SCOPED_TRACE(ObjectName(line).toStdString());
        Press(window, centreOf(line));
        Release(window, centreOf(line));
        ASSERT_TRUE(window.isMonthViewOpen());
        MonthView &view = window.monthView();
        EXPECT_EQ(view.selected(), kToday);
        const QScreen *screen = QGuiApplication::primaryScreen();
        EXPECT_EQ(view.geometry(),
                  MonthView::Placement(window.frameGeometry(), view.size(), screen->availableGeometry()));
        window.toggleMonthView();
        EXPECT_FALSE(window.isMonthViewOpen());
    }

    const QPoint day = centreOf(Element::Day);
    Press(window, day);
    Move(window, day + QPoint(40, 30));
    Release(window, day + QPoint(40, 30));
    EXPECT_FALSE(window.isMonthViewOpen()) << "a drag";

    Press(window, QPoint(230, 110)); // the background beside the logo
    Release(window, QPoint(230, 110));
    EXPECT_FALSE(window.isMonthViewOpen()) << "the background";
}

// The press that closes the open view (a second click on the day figure) does not open it again.
// The week numbers the window is told of reach its month view, made before or after.
TEST_F(WindowWithMonthView, PassesTheWeekNumbersOn)
{
    window.setWeekNumbers(true);
    EXPECT_TRUE(window.monthView().weekNumbers());
    window.setWeekNumbers(false);
    EXPECT_FALSE(window.monthView().weekNumbers());
}

TEST_F(WindowWithMonthView, ASecondClickCloses)
{
    const QPoint day = centreOf(Element::Day);
    Press(window, day);
    Release(window, day);
    ASSERT_TRUE(window.isMonthViewOpen());
    MonthView &view = window.monthView();
    Press(view, view.mapFromGlobal(window.mapToGlobal(day))); // the popup receives it first
    EXPECT_FALSE(window.isMonthViewOpen());
    Press(window, day); // then Qt hands it to the window beneath
    Release(window, day);
    EXPECT_FALSE(window.isMonthViewOpen());
}

// The view follows the window: made on first use with its options, its day, hidden with it.
TEST_F(WindowWithMonthView, FollowsTheWindow)
{
    CalendarWindow sundayFirst(skin.dir());
    sundayFirst.setOptions({{}, {}, false, Qt::Sunday});
    sundayFirst.setUp();
    EXPECT_EQ(sundayFirst.monthView().grid().weekdays.front(), u"日");

    window.toggleMonthView();
    MonthView &view = window.monthView();
    window.showDate(QDate(2026, 12, 16));
    EXPECT_EQ(view.today(), QDate(2026, 12, 16));
    EXPECT_EQ(view.selected(), QDate(2026, 12, 16)) << "the selection was today: it moves on with it";
    window.hideToTray();
    EXPECT_FALSE(view.isVisible());

    WeatherRecord report;
    report.comingDays = {{QDate(2026, 12, 17), QStringLiteral("小雨"), QStringLiteral("7"),
                          QStringLiteral("5℃"), QStringLiteral("1℃")}};
    window.applyWeather(report);
    EXPECT_TRUE(view.hasWeather());
}

} // namespace
