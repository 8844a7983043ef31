#pragma once

#include "drawing.h"

#include "calendar/monthgrid.h"
#include "core/weatherrecord.h"
#include "events/event.h"

#include <QDate>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <array>
#include <vector>

// The month view: a frameless panel beside the calendar window with a month of days, each with its
// lunar day, festival or term and 休/班 badge, the selected day's almanac under them and, when the
// weather service gives them, the coming days' weather. Like the window it paints one composed
// picture. It is a popup: a click elsewhere or Escape closes it. A click on the month's title (or F4)
// opens a picker of the year and month; the weeks may carry their ISO week numbers in a column of
// their own at the left, which widens the view. The user's dates mark their days, the selected day's
// are listed under its almanac, and a context click on a day offers to add one or edit those it has.
class MonthPicker;
class QMenu;

class MonthView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 324;
    static constexpr int kHeightWithoutWeather = 376;
    static constexpr int kWeatherHeight = 64;
    static constexpr int kWeekNumberWidth = 22; // the week numbers' column, added to kWidth
    // The selected day's events under its almanac, there while the user has any dates.
    static constexpr int kEventsHeight = 44;
    // The footer lists this many of the day's events, then says how many more it has.
    static constexpr int kEventLines = 2;

    // The colours of the panel, taken from the window's skin.
    struct Palette
    {
        QColor header{0xc0, 0x30, 0x2b}; // the title band
        QColor paper{0xf4, 0xf4, 0xf4};
        QColor text{0x40, 0x40, 0x40};
        QColor accent{0xc8, 0x32, 0x2b}; // festivals, terms, weekends and today's ring
    };

    // A coming day's weather and its icon (null: none).
    struct ComingDay
    {
        DayForecast forecast;
        QImage icon;
    };

    // The view of the months of almanac, which must outlive it.
    MonthView(const Almanac &almanac, Qt::DayOfWeek weekStart, QWidget *parent = nullptr);

    void setPalette(const Palette &palette);
    // Monday or Sunday in the first column (another day counts as Monday).
    void setWeekStart(Qt::DayOfWeek weekStart);
    // Today moves on: its ring follows, and the distances of the footer.
    void setToday(QDate today);
    // Shows the ISO week numbers of the weeks in a column before the days, or not.
    void setWeekNumbers(bool on);
    bool weekNumbers() const { return m_weekNumbers; }
    // The ISO week number of each row of the grid: that of the row's Monday.
    std::array<int, 6> rowWeekNumbers() const;
    // The weather of the days after today under the grid (the first three); none: no weather strip.
    void setComingDays(const std::vector<ComingDay> &days);
    // The user's dates, whose days are marked. Only the days the grid shows are worked out, when the
    // grid or the dates change.
    void setEvents(const QList<Event> &events);
    const QList<Event> &events() const { return m_events; }
    // The events on a day of the grid, as indices into events(), in their order; none for another day.
    QList<int> eventsOn(QDate day) const;
    // The selected day's events as the footer lists them: "妈妈生日 · 农历八月十五 · 六十岁", one a line,
    // then "另有N项" for those left out.
    QStringList dayEventLines() const;

    // Shows the month of day (within February 1900 to December 2100) with day selected; false, changing
    // nothing, for a day outside those months.
    bool select(QDate day);
    // Goes months forward (or back, when negative), keeping the day of the month where it can.
    bool moveMonths(int months);
    void selectToday() { select(m_today); }

    QDate today() const { return m_today; }
    QDate selected() const { return m_selected; }
    const MonthGrid &grid() const { return m_grid; }
    // The composed view, composed anew when something changed since.
    const QImage &picture() const;
    bool hasWeather() const { return !m_comingDays.empty(); }

    // Where the parts are, in the view's coordinates.
    QRect previousButton() const;
    QRect nextButton() const;
    QRect todayButton() const;
    QRect cellRect(int index) const;
    // The mark of a cell whose day has events, in its top left corner, clear of its texts and badge.
    QRect markRect(int index) const;
    // The cell of a point; -1 when it is on none.
    int cellAt(QPoint pos) const;
    // The month's title, which opens the picker.
    QRect titleRect() const;
    QRect weekNumberRect(int row) const;
    // Opens the picker of the year and month under the title; the picker, made on the first use.
    void openPicker();
    MonthPicker *picker() const { return m_picker; }
    bool isPickerOpen() const;
    // Whether the buttons go anywhere: not past the first and last months.
    bool canGoBack() const;
    bool canGoForward() const;

    // Where a view of size goes beside the window at anchor (global coordinates) on a screen whose
    // available area is available: below it, else above (right edges aligned), else to its left or
    // right (tops aligned), each slid along the window to stay inside; else over it, inside available.
    static QRect Placement(const QRect &anchor, QSize size, const QRect &available);
    // Places the view beside anchor on the screen it is on and shows it.
    void openBeside(const QRect &anchor);

signals:
    void closed();
    // A press elsewhere closed the view; the window beneath may receive the same press next.
    void closedByPressAt(QPoint globalPos);
    // The context menu asks to edit the event uid on day, or with an empty uid to add one on day.
    void eventRequested(QDate day, QString uid);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Something shown changed: the picture is composed again when it is next needed (each change of
    // an open costs no composition of its own).
    void invalidate();
    // The view's size for what it shows: the week numbers, the events' band, the weather strip.
    void fitSize();
    // The events' days over the grid's days, when the grid moved to other days (or always).
    void expandEvents(bool always);
    bool hasEventBand() const { return !m_events.isEmpty(); }
    // Selects day and opens the menu of its events at globalPos (the object "eventMenu"). The view stays
    // open under it.
    void openEventMenu(QDate day, QPoint globalPos);
    QImage compose() const;
    void drawHeader(QPainter &painter) const;
    void drawCell(QPainter &painter, const MonthCell &cell, const QRect &box) const;
    void drawFooter(QPainter &painter) const;
    void drawEvents(QPainter &painter) const;
    void drawWeather(QPainter &painter) const;
    void drawWeekNumbers(QPainter &painter) const;
    // Where the grid's first column starts.
    int gridLeft() const;

    const Almanac &m_almanac;
    Qt::DayOfWeek m_weekStart;
    Palette m_palette;
    QDate m_today;
    QDate m_selected;
    MonthGrid m_grid;
    std::vector<ComingDay> m_comingDays;
    QList<Event> m_events;
    // The events' days from m_expandedFirst to m_expandedLast (the grid's), by date.
    QList<Occurrence> m_occurrences;
    QDate m_expandedFirst;
    QDate m_expandedLast;
    QPointer<QMenu> m_eventMenu;
    mutable QImage m_picture;
    mutable bool m_stale = true; // m_picture no longer shows the view
    int m_wheelDelta = 0;        // wheel turns short of a notch, kept for the next
    bool m_weekNumbers = false;
    MonthPicker *m_picker = nullptr;
};
