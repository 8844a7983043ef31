#include "widgetapp.h"

#include "quitsignals.h"
#include "runningwidget.h"
#include "singleinstance.h"

#include "core/appdir.h"
#include "core/localzone.h"
#include "core/messagebox.h"
#include "core/starttrace.h"
#include "ui/calendarwindow.h"
#include "ui/drawing.h"
#include "ui/qttexts.h"
#include "ui/widgetmenu.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <utility>

namespace {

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

    RunningWidget widget(settings, settingsFile, appDir, QCoreApplication::applicationFilePath());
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
        widget.startEvents();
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
