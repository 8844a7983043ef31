#pragma once

#include "reminderscheduler.h"
#include "widgetevents.h"

#include "core/datewatcher.h"
#include "places/placesearch.h"
#include "settings/settings.h"
#include "ui/calendarwindow.h"
#include "ui/trayicon.h"
#include "weather/weatherupdater.h"

#include <QObject>
#include <QPointer>

#include <memory>

class EventDialog;
class Notifier;
class SettingsDialog;
class WidgetMenu;

// The widget while it runs: the window, the weather, the tray and its menu, the settings. It connects
// them: the updater's reports go to the window, the tray follows the window's day, a drag or the
// menu's reset is remembered in the settings file, and the settings dialog's changes are taken on at
// once (a new place or new services restart the weather cycle with them). The user's dates go to the
// window, the tray and the reminders, and the month view adds, edits and deletes them.
class RunningWidget : public QObject
{
public:
    // settingsFile is where the place of a drag is remembered and the dialog writes; empty: nowhere.
    // Each weather cycle runs as cycleProgram's `cycle --for-widget` (the zavu executable), handed the
    // settings in force on its input.
    RunningWidget(const Settings &settings, QString settingsFile, QString appDir, QString cycleProgram);
    ~RunningWidget() override;

    // The first weather cycle, started after the window's first paint.
    void startWeather();
    // The user's dates and their reminders, read after the first paint too.
    void startEvents();

    CalendarWindow &window() { return m_window; }
    WeatherUpdater &updater() { return m_updater; }
    TrayIcon &tray() { return m_tray; }
    WidgetEvents &events() { return m_events; }
    ReminderScheduler &reminders() { return m_reminders; }
    DateWatcher &dates() { return m_dates; }

    // A change of the system's zone turns the date at once: the watcher sees /etc/localtime replaced,
    // and systemd-timedated, which the desktop's date settings ask, says so on the system bus.
    void followSystemZone();

    // The menu, made on first use (the tray gets it just after the first paint).
    WidgetMenu &menu();

private:
    CycleCommand cycleCommand() const;
    void updateNow();
    void rememberPlace(QPoint topLeft);
    void openSettings();
    void applySettings(const Settings &settings);
    void about();
    void showEvents(const QList<Event> &events);
    // The dialog for uid's event, or for a new one on day when uid is empty.
    void openEvent(QDate day, const QString &uid);
    void showEventDialog(const Event &event, bool isNew);

    Settings m_settings; // as the user set them (the services unfilled)
    QString m_settingsFile;
    QString m_appDir;
    QString m_cycleProgram;
    CalendarWindow m_window;
    WeatherUpdater m_updater;
    TrayIcon m_tray;
    DateWatcher m_dates;
    std::unique_ptr<WidgetMenu> m_menu;
    QPointer<SettingsDialog> m_dialog;
    WidgetEvents m_events;
    ReminderScheduler m_reminders;
    std::unique_ptr<Notifier> m_notifier; // made at startEvents(): it opens the session bus
    QPointer<EventDialog> m_eventDialog;
    QString m_lastNotifyFailure;
    QList<PlaceEntry> m_places;
};
