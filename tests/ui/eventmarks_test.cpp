// The user's dates on the month view, the window and the tray: the marked days, the footer's lines,
// the context menu of a day, the tooltips and the dot by the day's figure.
#include "ui/calendarwindow.h"
#include "ui/eventmarks.h"
#include "ui/monthview.h"
#include "ui/trayicon.h"

#include "uitest.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include <gtest/gtest.h>

#include <set>

namespace {

const QDate kMidAutumn(2026, 9, 25); // 农历丙午年八月十五

const Almanac &Shipped()
{
    static const Almanac kAlmanac = LoadAlmanac(QStringLiteral(ZAVU_SOURCE_DIR)).almanac;
    return kAlmanac;
}

Event Lunar(const QString &uid, const QString &name, int month, int day, std::optional<int> birthYear = {})
{
    Event event;
    event.uid = uid;
    event.name = name;
    event.kind = EventKind::Birthday;
    event.lunar = true;
    event.month = month;
    event.day = day;
    event.start = QDate(1950, 1, 1);
    event.birthYear = birthYear;
    return event;
}

Event Once(const QString &uid, const QString &name, QDate date)
{
    Event event;
    event.uid = uid;
    event.name = name;
    event.repeat = Repeat::Once;
    event.start = date;
    return event;
}

// A lunar birthday, a lunar monthly day, a Gregorian anniversary without a name, a day once, and a
// rule zavu cannot expand.
QList<Event> Dates()
{
    Event monthly = Lunar(QStringLiteral("monthly"), QStringLiteral("初一上香"), 1, 1);
    monthly.kind = EventKind::Other;
    monthly.repeat = Repeat::Monthly;
    monthly.start = QDate(2020, 1, 1);
    Event anniversary;
    anniversary.uid = QStringLiteral("anniversary");
    anniversary.kind = EventKind::Anniversary;
    anniversary.month = 12;
    anniversary.day = 15;
    anniversary.start = QDate(2016, 12, 15);
    anniversary.birthYear = 2016;
    Event weekly = Once(QStringLiteral("weekly"), QStringLiteral("每周"), QDate(2026, 12, 16));
    weekly.unsupportedRule = QStringLiteral("FREQ=WEEKLY");
    return {Lunar(QStringLiteral("mother"), QStringLiteral("妈妈生日"), 8, 15, 1966), monthly, anniversary,
            Once(QStringLiteral("move"), QStringLiteral("搬家"), QDate(2026, 12, 20)), weekly};
}

bool Differs(const QImage &a, const QImage &b, const QRect &area)
{
    return a.copy(area) != b.copy(area);
}

// A context click, and the events that follow it (the menu's showing) until the next input.
void SendContextMenu(QWidget &widget, QPoint pos)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, widget.mapToGlobal(pos));
    QApplication::sendEvent(&widget, &event);
    QApplication::processEvents();
}

void Key(QWidget &widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&widget, &press);
}

int CellOf(const MonthView &view, QDate day)
{
    const auto &cells = view.grid().cells;
    const auto found =
        std::find_if(cells.begin(), cells.end(), [&](const MonthCell &c) { return c.date == day; });
    return found == cells.end() ? -1 : int(found - cells.begin());
}

// A view with the dates and one without, on the same day, to compare their pictures.
class Marks : public testing::Test
{
protected:
    Marks() : view(Shipped(), Qt::Monday), blank(Shipped(), Qt::Monday)
    {
        for (MonthView *v : {&view, &blank})
            v->setToday(kMidAutumn);
        view.setEvents(dates);
    }

    bool select(QDate day) { return view.select(day) && blank.select(day); }

    QList<Event> dates = Dates();
    MonthView view;
    MonthView blank;
};

// The cells marked are the days the events fall on, each event expanded on its own, over months with
// a leap month (2033-12: 闰十一月), the ends of the range and both sides of a year; the unsupported rule
// marks nothing.
TEST_F(Marks, TheMarkedCellsAreTheOccurrences)
{
    std::set<QDate> monthlyDays;
    for (const QDate month : {QDate(2026, 9, 1), QDate(2026, 12, 1), QDate(2027, 1, 1), QDate(2033, 12, 1),
                              QDate(2034, 1, 1), QDate(1900, 2, 1), QDate(2100, 12, 1)}) {
        SCOPED_TRACE(month.toString(Qt::ISODate).toStdString());
        ASSERT_TRUE(select(month));
        const QImage marked = view.picture();
        const QImage plain = blank.picture();
        const auto &cells = view.grid().cells;
        for (int i = 0; i < int(cells.size()); ++i) {
            const QDate day = cells[std::size_t(i)].date;
            QList<int> expected;
            for (int e = 0; e < int(dates.size()); ++e) {
                if (ExpandEvent(dates[e], day, day).contains(day))
                    expected << e;
            }
            if (expected.contains(1))
                monthlyDays.insert(day);
            EXPECT_EQ(view.eventsOn(day), expected) << day.toString(Qt::ISODate).toStdString();
            EXPECT_EQ(Differs(marked, plain, view.markRect(i)), !expected.isEmpty())
                << day.toString(Qt::ISODate).toStdString();
        }
    }
    EXPECT_TRUE(monthlyDays.count(QDate(2033, 12, 22))) << "闰十一月初一";
    EXPECT_TRUE(monthlyDays.count(QDate(2034, 1, 20))) << "十二月初一";
    EXPECT_TRUE(view.eventsOn(QDate(2027, 1, 1)).isEmpty()) << "a day outside the grid shown";
}

// The mark keeps clear of the figure, the 休/班 badge, the label and today's ring.
TEST_F(Marks, TheMarkKeepsToItsCorner)
{
    // 2027-02-05 除夕 has its 休 badge; a once-only date there, today beside it.
    dates << Once(QStringLiteral("eve"), QStringLiteral("年夜饭"), QDate(2027, 2, 5));
    view.setEvents(dates);
    for (MonthView *v : {&view, &blank})
        v->setToday(QDate(2027, 2, 5));
    const QImage marked = view.picture();
    const QImage plain = blank.picture();
    const int cell = CellOf(view, QDate(2027, 2, 5));
    ASSERT_GE(cell, 0);
    const QRect box = view.cellRect(cell);
    QRect changed;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (marked.pixel(x, y) != plain.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
    EXPECT_TRUE(view.markRect(cell).contains(changed))
        << changed.x() << "," << changed.y() << " " << changed.width() << "x" << changed.height();
}

// The selected day's events under its almanac: name, rule and age where there is one; the name
// （未命名） for none; two lines, then how many more; nothing for a day without any.
TEST_F(Marks, TheFooterListsTheSelectedDaysEvents)
{
    QList<Event> crowded = dates;
    for (int i = 0; i < 4; ++i)
        crowded << Once(QStringLiteral("party%1").arg(i), QStringLiteral("聚会%1").arg(i),
                        QDate(2026, 12, 20));
    const struct
    {
        QDate day;
        QStringList lines;
    } days[] = {
        {kMidAutumn, {QStringLiteral("妈妈生日 · 农历八月十五 · 六十岁")}},
        {QDate(2026, 12, 15), {QStringLiteral("（未命名） · 公历12月15日 · 十周年")}},
        {QDate(2026, 12, 9), {QStringLiteral("初一上香 · 每月初一")}},
        {QDate(2026, 12, 16), {}},
        {QDate(2026, 12, 20),
         {QStringLiteral("搬家 · 2026年12月20日"), QStringLiteral("聚会0 · 2026年12月20日"),
          QStringLiteral("另有3项")}},
    };
    view.setEvents(crowded);
    for (const auto &d : days) {
        ASSERT_TRUE(view.select(d.day));
        EXPECT_EQ(view.dayEventLines(), d.lines) << d.day.toString(Qt::ISODate).toStdString();
    }
}

// The band under the almanac is there while the user has dates: the grid stays, the weather strip
// moves down by it; without dates the view is as it was.
TEST_F(Marks, TheEventsBandAndItsTexts)
{
    EXPECT_EQ(view.height(), MonthView::kHeightWithoutWeather + MonthView::kEventsHeight);
    EXPECT_EQ(view.picture().height(), view.height());
    EXPECT_EQ(blank.height(), MonthView::kHeightWithoutWeather);
    view.setComingDays({{{kMidAutumn.addDays(1), QStringLiteral("晴"), {}, QStringLiteral("25℃"), {}}, {}}});
    EXPECT_EQ(view.height(),
              MonthView::kHeightWithoutWeather + MonthView::kEventsHeight + MonthView::kWeatherHeight);
    // Band and weather together still find room beside the window on a 1024 x 600 screen.
    const QRect screen(0, 0, 1024, 600);
    for (const QPoint window : {QPoint(771, 0), QPoint(0, 0), QPoint(771, 415), QPoint(400, 200)}) {
        const QRect placed = MonthView::Placement(QRect(window, QSize(253, 185)), view.size(), screen);
        EXPECT_TRUE(screen.contains(placed)) << window.x() << "," << window.y();
        EXPECT_FALSE(placed.intersects(QRect(window, QSize(253, 185)))) << window.x() << "," << window.y();
    }

    // A name far too long for the line is made smaller and cut, never drawn past the margin.
    QList<Event> longName = {Once(QStringLiteral("long"), QString(60, u'长'), kMidAutumn)};
    longName << longName.front() << longName.front();
    view.setEvents(longName);
    view.setComingDays({});
    MonthView empty(Shipped(), Qt::Monday);
    empty.setToday(kMidAutumn);
    empty.setEvents({Once(QStringLiteral("other"), QStringLiteral("别的"), QDate(2026, 9, 1))});
    const QImage drawn = view.picture();
    const QImage none = empty.picture();
    ASSERT_EQ(drawn.size(), none.size());
    const QRect band(0, MonthView::kHeightWithoutWeather - 2, view.width(), MonthView::kEventsHeight);
    EXPECT_TRUE(Differs(drawn, none, band.adjusted(12, 0, -40, 0))) << "the lines are drawn";
    EXPECT_FALSE(Differs(drawn, none, QRect(band.right() - 8, band.top(), 9, band.height())))
        << "the right margin stays paper";
    EXPECT_FALSE(Differs(drawn, none, QRect(0, band.bottom() - 3, view.width(), 4)))
        << "the band's bottom edge stays paper";

    view.setEvents({});
    EXPECT_EQ(view.height(), MonthView::kHeightWithoutWeather);
    EXPECT_EQ(view.picture(), blank.picture()) << "no dates, no marks, no band";
}

// Nothing breaks on many dates: 10,000 of them, most on the same day.
TEST_F(Marks, TenThousandDates)
{
    QList<Event> many;
    for (int i = 0; i < 10000; ++i)
        many << (i % 2
                     ? Once(QString::number(i), {}, kMidAutumn)
                     : Lunar(QString::number(i), QString::number(i), 1 + i % 12, 1 + i % 30, 1900 + i % 200));
    view.setEvents(many);
    for (const QDate month : {QDate(2026, 9, 1), QDate(2033, 12, 1)}) {
        ASSERT_TRUE(view.select(month));
        EXPECT_FALSE(view.picture().isNull());
    }
    ASSERT_TRUE(view.select(kMidAutumn));
    EXPECT_GE(view.eventsOn(kMidAutumn).size(), 5000);
    EXPECT_EQ(view.dayEventLines().size(), MonthView::kEventLines + 1);
    EXPECT_TRUE(view.dayEventLines().back().startsWith(u"另有"));
    EXPECT_TRUE(EventNamesOn(many, kMidAutumn)
                    .endsWith(QStringLiteral("等%1项").arg(view.eventsOn(kMidAutumn).size())));
}

// A context click on a day selects it and opens the menu of its events over the view, which stays
// open: 添加事件… asks for a new event on the day, each 编辑「…」… for that event.
TEST_F(Marks, TheContextMenuOfADay)
{
    // A file may hold an event without a UID, which cannot be found to be edited, and a UID twice.
    dates << Once(QStringLiteral("amp"), QStringLiteral("A&B"), QDate(2026, 12, 15))
          << Once(QString(), QStringLiteral("没有UID"), QDate(2026, 12, 15))
          << Once(QStringLiteral("amp"), QStringLiteral("同一UID"), QDate(2026, 12, 15));
    view.setEvents(dates);
    view.show();
    QList<std::pair<QDate, QString>> asked;
    QObject::connect(&view, &MonthView::eventRequested, [&](QDate day, const QString &uid) {
        asked.append({day, uid});
    });

    ASSERT_TRUE(view.select(QDate(2026, 12, 1)));
    SendContextMenu(view, view.cellRect(CellOf(view, QDate(2026, 12, 15))).center());
    EXPECT_EQ(view.selected(), QDate(2026, 12, 15));
    auto *menu = view.findChild<QMenu *>(QStringLiteral("eventMenu"));
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(view.isVisible()) << "the view stays open under its menu";
    QStringList texts;
    QList<QAction *> actions;
    for (QAction *action : menu->actions()) {
        if (!action->isSeparator()) {
            texts << action->text();
            actions << action;
        }
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("添加事件…"), QStringLiteral("编辑「（未命名）」…"),
                                  QStringLiteral("编辑「A&&B」…"), QStringLiteral("编辑「没有UID」…")}));
    EXPECT_FALSE(actions.back()->isEnabled()) << "without a UID there is nothing to edit";
    actions.removeLast();
    for (QAction *action : actions)
        action->trigger();
    const QDate day(2026, 12, 15);
    EXPECT_EQ(asked,
              (QList<std::pair<QDate, QString>>{
                  {day, QString()}, {day, QStringLiteral("anniversary")}, {day, QStringLiteral("amp")}}));
    menu->close();
    QApplication::processEvents();
    EXPECT_TRUE(view.isVisible()) << "the view stays open after its menu";

    // A day of the next month goes to its month; a day without events offers only the new one.
    SendContextMenu(view, view.cellRect(41).center());
    EXPECT_EQ(view.selected(), QDate(2027, 1, 10));
    menu = view.findChild<QMenu *>(QStringLiteral("eventMenu"));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->actions().size(), 1);
    menu->close();
    QApplication::processEvents();

    // The menu key and Shift+F10 open it on the selected day; a click off the days opens none.
    for (const auto &[key, modifiers] :
         {std::pair{int(Qt::Key_Menu), Qt::KeyboardModifiers()},
          std::pair{int(Qt::Key_F10), Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        ASSERT_TRUE(view.select(kMidAutumn));
        Key(view, key, modifiers);
        QApplication::processEvents();
        menu = view.findChild<QMenu *>(QStringLiteral("eventMenu"));
        ASSERT_TRUE(menu) << key;
        EXPECT_EQ(menu->actions().back()->text(), u"编辑「妈妈生日」…");
        menu->close();
        QApplication::processEvents();
    }
    SendContextMenu(view, view.titleRect().center());
    EXPECT_FALSE(view.findChild<QMenu *>(QStringLiteral("eventMenu")));
    EXPECT_EQ(view.selected(), kMidAutumn);

    // The view closing takes its menu with it.
    SendContextMenu(view, view.cellRect(CellOf(view, kMidAutumn)).center());
    menu = view.findChild<QMenu *>(QStringLiteral("eventMenu"));
    ASSERT_TRUE(menu);
    view.hide();
    EXPECT_FALSE(menu->isVisible());
}

// The window passes its dates to its month view, made before or after, and passes the view's asks on.
TEST(EventWindow, PassesTheDatesAndTheAsksOn)
{
    SolidSkin skin;
    CalendarWindow window(skin.dir());
    window.setUp();
    window.showDate(kMidAutumn);
    window.setEvents(Dates());
    MonthView &view = window.monthView();
    EXPECT_EQ(view.events(), Dates());
    window.setEvents({});
    EXPECT_TRUE(view.events().isEmpty());

    QList<std::pair<QDate, QString>> asked;
    QObject::connect(&window, &CalendarWindow::eventRequested, [&](QDate day, const QString &uid) {
        asked.append({day, uid});
    });
    emit view.eventRequested(kMidAutumn, QStringLiteral("mother"));
    EXPECT_EQ(asked, (QList<std::pair<QDate, QString>>{{kMidAutumn, QStringLiteral("mother")}}));
}

// The date lines' tooltip names the events of the day shown and of the next, and follows the date.
TEST(EventWindow, TheDateTooltipNamesTodaysAndTomorrowsEvents)
{
    SolidSkin skin;
    CalendarWindow window(skin.dir());
    window.setEvents(Dates()); // before the face is set up
    window.setUp();
    const struct
    {
        QDate day;
        QStringList lines;
    } days[] = {
        {kMidAutumn.addDays(-1), {QStringLiteral("明天：妈妈生日（六十岁）")}},
        {kMidAutumn, {QStringLiteral("今天：妈妈生日（六十岁）")}},
        {QDate(2026, 12, 14), {QStringLiteral("明天：（未命名）（十周年）")}},
        {QDate(2026, 12, 9), {QStringLiteral("今天：初一上香")}},
        {QDate(2026, 12, 16), {}}, // the unsupported rule names nothing
        {QDate(2026, 12, 19), {QStringLiteral("明天：搬家")}},
    };
    for (const auto &d : days) {
        window.showDate(d.day);
        EXPECT_EQ(window.dateToolTip(), (QStringList{Shipped().summary(d.day)} + d.lines).join(u'\n'))
            << d.day.toString(Qt::ISODate).toStdString();
    }
    window.setEvents({});
    window.showDate(kMidAutumn);
    EXPECT_FALSE(window.dateToolTip().contains(u"妈妈生日"));
}

// A dot by the day's figure while today has events: drawn into the picture at the figure's top
// right, gone the day after and with the dates.
TEST(EventWindow, TheDayFigureMarkIsThereOnlyWhenTodayHasEvents)
{
    SolidSkin skin;
    CalendarWindow window(skin.dir());
    window.setUp();
    const auto pictureOn = [&](QDate day, const QList<Event> &events) {
        window.setEvents(events);
        window.showDate(day);
        return window.picture();
    };
    const QRect figure = window.element(Element::Day)->geometry();
    const QImage plain = pictureOn(kMidAutumn, {});
    const QImage marked = pictureOn(kMidAutumn, Dates());
    EXPECT_TRUE(window.element(Element::Day)->mark().isValid());
    QRect changed;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            if (plain.pixel(x, y) != marked.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_TRUE(figure.contains(changed));
    // The figures' ink: what differs from the skin's background in the element.
    QRect figures;
    for (int y = figure.top(); y <= figure.bottom(); ++y)
        for (int x = figure.left(); x <= figure.right(); ++x)
            if (!Near(plain.pixelColor(x, y), SolidSkin::kBackground, 40) && !changed.contains(x, y))
                figures |= QRect(x, y, 1, 1);
    EXPECT_GE(changed.left(), figures.left() + figures.width() * 2 / 3) << "at the figures' right";
    EXPECT_LT(changed.center().y(), figures.center().y()) << "at their top";
    const QColor accent = window.layout().element(Element::Lunar).accent;
    EXPECT_TRUE(Near(marked.pixelColor(changed.center()), accent, 30));

    // The date turns: tomorrow's events alone draw no dot.
    EXPECT_EQ(pictureOn(kMidAutumn.addDays(-1), Dates()), pictureOn(kMidAutumn.addDays(-1), {}));
    window.setEvents(Dates());
    window.showDate(kMidAutumn);
    EXPECT_EQ(window.picture(), marked);
    window.showDate(kMidAutumn.addDays(1));
    EXPECT_FALSE(window.element(Element::Day)->mark().isValid()) << "gone at midnight";
}

// The tray's tooltip: the text set, then today's events; another day, or none, no line.
TEST(EventTray, TheTooltipNamesTodaysEvents)
{
    TrayIcon tray{QIcon{}};
    tray.setToday(kMidAutumn);
    tray.setToolTip(QStringLiteral("zavu日历\n2026年9月25日"));
    EXPECT_EQ(tray.toolTip(), u"zavu日历\n2026年9月25日");
    QList<Event> dates = Dates();
    dates << Once(QStringLiteral("x"), QString(), kMidAutumn);
    tray.setEvents(dates);
    EXPECT_EQ(tray.toolTip(), u"zavu日历\n2026年9月25日\n今天：妈妈生日（六十岁）、（未命名）");
    tray.setToday(kMidAutumn.addDays(1));
    EXPECT_EQ(tray.toolTip(), u"zavu日历\n2026年9月25日");
    tray.setToday(kMidAutumn);
    tray.setEvents({});
    EXPECT_EQ(tray.toolTip(), u"zavu日历\n2026年9月25日");
}

} // namespace
