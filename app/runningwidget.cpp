/*
 * Joins the running widget's parts by signal connections and keeps the settings in force in
 * m_settings. Updater reports, date changes and the user's events flow into the window, the tray
 * and the reminders; requests from the window, the tray and the menu come back as calls that
 * change the settings, start a weather cycle or open a dialog. The constructor only connects:
 * startWeather() and startEvents() set things going later, and the menu and dialogs are made when
 * first asked for. A weather cycle takes its settings from the command given to the updater, so a
 * change to them needs a new command before the next cycle.
 */
#include "runningwidget.h"

#include "autostart.h"
#include "notifier.h"

#include "core/appdir.h"
#include "core/messagebox.h"
#include "events/eventfile.h"
#include "events/reminders.h"
#include "net/http.h"
#include "places/citydirectory.h"
#include "settings/settingsfile.h"
#include "ui/eventdialog.h"
#include "ui/settingsdialog.h"
#include "ui/widgetmenu.h"
#include "weather/builtingateway.h"
#include "weather/cyclesettings.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QMessageBox>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// Used both at construction and in applySettings(), so the window gets the same set of placement
// fields each time. The values are in the member order of CalendarWindow::Placement, which the
// braces rely on.
CalendarWindow::Placement PlacementOf(const Settings &settings)
{
    return {settings.position, settings.lockPosition, settings.stayBelow, settings.allWorkspaces,
            settings.opacity};
}

bool AutostartOn()
{
    // The file's existence is the state; no flag is kept here. The menu and the settings dialog
    // are given this function itself, so either can ask again after the other has changed it.
    return QFileInfo::exists(AutostartFile());
}

// Autostart on or off; empty, or why not.
QString SetAutostart(bool on)
{
    // DisableAutostart() also tells whether there was anything to remove; that answer is not used,
    // so only done decides between an empty result and a message.
    QString error;
    bool existed = false;
    const bool done = on ? EnableAutostart(ExecutableDir() + QStringLiteral("/zavu"), &error)
                         : DisableAutostart(&existed, &error);
    return done ? QString() : QStringLiteral("开机启动无法更改：%1").arg(error);
}

} // namespace

// Members are initialised in the order the header declares them, whatever the order here. The
// window and the tray icon read m_appDir, not the parameter, because appDir has been moved from by
// then; m_appDir must therefore stay declared before both.
RunningWidget::RunningWidget(const Settings &settings, QString settingsFile, QString appDir,
                             QString cycleProgram)
    : m_settings(settings), m_settingsFile(std::move(settingsFile)), m_appDir(std::move(appDir)),
      m_cycleProgram(std::move(cycleProgram)), m_window(m_appDir), m_updater(settings.refreshInterval),
      m_tray(QIcon(m_appDir + QStringLiteral("/res/image/zavu.png"))),
      m_events(UserEventFile(), UserSubscriptionFile()), m_reminders(UserReminderStateFile())
{
    CalendarWindow::Options options;
    if (UsesBuiltInGateway(settings))
        options.weatherSource = QString::fromUtf16(kGatewayAttribution);
    options.calendarPageUrl = settings.calendarPageUrl;
    options.placeSetByHand = settings.placeSetByHand();
    options.southernCustoms = settings.southernCustoms;
    options.weekStart = settings.weekStartsOn;
    options.weekNumbers = settings.weekNumbers;
    m_window.setOptions(options);
    m_window.setPlacement(PlacementOf(settings));

    connect(&m_updater, &WeatherUpdater::weatherReported, &m_window, &CalendarWindow::applyWeather);
    connect(&m_updater, &WeatherUpdater::airQualityReported, &m_window, &CalendarWindow::applyAirQuality);
    connect(&m_updater, &WeatherUpdater::problemReported, &m_window,
            [this](WeatherProblem problem, const QString &detail) { m_window.showProblem(problem, detail); });
    // A cycle can end without having reported any weather. The window is then told so, which
    // replaces a wait that no report would end.
    connect(&m_updater, &WeatherUpdater::cycleEnded, &m_window, [this](bool reportedWeather) {
        if (!reportedWeather)
            m_window.showProblem(WeatherProblem::Unfinished);
    });
    connect(&m_tray, &TrayIcon::windowRequested, &m_window, &CalendarWindow::showFromTray);
    // A left click on the icon opens the month view beside the widget, as a panel's clock does.
    connect(&m_tray, &TrayIcon::monthViewRequested, &m_window, &CalendarWindow::toggleMonthViewFromTray);
    // The tray takes its day from the window after each composition instead of from the clock, so
    // the icon and the tooltip agree with what the window shows.
    connect(&m_window, &CalendarWindow::composed, this, [this] {
        m_tray.setDay(m_window.shownDate().day());
        m_tray.setToday(m_window.shownDate());
        m_tray.setToolTip(QStringLiteral("zavu日历\n") + m_window.summary());
    });
    connect(&m_tray, &TrayIcon::hostChanged, &m_window, &CalendarWindow::setTrayAvailable);
    // Slots run in the order they were connected, so the window turns to the new date before the
    // events do, and showEvents() then finds it on the right day.
    connect(&m_dates, &DateWatcher::dateChanged, &m_window, &CalendarWindow::showDate);
    connect(&m_dates, &DateWatcher::dateChanged, &m_events, &WidgetEvents::turnTo);
    connect(&m_events, &WidgetEvents::eventsChanged, this, &RunningWidget::showEvents);
    connect(&m_events, &WidgetEvents::problem, this,
            [](const QString &message) { std::fprintf(stderr, "zavu: %s\n", qUtf8Printable(message)); });
    connect(&m_reminders, &ReminderScheduler::problem, this,
            [](const QString &message) { std::fprintf(stderr, "zavu: %s\n", qUtf8Printable(message)); });
    connect(&m_window, &CalendarWindow::eventRequested, this, &RunningWidget::openEvent);
    connect(&m_window, &CalendarWindow::dragged, this, &RunningWidget::rememberPlace);
    // menu() is called inside the lambda, not here, so connecting does not build the menu.
    connect(&m_window, &CalendarWindow::menuRequested, this, [this](QPoint at) { menu().menu()->popup(at); });
}

// Defaulted here and not in the header, where WidgetMenu and Notifier are only forward-declared:
// std::unique_ptr needs their full types to delete them.
RunningWidget::~RunningWidget() = default;

void RunningWidget::startWeather()
{
    // The updater has no command until this call, so it has to come before startCycle().
    m_updater.setCycleCommand(cycleCommand());
    m_updater.startCycle();
}

// The order matters: the notifier is connected before the reminders start, so a reminder due at
// once has somewhere to go, and the scheduler has its events before start(). showEvents() is
// called directly so that the list is handed on whether or not m_events.start() emitted
// eventsChanged.
void RunningWidget::startEvents()
{
    m_notifier = std::make_unique<Notifier>();
    connect(&m_reminders, &ReminderScheduler::remind, m_notifier.get(), &Notifier::notify);
    // Said once for each reason: without a session bus every reminder would say the same.
    connect(m_notifier.get(), &Notifier::failed, this, [this](const QString &why) {
        // Only the latest reason is kept for the comparison: failures with reasons A, A, B, A
        // print A, B and A.
        if (std::exchange(m_lastNotifyFailure, why) != why)
            std::fprintf(stderr, "zavu: a reminder was not shown: %s\n", qUtf8Printable(why));
    });
    m_events.start();
    showEvents(m_events.events());
    m_reminders.start();
}

void RunningWidget::showEvents(const QList<Event> &events)
{
    m_window.setEvents(events);
    m_tray.setEvents(events);
    m_reminders.setEvents(events);
}

void RunningWidget::openEvent(QDate day, const QString &uid)
{
    // One dialog at a time; one that has just closed is not yet deleted, and does not count.
    if (m_eventDialog && m_eventDialog->isVisible()) {
        m_eventDialog->raise();
        m_eventDialog->activateWindow();
        return;
    }
    if (uid.isEmpty()) {
        showEventDialog(NewEventOn(day, true), true);
        return;
    }
    // The list is searched at the moment of the request, since the event may have gone from it
    // after the window last drew it. With a uid given, day plays no part.
    const QList<Event> &events = m_events.events();
    const auto found =
        std::find_if(events.begin(), events.end(), [&](const Event &e) { return e.uid == uid; });
    if (found == events.end()) {
        ShowMessageBox(QStringLiteral("这个事件已不在事件文件中，也许已被其他程序删除。"));
        return;
    }
    showEventDialog(*found, false);
}

// Shows the dialog without blocking and does the work when it finishes: Accepted saves, Removed
// deletes, any other result leaves the events alone. A failed save calls this method again with
// the typed event and the same isNew, so a new event is still treated as new on the next try.
void RunningWidget::showEventDialog(const Event &event, bool isNew)
{
    m_eventDialog = new EventDialog(event, isNew);
    m_eventDialog->setAttribute(Qt::WA_DeleteOnClose);
    // The lambda keeps its own pointer to this dialog, because reopening after a failed save
    // points m_eventDialog at the next one.
    connect(m_eventDialog, &QDialog::finished, this, [this, dialog = m_eventDialog, isNew](int result) {
        QString error;
        if (result == QDialog::Accepted && !m_events.save(dialog->event(), &error)) {
            ShowMessageBox(QStringLiteral("事件没有保存：%1").arg(error));
            // What was typed is not lost: the dialog opens again with it.
            showEventDialog(dialog->event(), isNew);
        } else if (result == EventDialog::Removed && !m_events.remove(dialog->event().uid, &error)) {
            ShowMessageBox(QStringLiteral("事件没有删除：%1").arg(error));
        }
    });
    m_eventDialog->show();
}

void RunningWidget::followSystemZone()
{
    // The slot is given by its text signature, whose three types match the arguments of the
    // standard PropertiesChanged signal: interface name, changed values, invalidated names.
    // Without a system bus the step is skipped, and the date watcher is left to its own means.
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected())
        bus.connect(QStringLiteral("org.freedesktop.timedate1"), QStringLiteral("/org/freedesktop/timedate1"),
                    QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                    &m_dates, SLOT(timeSettingsChanged(QString, QVariantMap, QStringList)));
}

WidgetMenu &RunningWidget::menu()
{
    if (m_menu)
        return *m_menu;
    // The menu is made once and kept, so it gets functions to ask for the state, not values that
    // would be out of date at the next opening.
    m_menu = std::make_unique<WidgetMenu>(WidgetMenu::State{
        [this] { return m_window.isVisible(); }, &AutostartOn, [this] { return m_window.trayAvailable(); }});
    connect(m_menu.get(), &WidgetMenu::toggleWindowRequested, this, [this] {
        if (m_window.isVisible())
            m_window.hideToTray();
        else
            m_window.showFromTray();
    });
    // toggleMonthView() would close a view that is already open, so it is called only when none
    // is; the request always ends with the window shown and the view open.
    connect(m_menu.get(), &WidgetMenu::monthViewRequested, this, [this] {
        m_window.showFromTray();
        if (!m_window.isMonthViewOpen())
            m_window.toggleMonthView();
    });
    connect(m_menu.get(), &WidgetMenu::updateRequested, this, &RunningWidget::updateNow);
    connect(m_menu.get(), &WidgetMenu::settingsRequested, this, &RunningWidget::openSettings);
    connect(m_menu.get(), &WidgetMenu::resetPositionRequested, this,
            [this] { rememberPlace(m_window.moveToDefaultPosition()); });
    connect(m_menu.get(), &WidgetMenu::autostartToggled, this, [](bool on) {
        const QString problem = SetAutostart(on);
        if (!problem.isEmpty())
            ShowMessageBox(problem);
    });
    connect(m_menu.get(), &WidgetMenu::aboutRequested, this, &RunningWidget::about);
    // Closing the window is the way to quit: WidgetApp::run() listens for its closed signal, stops
    // the updater, hides the tray and leaves the event loop.
    connect(m_menu.get(), &WidgetMenu::quitRequested, &m_window, &QWidget::close);
    return *m_menu;
}

// Each weather cycle runs as `zavu cycle --for-widget`, in a process of its own that also runs the
// built-in gateway when the services leave some unset: the widget never loads the HTTP library
// and what it brings, nor keeps a page's memory. The process is handed the settings in force, with
// what the settings dialog may have changed, and does not read the settings file.
CycleCommand RunningWidget::cycleCommand() const
{
    QStringList arguments = {QStringLiteral("cycle"), QStringLiteral("--for-widget")};
    if (HttpVerbose())
        arguments << QStringLiteral("--verbose");
    // The settings are written out from m_settings as it stands now, so m_settings must be up to
    // date before this is called.
    return {m_cycleProgram, arguments, CycleSettingsJson(m_settings)};
}

// The menu's 立即更新天气: the weather line says 更新中… until the cycle's report replaces it.
void RunningWidget::updateNow()
{
    m_window.showUpdating();
    // A running cycle is left to finish and its report answers the request; a second one is not
    // started beside it.
    if (!m_updater.cycleRunning())
        m_updater.startCycle();
}

void RunningWidget::rememberPlace(QPoint topLeft)
{
    // Set first, because ChangeOf() takes the value to write from m_settings. The new place also
    // holds for this run when there is no file or the write fails. Only the position is saved, not
    // the other settings.
    m_settings.position = topLeft;
    if (m_settingsFile.isEmpty())
        return;
    const QString problem = SaveSettingChanges(m_settingsFile, {ChangeOf(m_settings, SettingKey::Position)});
    if (!problem.isEmpty())
        std::fprintf(stderr, "zavu: the widget's place is not remembered: %s\n", qUtf8Printable(problem));
}

void RunningWidget::openSettings()
{
    // The pointer clears itself when the closed dialog is deleted, so a non-null one is brought to
    // the front instead of opening a second.
    if (m_dialog) {
        m_dialog->show();
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    // Loaded at the first opening and kept for later ones; a load that gave nothing is tried again
    // next time.
    if (m_places.isEmpty())
        m_places = LoadPlaceEntries(CityDirectoryFile(m_appDir));
    m_dialog = new SettingsDialog(m_settings, m_settingsFile, m_places, {&AutostartOn, &SetAutostart});
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!m_window.options().placeSetByHand)
        m_dialog->showFoundPlace(m_window.record().province, m_window.record().city);
    connect(m_dialog, &SettingsDialog::applied, this, &RunningWidget::applySettings);
    m_dialog->show();
}

// The dialog's settings, taken on at once: a new place or new services start a cycle, a new
// interval reschedules, the window's placement and first weekday apply now.
void RunningWidget::applySettings(const Settings &settings)
{
    // All comparisons are made before m_settings is replaced below; after that there would be no
    // old values to compare with.
    const bool placeChanged = settings.province != m_settings.province || settings.city != m_settings.city;
    const bool servicesChanged = settings.urls != m_settings.urls;
    const bool cycleChanged = CycleSettingsDiffer(settings, m_settings);
    const bool intervalChanged = settings.refreshInterval != m_settings.refreshInterval;
    // The dialog was given its settings when it opened, and the widget may have been dragged
    // since. Taking its position would move the window back, so the current one is kept.
    Settings kept = settings;
    kept.position = m_settings.position;
    m_settings = kept;
    CalendarWindow::Placement placement = PlacementOf(m_settings);
    m_window.setPlacement(placement);
    m_window.setWeekStart(m_settings.weekStartsOn);
    m_window.setWeekNumbers(m_settings.weekNumbers);
    if (intervalChanged)
        m_updater.setRefreshInterval(m_settings.refreshInterval);
    // The weather shown, and a cycle running, are the old place's (or old services'): both go. A
    // cycle for other sources or limits is restarted with the new ones, at once.
    if (cycleChanged) {
        CalendarWindow::Options options = m_window.options();
        options.placeSetByHand = m_settings.placeSetByHand();
        m_window.setOptions(options);
        // The new command goes in before restartCycle(), or the restarted cycle would run with the
        // old settings. When neither place nor services changed, the weather on show still applies
        // and stays until the new report.
        m_updater.setCycleCommand(cycleCommand());
        if (placeChanged || servicesChanged) {
            m_window.clearWeather();
            m_window.showUpdating();
        }
        m_updater.restartCycle();
    }
}

void RunningWidget::about()
{
    // Both values go into one arg() call, which fills the placeholders in a single pass, so a
    // percent sign in the first value cannot be taken for the second placeholder.
    QMessageBox::about(
        &m_window, QStringLiteral("关于 zavu"),
        QStringLiteral("<b>zavu %1</b><p>桌面日历：农历、节气、节日、放假安排和天气。</p>"
                       "<p>天气：%2<br>位置：ip-api.com</p><p>zavu 日历本身以 MIT 许可证发布。</p>")
            .arg(QStringLiteral(ZAVU_VERSION), QString::fromUtf16(kGatewayAttribution)));
}
