#pragma once

#include "PicControlStatic.h"
#include "WeatherRecord.h"
#include "net/worker.h"

#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <vector>

class QThread;

// The calendar window: its skin background, its controls and the record of what it shows, composed
// into one 253 x 185 picture with per-pixel alpha. The window paints that picture and nothing else.
class CQELOButtonDlg : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 253;
    static constexpr int kHeight = 185;

    // Control identifiers; 200, 204 and 205 arrive as commands when clicked.
    enum ControlId {
        ID_YEAR_MONTH = 3000,
        ID_MIN = 204,
        ID_CLOSE = 205,
        ID_DAY = 3001,
        ID_LUNAR = 3002,
        ID_WEEK = 3003,
        ID_LOGO = 200,
        ID_WEATHER = 3006,
        ID_WIND_AQI = 3007,
        ID_WEATHER_ICON = 0,
    };

    static constexpr int TIMER_RESTART_WORKER = 301;

    // How the window runs its weather cycles.
    struct Options
    {
        WorkerInputs worker;
        QString calendarPageUrl;                            // opened by the logo
        std::chrono::milliseconds refreshInterval{600'000}; // a cycle starts no sooner after the previous one
        bool startWorkers = true; // off: reports come only from the caller (tests, --once)
        bool trayIcon = true;
        QString weatherSource; // named in the weather lines' tooltip with the last update's time
    };

    explicit CQELOButtonDlg(const QString &appDir, QWidget *parent = nullptr);
    ~CQELOButtonDlg() override;

    void SetOptions(const Options &options) { m_options = options; }

    // Sets the window up, in order: icon, place, translucency, skin, today's date, controls, no
    // taskbar entry, tray icon, the first weather cycle, the first composition. Does not show it.
    bool OnInitDialog();

    // Where the window goes on a primary screen of the given width.
    static QPoint WindowPosition(int screenWidth) { return {screenWidth - 263, 10}; }

    // A report: COPYDATA_WEATHER and COPYDATA_AIR_QUALITY carry a record, COPYDATA_ACTIVATE none;
    // any other code is ignored.
    void OnCopyData(int code, const WeatherRecord *record);
    // Commands of the logo (200), minimise (204) and close (205) controls.
    void OnCommand(int id);
    void OnTrayActivated(QSystemTrayIcon::ActivationReason reason);

    // Starts a weather cycle on a thread of its own; its reports come back onto this thread.
    void StartWorker();
    // Ends every cycle in flight (within a second) before the window goes.
    void StopWorkers();
    // When the next cycle is due, from now; negative when none is scheduled.
    int msUntilNextCycle() const;
    QSystemTrayIcon *trayIcon() const { return m_tray; }

    // Loads the skin, fills the date fields from today's date and creates the controls.
    void InitializeFace(QDate today);

    bool LoadBackground(const QString &path);
    void CreateControls();

    // Applies a worker's reports: code 0 (date and weather) and code 1 (air quality); each ends with a
    // composition.
    void ApplyWeatherReport(const WeatherRecord &record);
    void ApplyAirQualityReport(const WeatherRecord &record);

    const WeatherRecord &record() const { return m_record; }
    const QImage &picture() const { return m_picture; }
    QString skinFile(const QString &name) const;

signals:
    // The window was closed: the program ends.
    void closed();

public slots:
    // Builds the window's picture anew: background first, then every visible control in child order.
    void ComposeLayeredWindow();

    // The weather lines' tooltip: the source and when the weather last arrived; empty before that.
    QString WeatherToolTip() const;
    // The tooltip at a point of the window: the weather lines' one over them, else none.
    QString ToolTipAt(QPoint pos) const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The icon file for an icon code: PNG before GIF, in the icon directories in order; empty when
    // there is none or the code is not 1 to 8 ASCII letters or digits.
    QString weatherIconFile(const QString &iconCode) const;

    // Starts the next cycle when the refresh interval has passed since the previous start.
    void ScheduleNextCycle();
    // At a change of the local date, the date lines follow the clock.
    void CheckDate();

    QString m_strAppDir;
    QImage m_pBkImage;
    QImage m_picture;
    WeatherRecord m_record;
    Options m_options;
    QPointer<QSystemTrayIcon> m_tray;
    QTimer m_restartTimer; // timer 301: a cycle each second while neither time nor place is known
    QTimer m_nextCycle;
    QTimer m_dateCheck;
    QDate m_shownDate;
    std::chrono::steady_clock::time_point m_lastCycleStart{};
    std::vector<QThread *> m_workers;
    bool m_closing = false;
    QDateTime m_weatherUpdated;
    bool m_placeUnknown = false; // the last cycle found no place: its tip asks for one
    QPoint m_dragOffset;
    bool m_dragging = false;

public:
    // The controls, created by CreateControls (the weather icon by the first icon report).
    CPicControlStatic *m_picYearMonth = nullptr;
    CPicControlStatic *m_picMin = nullptr;
    CPicControlStatic *m_picClose = nullptr;
    CPicControlStatic *m_picDay = nullptr;
    CPicControlStatic *m_picLunar = nullptr;
    CPicControlStatic *m_picWeek = nullptr;
    CPicControlStatic *m_picLogo = nullptr;
    CPicControlStatic *m_picWeather = nullptr;
    CPicControlStatic *m_picWindAqi = nullptr;
    CPicControlStatic *m_picWeatherIcon = nullptr;
};
