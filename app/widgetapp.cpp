#include "widgetapp.h"

#include "autostart.h"
#include "quitsignals.h"
#include "singleinstance.h"
#include "weather/builtingateway.h"

#include "calendar/citydirectory.h"
#include "calendar/placesearch.h"
#include "core/appdir.h"
#include "core/datewatcher.h"
#include "core/localzone.h"
#include "core/messagebox.h"
#include "core/starttrace.h"
#include "net/http.h"
#include "settings/settingsfile.h"
#include "ui/calendarwindow.h"
#include "ui/drawing.h"
#include "ui/qttexts.h"
#include "ui/settingsdialog.h"
#include "ui/trayicon.h"
#include "ui/widgetmenu.h"
#include "weather/cyclesettings.h"
#include "weather/weatherupdater.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <utility>

namespace {

CalendarWindow::Placement PlacementOf(const Settings &settings)
{
    return {settings.position, settings.lockPosition, settings.stayBelow, settings.allWorkspaces,
            settings.opacity};
}

QByteArray startingLock;                           // the single-instance lock while the application is made
QtMessageHandler qtHandlerWhileStarting = nullptr; // Qt's handler meanwhile

// Qt ends the process when its platform fails while the application is made (a display that stopped
// answering since it was tried, a plugin that is not there): the lock is removed first, and the end
// is an error exit, not an abort with a core dump.
void EndOnFatal(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg) {
        if (qtHandlerWhileStarting)
            qtHandlerWhileStarting(type, context, message);
        return;
    }
    std::fprintf(stderr, "zavu: cannot show the window: %s\n", qUtf8Printable(message));
    ::unlink(startingLock.constData());
    std::_Exit(1);
}

// The widget while it runs: the window, the weather, the tray and its menu, the settings.
class RunningWidget : public QObject
{
public:
    RunningWidget(const Settings &settings, QString settingsFile, QString appDir)
        : m_settings(settings), m_settingsFile(std::move(settingsFile)), m_appDir(std::move(appDir)),
          m_window(m_appDir), m_updater(settings.refreshInterval),
          m_tray(QIcon(m_appDir + QStringLiteral("/res/image/zavu.png")))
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
        connect(
            &m_updater, &WeatherUpdater::problemReported, &m_window,
            [this](WeatherProblem problem, const QString &detail) { m_window.showProblem(problem, detail); });
        connect(&m_updater, &WeatherUpdater::cycleEnded, &m_window, [this](bool reportedWeather) {
            if (!reportedWeather)
                m_window.showProblem(WeatherProblem::Unfinished);
        });
        connect(&m_tray, &TrayIcon::windowRequested, &m_window, &CalendarWindow::showFromTray);
        // A left click on the icon opens the month view beside the widget, as a panel's clock does.
        connect(&m_tray, &TrayIcon::monthViewRequested, &m_window, &CalendarWindow::toggleMonthViewFromTray);
        connect(&m_window, &CalendarWindow::composed, this, [this] {
            m_tray.setDay(m_window.shownDate().day());
            m_tray.setToolTip(QStringLiteral("zavu日历\n") + m_window.summary());
        });
        connect(&m_tray, &TrayIcon::hostChanged, &m_window, &CalendarWindow::setTrayAvailable);
        connect(&m_dates, &DateWatcher::dateChanged, &m_window, &CalendarWindow::showDate);
        connect(&m_window, &CalendarWindow::dragged, this, &RunningWidget::rememberPlace);
        connect(&m_window, &CalendarWindow::menuRequested, this,
                [this](QPoint at) { menu().menu()->popup(at); });
    }

    // The first weather cycle, started after the window's first paint.
    void startWeather()
    {
        m_updater.setCycleCommand(cycleCommand());
        m_updater.startCycle();
    }

    CalendarWindow &window() { return m_window; }
    WeatherUpdater &updater() { return m_updater; }
    TrayIcon &tray() { return m_tray; }
    DateWatcher &dates() { return m_dates; }

    // A change of the system's zone turns the date at once: the watcher sees /etc/localtime replaced,
    // and systemd-timedated, which the desktop's date settings ask, says so on the system bus.
    void followSystemZone()
    {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (bus.isConnected())
            bus.connect(
                QStringLiteral("org.freedesktop.timedate1"), QStringLiteral("/org/freedesktop/timedate1"),
                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                &m_dates, SLOT(timeSettingsChanged(QString, QVariantMap, QStringList)));
    }

    // The menu, made on first use (the tray gets it just after the first paint).
    WidgetMenu &menu()
    {
        if (m_menu)
            return *m_menu;
        m_menu = std::make_unique<WidgetMenu>(WidgetMenu::State{[this] { return m_window.isVisible(); },
                                                                &AutostartOn,
                                                                [this] { return m_window.trayAvailable(); }});
        connect(m_menu.get(), &WidgetMenu::toggleWindowRequested, this, [this] {
            if (m_window.isVisible())
                m_window.hideToTray();
            else
                m_window.showFromTray();
        });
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
        connect(m_menu.get(), &WidgetMenu::quitRequested, &m_window, &QWidget::close);
        return *m_menu;
    }

    static bool AutostartOn() { return QFileInfo::exists(AutostartFile()); }

    // Autostart on or off; empty, or why not.
    static QString SetAutostart(bool on)
    {
        QString error;
        bool existed = false;
        const bool done = on ? EnableAutostart(ExecutableDir() + QStringLiteral("/zavu"), &error)
                             : DisableAutostart(&existed, &error);
        return done ? QString() : QStringLiteral("开机启动无法更改：%1").arg(error);
    }

private:
    // Each weather cycle runs as `zavu cycle --for-widget`, in a process of its own that also runs the
    // built-in gateway when the services leave some unset: the widget never loads the HTTP library
    // and what it brings, nor keeps a page's memory. The process is handed the settings in force, with
    // what the settings dialog may have changed, and does not read the settings file.
    CycleCommand cycleCommand() const
    {
        QStringList arguments = {QStringLiteral("cycle"), QStringLiteral("--for-widget")};
        if (HttpVerbose())
            arguments << QStringLiteral("--verbose");
        return {QCoreApplication::applicationFilePath(), arguments, CycleSettingsJson(m_settings)};
    }

    // The menu's 立即更新天气: the weather line says 更新中… until the cycle's report replaces it.
    void updateNow()
    {
        m_window.showUpdating();
        if (!m_updater.cycleRunning())
            m_updater.startCycle();
    }

    void rememberPlace(QPoint topLeft)
    {
        m_settings.position = topLeft;
        if (m_settingsFile.isEmpty())
            return;
        const QString problem =
            SaveSettingChanges(m_settingsFile, {ChangeOf(m_settings, SettingKey::Position)});
        if (!problem.isEmpty())
            std::fprintf(stderr, "zavu: the widget's place is not remembered: %s\n", qUtf8Printable(problem));
    }

    void openSettings()
    {
        if (m_dialog) {
            m_dialog->show();
            m_dialog->raise();
            m_dialog->activateWindow();
            return;
        }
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
    void applySettings(const Settings &settings)
    {
        const bool placeChanged =
            settings.province != m_settings.province || settings.city != m_settings.city;
        const bool servicesChanged = settings.urls != m_settings.urls;
        const bool cycleChanged = CycleSettingsDiffer(settings, m_settings);
        const bool intervalChanged = settings.refreshInterval != m_settings.refreshInterval;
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
            m_updater.setCycleCommand(cycleCommand());
            if (placeChanged || servicesChanged) {
                m_window.clearWeather();
                m_window.showUpdating();
            }
            m_updater.restartCycle();
        }
    }

    void about()
    {
        QMessageBox::about(
            &m_window, QStringLiteral("关于 zavu"),
            QStringLiteral("<b>zavu %1</b><p>桌面日历：农历、节气、节日、放假安排和天气。</p>"
                           "<p>天气：%2<br>位置：ip-api.com</p><p>zavu 日历本身以 MIT 许可证发布。</p>")
                .arg(QStringLiteral(ZAVU_VERSION), QString::fromUtf16(kGatewayAttribution)));
    }

    Settings m_settings; // as the user set them (the services unfilled)
    QString m_settingsFile;
    QString m_appDir;
    CalendarWindow m_window;
    WeatherUpdater m_updater;
    TrayIcon m_tray;
    DateWatcher m_dates;
    std::unique_ptr<WidgetMenu> m_menu;
    QPointer<SettingsDialog> m_dialog;
    QList<PlaceEntry> m_places;
};

} // namespace

int WidgetApp::run(int argc, char **argv, const Settings &settings, const QString &settingsFile)
{
    SingleInstance instance;
    switch (instance.claim()) {
    case SingleInstance::Claim::First:
        break;
    case SingleInstance::Claim::AnotherRuns: {
        QCoreApplication core(argc, argv);
        if (instance.activateFirst())
            return 0;
        std::fprintf(stderr, "zavu: another zavu holds %s but does not answer; is it stopped?\n",
                     qUtf8Printable(instance.lockPath()));
        return 1;
    }
    case SingleInstance::Claim::Failed:
        std::fprintf(stderr, "zavu: %s\n", qUtf8Printable(instance.error()));
        return 1;
    }

    StartStep("single instance claimed");
    // An unknown TZ is UTC to the C library; said once, and made so for Qt and the cycles too.
    const QString zoneWarning = SettleUnknownZone();
    if (!zoneWarning.isEmpty())
        std::fputs(qUtf8Printable(zoneWarning), stderr);
    // Read on another thread while the application connects to the display: the face's files, and
    // fontconfig's configuration, which the first font would otherwise load on this one. (Where no
    // thread can be started, it is read when asked for.)
    const QString appDir = ExecutableDir();
    std::future<CalendarWindow::FaceFiles> face =
        std::async(std::launch::async | std::launch::deferred, [appDir, southern = settings.southernCustoms] {
            FcInit();
            return CalendarWindow::ReadFaceFiles(appDir, {}, {southern});
        });
    // The weather cycles run in processes of their own (cycleCommand): no HTTP library is loaded here.
    startingLock = QFile::encodeName(instance.lockPath());
    qtHandlerWhileStarting = qInstallMessageHandler(EndOnFatal);
    QApplication app(argc, argv);
    qInstallMessageHandler(qtHandlerWhileStarting);
    app.setQuitOnLastWindowClosed(false); // hidden to the tray is not closed
    if (QGuiApplication::platformName().startsWith(QStringLiteral("wayland"))) {
        std::fputs(
            "zavu: this Wayland compositor places windows itself, so the widget may not sit at the top "
            "right; to place it, run it through XWayland: QT_QPA_PLATFORM=xcb zavu\n",
            stderr);
    }
    RegisterFontSubstitutes();
    StartStep("application made");

    RunningWidget widget(settings, settingsFile, appDir);
    CalendarWindow &window = widget.window();
    WeatherUpdater &updater = widget.updater();
    TrayIcon &tray = widget.tray();

    // Message boxes are shown on the window's thread; the caller waits until the user closes them.
    SetMessageBoxHandler([&window](const QString &text) {
        const auto show = [&] { QMessageBox::warning(&window, QStringLiteral("zavu"), text); };
        if (QThread::currentThread() == window.thread())
            show();
        else
            QMetaObject::invokeMethod(&window, show, Qt::BlockingQueuedConnection);
    });
    // A notice holds nothing up: the box is not modal, and whatever sent it goes on.
    SetNoticeHandler([&window](const QString &text) {
        auto *box =
            new QMessageBox(QMessageBox::Warning, QStringLiteral("zavu"), text, QMessageBox::Ok, &window);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->show();
    });
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, &CalendarWindow::activate);
    // Closing the window, the menu's 退出 or a signal to end ends the program the same way.
    const auto quit = [&] {
        updater.stop();
        tray.hide();
        QCoreApplication::quit();
    };
    QObject::connect(&window, &CalendarWindow::closed, &app, quit);
    QuitSignals endSignals;
    QObject::connect(&endSignals, &QuitSignals::quitRequested, &app, quit);

    StartStep("widget made");
    window.setUp(face.get());
    StartStep("window set up");
    widget.dates().start();
    window.show();
    StartStep("window shown");
    // What the first paint does not need waits for it: the first weather cycle (its process would take
    // the second core), the tray icon and the menu (without a session bus libdbus tries to start
    // one), the window's icon. A window that is never painted (hidden at once) starts them anyway.
    bool started = false;
    const auto afterFirstPaint = [&] {
        if (std::exchange(started, true))
            return;
        StartStep("first paint");
        widget.startWeather();
        if (!InstallQtTexts(&app))
            std::fputs("zavu: Qt's translations are not installed: its dialogs' buttons stay in English\n",
                       stderr);
        window.setIcon();
        tray.show();
        tray.setMenu(widget.menu().menu());
        widget.followSystemZone();
        StartStep("cycle, tray and menu started");
    };
    QObject::connect(&window, &CalendarWindow::firstPainted, &window, afterFirstPaint);
    constexpr int kPaintWaitMs = 2000;
    QTimer::singleShot(kPaintWaitMs, &window, afterFirstPaint);
    if (!instance.listen()) // from now on a second start finds this one
        std::fprintf(stderr, "zavu: a second start will not find this one: %s\n",
                     qUtf8Printable(instance.error()));

    const int code = app.exec();
    updater.stop();
    SetMessageBoxHandler({});
    SetNoticeHandler({});
    return code;
}
