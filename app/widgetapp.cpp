#include "widgetapp.h"

#include "builtingateway.h"
#include "cycleinputs.h"
#include "quitsignals.h"
#include "singleinstance.h"

#include "core/datewatcher.h"
#include "core/messagebox.h"
#include "net/http.h"
#include "net/weatherupdater.h"
#include "ui/calendarwindow.h"
#include "ui/drawing.h"
#include "ui/trayicon.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include <cstdio>

int WidgetApp::run(int argc, char **argv, const Settings &settings)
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

    InitHttp(); // before any cycle thread exists
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false); // hidden to the tray is not closed
    if (QGuiApplication::platformName().startsWith(QStringLiteral("wayland"))) {
        std::fputs(
            "zavu: this Wayland compositor places windows itself, so the widget may not sit at the top "
            "right; to place it, run it through XWayland: QT_QPA_PLATFORM=xcb zavu\n",
            stderr);
    }
    RegisterFontSubstitutes();
    const QString appDir = QCoreApplication::applicationDirPath();

    CalendarWindow window(appDir);
    CalendarWindow::Options options;
    // Unset service URLs are served by the built-in gateway, for as long as the window runs.
    Settings services = settings;
    const auto gateway = StartBuiltInGateway(services, appDir);
    if (gateway)
        options.weatherSource = QString::fromUtf16(kGatewayAttribution);
    options.calendarPageUrl = settings.calendarPageUrl;
    options.southernCustoms = settings.southernCustoms;
    options.weekStart = settings.weekStartsOn;
    window.setOptions(options);
    WeatherUpdater updater(CycleInputsFor(services, appDir), settings.refreshInterval);
    TrayIcon tray(QIcon(appDir + QStringLiteral("/res/image/zavu.png")));
    DateWatcher dates;

    // Message boxes are shown on the window's thread; a cycle waits until the user closes them.
    SetMessageBoxHandler([&window](const QString &text) {
        const auto show = [&] { QMessageBox::warning(&window, QStringLiteral("zavu"), text); };
        if (QThread::currentThread() == window.thread())
            show();
        else
            QMetaObject::invokeMethod(&window, show, Qt::BlockingQueuedConnection);
    });
    QObject::connect(&updater, &WeatherUpdater::weatherReported, &window, &CalendarWindow::applyWeather);
    QObject::connect(&updater, &WeatherUpdater::airQualityReported, &window,
                     &CalendarWindow::applyAirQuality);
    QObject::connect(&tray, &TrayIcon::windowRequested, &window, &CalendarWindow::showFromTray);
    QObject::connect(&dates, &DateWatcher::dateChanged, &window, &CalendarWindow::showDate);
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, &CalendarWindow::activate);
    // Closing the window, or a signal to end, ends the program the same way.
    const auto quit = [&] {
        updater.stop();
        tray.hide();
        QCoreApplication::quit();
    };
    QObject::connect(&window, &CalendarWindow::closed, &app, quit);
    QuitSignals endSignals;
    QObject::connect(&endSignals, &QuitSignals::quitRequested, &app, quit);

    window.setUp();
    tray.show();
    updater.startCycle();
    dates.start();
    window.show();
    if (!instance.listen()) // from now on a second start finds this one
        std::fprintf(stderr, "zavu: a second start will not find this one: %s\n",
                     qUtf8Printable(instance.error()));

    const int code = app.exec();
    updater.stop();
    SetMessageBoxHandler({});
    return code;
}
