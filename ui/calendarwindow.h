#pragma once

#include "faceupdate.h"
#include "skinelement.h"
#include "skinlayout.h"

#include "calendar/almanac.h"
#include "core/weatherrecord.h"
#include "events/event.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <map>
#include <optional>

class MonthView;

// The calendar window: its skin background, its elements and the record of what it shows, composed
// into one 253 x 185 picture with per-pixel alpha. The window paints that picture and nothing else;
// it is dragged by its background, closes on Escape or Enter and shows the weather lines' tip.
class CalendarWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 253;
    static constexpr int kHeight = 185;

    struct Options
    {
        QString calendarPageUrl;      // opened by the logo
        QString weatherSource;        // named in the weather lines' tooltip with the last update's time
        bool southernCustoms = false; // the almanac's festival days as in the south
        Qt::DayOfWeek weekStart = Qt::Monday; // the month view's first column
        bool weekNumbers = false;             // the month view's column of ISO week numbers
        bool placeSetByHand = false; // the weather's place is the settings' (else found by IP address)
    };

    // How the window sits on the desktop; the settings dialog changes it while it runs.
    struct Placement
    {
        std::optional<QPoint> position; // where it was dragged; none: the default place
        bool locked = false;            // no dragging
        bool stayBelow = false;         // below other windows
        bool allWorkspaces = false;
        int opacity = 100; // per cent
    };

    // The window of the program in appDir, drawn with the skin in skinDir (empty: the shipped one).
    explicit CalendarWindow(const QString &appDir, const QString &skinDir = {}, QWidget *parent = nullptr);

    void setOptions(const Options &options) { m_options = options; }
    const Options &options() const { return m_options; }
    // The month view's first column, now and when it is made.
    void setWeekStart(Qt::DayOfWeek weekStart);
    // The month view's ISO week numbers, now and when it is made.
    void setWeekNumbers(bool on);
    // The user's dates: the month view's, now and when it is made; the date lines' tooltip names those
    // of today and tomorrow, and a dot beside the day's figure says today has some.
    void setEvents(const QList<Event> &events);
    const QList<Event> &events() const { return m_events; }
    // Applies a placement: opacity, layer, workspaces and the lock at once, the position at setUp.
    void setPlacement(const Placement &placement);
    const Placement &placement() const { return m_placement; }

    // What the face is read from: the skin's layout, the almanac, and what could not be read in them
    // (said when the face is set up).
    struct FaceFiles
    {
        SkinLayout layout;
        Almanac almanac;
        QStringList problems;
    };
    // Reads the face of the program in appDir drawn with the skin in skinDir (empty: the shipped one),
    // and decodes its background at the window's size, where the face's set-up finds it (on a screen
    // of more pixels than units it decodes it again). Needs neither a window nor an application
    // object, so a start reads it on another thread while the application connects to the display.
    static FaceFiles ReadFaceFiles(const QString &appDir, const QString &skinDir, AlmanacOptions almanac);

    // Sets the window up, in order: place, skin, today's date, elements, the first composition. Does
    // not show it. Reads the face's files, unless given them.
    void setUp();
    void setUp(FaceFiles face);
    // The window's icon (for the window manager), which can wait until the window is on the screen.
    void setIcon();

    // The title band, in the window's coordinates: the top of the face, across its width, down to the
    // lowest of the year and month line and the minimise and close buttons. A drag keeps it on a
    // screen, so that the buttons and a place to drag by stay within reach.
    QRect titleBand() const;

    // Where the window's top left really is on the desktop (PlaceOnDesktop in placement.h).
    QPoint placeOnDesktop();
    // Moves the window to the default place on the primary screen and returns that place.
    QPoint moveToDefaultPosition();

    // Whether a tray host is there to bring the window back. Without one the window stays reachable:
    // the minimise button is not offered, a minimise leaves it shown, and a window hidden to the tray
    // comes back.
    void setTrayAvailable(bool available);
    bool trayAvailable() const { return m_trayAvailable; }

    // The skin folder a program in appDir ships.
    static QString DefaultSkinDir(const QString &appDir);

    // Loads the skin, fills the date fields from today's date and creates the elements.
    void setUpFace(QDate today);
    void setUpFace(QDate today, FaceFiles face);
    bool loadBackground(const QString &path);
    // Creates the elements that do not exist yet (the weather icon comes with the first icon).
    void createElements();

    // The element of the window; nullptr for the weather icon until an icon arrived.
    SkinElement *element(Element element) const;
    const SkinLayout &layout() const { return m_layout; }

    const WeatherRecord &record() const { return m_record; }
    const QImage &picture() const { return m_picture; }
    QString skinFile(const QString &name) const;

    // Shows a record's date and weather fields that are not empty and differ from those shown
    // (MergeRecord), then composes.
    void showRecord(const WeatherRecord &record);

    // While an update the user asked for runs, the weather line says so (更新中…) over the weather.
    void showUpdating();
    // The last cycle brought no weather, for this reason: the weather line says it in a few words
    // while there is no weather to show, its tooltip says more. A report with weather clears it.
    // detail: the source's reason for a refusal, the place found abroad.
    void showProblem(WeatherProblem problem, const QString &detail = {});
    // Forgets the weather shown, which is another place's once the place changed: the weather lines,
    // the icon and the coming days go until the next report.
    void clearWeather();

    // The weather lines' tooltip: the status, the source and when the weather last arrived; empty
    // before there is any of them.
    QString weatherToolTip() const;
    // The date lines' tooltip: the almanac of the day shown, then the events of that day and the next.
    QString dateToolTip() const;
    // The tooltip at a point of the window: the weather lines' one over them, the date lines' over
    // those, else none.
    QString toolTipAt(QPoint pos) const;
    // What the face says, as plain lines: the date and weekday, the lunar date with its festival or
    // term, and the weather lines as shown (for the tray icon's tooltip).
    QString summary() const;
    // The day the date lines show; invalid before they show one.
    QDate shownDate() const;

    // Whether pos is over the date lines (year and month, day, lunar date, weekday), which a click opens
    // the month view from.
    bool isOverDateLines(QPoint pos) const;
    // The month view, made on first use with today, the skin's colours and the coming days' weather.
    MonthView &monthView();
    // Whether the month view exists and is shown.
    bool isMonthViewOpen() const;

public slots:
    // A weather cycle's record after its weather step: the date lines never go back to an earlier
    // day.
    void applyWeather(const WeatherRecord &record);
    // ... and after its air-quality step.
    void applyAirQuality(const WeatherRecord &record);
    // Shows the window, brings it forward and gives it the focus (a second start).
    void activate();
    // Shows the window and brings it forward (the tray icon).
    void showFromTray();
    // The day changed: the date lines follow it.
    void showDate(QDate today);

    void openCalendarPage();
    void hideToTray();
    // Opens the month view beside the window, or closes it when it is open.
    void toggleMonthView();
    // The tray icon's click: shows the window and opens the month view beside it, or closes the view
    // (which the click's press, outside the view, may have closed already).
    void toggleMonthViewFromTray();

    // Builds the window's picture anew: background first, then every visible element in child order.
    void recompose();

signals:
    // The window was closed: the program ends.
    void closed();
    // A drag ended with the window at topLeft.
    void dragged(QPoint topLeft);
    // The right button asks for the menu at globalPos.
    void menuRequested(QPoint globalPos);
    // The window has been painted for the first time (emitted once, from the event loop).
    void firstPainted();
    // The face was composed anew: what summary() says may have changed.
    void composed();
    // The month view asks to edit the event uid on day, or with an empty uid to add one on day.
    void eventRequested(QDate day, QString uid);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    SkinElement *createElement(const ElementLayout &entry);
    // The icon file for an icon code in the program's icon directories (FindWeatherIcon).
    QString weatherIconFile(const QString &iconCode) const;
    void showWeatherIcon(const QString &file);
    // Takes a merge's record and gives its lines their texts (the rest of the merge is the caller's).
    void applyUpdate(FaceUpdate update);
    // What the weather lines say about the updates, beside or instead of the weather.
    struct WeatherStatus
    {
        QString line;             // for the weather line
        QString tip;              // for its tooltip
        bool overWeather = false; // shown in the line even where weather is
    };
    void setWeatherStatus(WeatherStatus status);
    // The weather line: the status's words where they go, else the weather, else nothing.
    void showWeatherLine();
    // Hands the coming days' weather, with their icons, to the month view.
    void showComingDays();
    // The festival or term after the lunar date and the day's 休 or 班 badge, for the day shown.
    void showAlmanac();
    // The events' tooltip lines and the day figure's mark, for the day shown, when it or the events
    // changed (or always).
    void showEventMarks(bool always);

    QString m_appDir;
    QString m_skinDir;
    SkinLayout m_layout;
    QImage m_background;
    QImage m_picture;
    WeatherRecord m_record;
    Options m_options;
    Placement m_placement;
    Almanac m_almanac;
    std::map<Element, SkinElement *> m_elements;
    QDateTime m_weatherUpdated;
    WeatherStatus m_weatherStatus;
    QPoint m_dragStart;  // where the window really was at the press
    QPoint m_dragTarget; // where the drag last put it
    bool m_dragging = false;
    QPoint m_pressPos;          // where a left press started, on the screen
    bool m_pressOnDate = false; // ... on the date lines, where a click opens the month view
    bool m_pressed = false;     // a left press whose release has not come yet
    bool m_painted = false;
    bool m_placeCheckDue = false; // the window manager's place is asked after the paint that follows a show
    bool m_trayAvailable = true;
    bool m_hiddenToTray = false;
    MonthView *m_monthView = nullptr;
    QList<Event> m_events;
    QStringList m_eventTips; // of m_eventsDay and the day after
    QDate m_eventsDay;
    // The press that closed the month view, which Qt may hand to the window next: it does not open the
    // view again.
    QPoint m_viewClosingPress;
    QElapsedTimer m_viewClosedByPress;
};
