#include "QeloButtonApp.h"

#include "builtingateway.h"

#include "core/messagebox.h"
#include "net/http.h"
#include "ui/QeloButtonDlg.h"
#include "ui/drawing.h"

#include <QApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QMessageBox>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>

namespace {

constexpr int kSearchPasses = 11;
constexpr int kSearchPauseMs = 100;
const QByteArray kActivate = QByteArray::number(COPYDATA_ACTIVATE) + '\n';

} // namespace

QString CQELOButtonApp::RuntimeDir()
{
    // $XDG_RUNTIME_DIR, or Qt's private fallback, which it creates 0700 and checks is ours.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) {
        dir = QDir::homePath() + QStringLiteral("/.cache/zavu");
        QDir().mkpath(dir);
    }
    return dir;
}

bool CQELOButtonApp::FindFirstInstance(const QString &socketName)
{
    for (int pass = 0; pass < kSearchPasses; ++pass) {
        QLocalSocket socket;
        socket.connectToServer(socketName);
        if (socket.waitForConnected(kSearchPauseMs)) {
            socket.write(kActivate);
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return true;
        }
        QThread::msleep(kSearchPauseMs);
    }
    return true;
}

int CQELOButtonApp::Run(int argc, char **argv, const Settings &settings)
{
    // One instance per user session: the lock says whether one runs, its socket finds it.
    const QString runtime = RuntimeDir();
    const QString socketName = runtime + QStringLiteral("/zavu.socket");
    QLockFile lock(runtime + QStringLiteral("/zavu.lock"));
    if (!lock.tryLock(0)) {
        QCoreApplication core(argc, argv);
        FindFirstInstance(socketName);
        return 0;
    }

    InitHttp(); // before any worker thread exists
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false); // hidden to the tray is not closed
    if (QGuiApplication::platformName().startsWith(QStringLiteral("wayland"))) {
        std::fputs(
            "zavu: this Wayland compositor places windows itself, so the widget may not sit at the top "
            "right; to place it, run it through XWayland: QT_QPA_PLATFORM=xcb zavu\n",
            stderr);
    }
    RegisterFontSubstitutes();
    m_strAppDir = QCoreApplication::applicationDirPath();

    CQELOButtonDlg window(m_strAppDir);
    CQELOButtonDlg::Options options;
    // Unset service URLs are served by the built-in gateway, for as long as the window runs.
    Settings services = settings;
    const auto gateway = StartBuiltInGateway(services, m_strAppDir);
    options.worker = WorkerInputsFor(services, m_strAppDir);
    if (gateway)
        options.weatherSource = QString::fromUtf16(kGatewayAttribution);
    options.calendarPageUrl = settings.calendarPageUrl;
    options.refreshInterval = settings.refreshInterval;
    window.SetOptions(options);

    // Message boxes are shown on the window's thread; a worker waits until the user closes them.
    SetMessageBoxHandler([&window](const QString &text) {
        const auto show = [&] { QMessageBox::warning(&window, QStringLiteral("zavu"), text); };
        if (QThread::currentThread() == window.thread())
            show();
        else
            QMetaObject::invokeMethod(&window, show, Qt::BlockingQueuedConnection);
    });
    QObject::connect(&window, &CQELOButtonDlg::closed, &app, &QCoreApplication::quit);

    window.OnInitDialog();
    window.show();

    // From now on a second start finds this one.
    QLocalServer server;
    QLocalServer::removeServer(socketName); // left by an instance that did not end cleanly
    server.setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(&server, &QLocalServer::newConnection, &window, [&] {
        while (QLocalSocket *socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::readyRead, &window, [socket, &window] {
                if (socket->readAll().trimmed() == kActivate.trimmed())
                    window.OnCopyData(COPYDATA_ACTIVATE, nullptr);
                socket->disconnectFromServer();
            });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    server.listen(socketName);

    const int code = app.exec();
    window.StopWorkers();
    SetMessageBoxHandler({});
    return code;
}
