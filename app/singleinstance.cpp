#include "singleinstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace {

constexpr int kSearchPasses = 11;
constexpr int kSearchPauseMs = 100;

QByteArray ActivationMessage()
{
    return QByteArray::number(SingleInstance::kActivationValue) + '\n';
}

} // namespace

QString SingleInstance::runtimeDir()
{
    // $XDG_RUNTIME_DIR, or Qt's private fallback, which it creates 0700 and checks is ours.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) {
        dir = QDir::homePath() + QStringLiteral("/.cache/zavu");
        QDir().mkpath(dir);
    }
    return dir;
}

SingleInstance::SingleInstance(QObject *parent)
    : QObject(parent), m_socketName(runtimeDir() + QStringLiteral("/zavu.socket")),
      m_lock(runtimeDir() + QStringLiteral("/zavu.lock"))
{
}

bool SingleInstance::claim()
{
    return m_lock.tryLock(0);
}

bool SingleInstance::activateFirst()
{
    for (int pass = 0; pass < kSearchPasses; ++pass) {
        QLocalSocket socket;
        socket.connectToServer(m_socketName);
        if (socket.waitForConnected(kSearchPauseMs)) {
            socket.write(ActivationMessage());
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return true;
        }
        QThread::msleep(kSearchPauseMs);
    }
    return true;
}

bool SingleInstance::listen()
{
    QLocalServer::removeServer(m_socketName); // left by an instance that did not end cleanly
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().trimmed() == ActivationMessage().trimmed())
                    emit activationRequested();
                socket->disconnectFromServer();
            });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    return m_server.listen(m_socketName);
}
