#pragma once

#include "places/placesearch.h"
#include "core/datewatcher.h"
#include "settings/settings.h"
#include "ui/calendarwindow.h"
#include "ui/trayicon.h"
#include "weather/weatherupdater.h"

#include <QObject>
#include <QPointer>

#include <memory>

class SettingsDialog;
class WidgetMenu;

// The widget while it runs: the window, the weather, the tray and its menu, the settings. It connects
// them: the updater's reports go to the window, the tray follows the window's day, a drag or the
// menu's reset is remembered in the settings file, and the settings dialog's changes are taken on at
// once (a new place or new services restart the weather cycle with them).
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

    CalendarWindow &window() { return m_window; }
    WeatherUpdater &updater() { return m_updater; }
    TrayIcon &tray() { return m_tray; }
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
    QList<PlaceEntry> m_places;
};
