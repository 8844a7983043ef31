#include "singleinstance.h"

#include "core/appdir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <sys/un.h>
#include <unistd.h>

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
        const QString cache = XdgCacheHome();
        if (cache.isEmpty())
            return {};
        dir = cache + QStringLiteral("/zavu");
        QDir().mkpath(dir);
    }
    return dir;
}

QString SingleInstance::socketName(const QString &dir, bool *abstract)
{
    QString path = dir + QStringLiteral("/zavu.socket");
    *abstract = QFile::encodeName(path).size() >= qsizetype(sizeof(sockaddr_un::sun_path));
    if (!*abstract)
        return path;
    // Too long for a socket path: a name in the abstract namespace, one per user and directory.
    const QByteArray digest = QCryptographicHash::hash(QFile::encodeName(dir), QCryptographicHash::Sha256);
    return QStringLiteral("zavu-%1-%2").arg(getuid()).arg(QString::fromLatin1(digest.toHex().left(16)));
}

SingleInstance::SingleInstance(QObject *parent) : QObject(parent), m_dir(runtimeDir())
{
    m_socketName = socketName(m_dir, &m_abstract);
    if (m_abstract)
        m_server.setSocketOptions(QLocalServer::AbstractNamespaceOption);
    else
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
}

QString SingleInstance::lockPath() const
{
    return m_dir.isEmpty() ? QString() : m_dir + QStringLiteral("/zavu.lock");
}

SingleInstance::Claim SingleInstance::claim()
{
    if (m_dir.isEmpty()) {
        m_error = QStringLiteral("no runtime directory: XDG_RUNTIME_DIR, a home and XDG_CACHE_HOME are all "
                                 "unset or unusable");
        return Claim::Failed;
    }
    const QString path = lockPath();
    m_lock = std::make_unique<QLockFile>(path);
    m_lock->setStaleLockTime(0); // the widget runs for days: only a dead owner makes the lock stale
    if (m_lock->tryLock(0))
        return Claim::First;
    switch (m_lock->error()) {
    case QLockFile::LockFailedError:
        if (!QFileInfo(path).isFile()) {
            m_error = QStringLiteral("%1 is not a lock file: something else is at that path").arg(path);
            return Claim::Failed;
        }
        // QLockFile takes over a lock whose process is gone: this one belongs to a live zavu.
        return Claim::AnotherRuns;
    case QLockFile::PermissionError:
        m_error = QStringLiteral("cannot create the lock %1: permission denied").arg(path);
        return Claim::Failed;
    default:
        m_error = QStringLiteral("cannot create the lock %1 (is the disk full, or is something else at that "
                                 "path?)")
                      .arg(path);
        return Claim::Failed;
    }
}

bool SingleInstance::activateFirst()
{
    for (int pass = 0; pass < kSearchPasses; ++pass) {
        QLocalSocket socket;
        if (m_abstract)
            socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        socket.connectToServer(m_socketName);
        if (socket.waitForConnected(kSearchPauseMs)) {
            socket.write(ActivationMessage());
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return true;
        }
        QThread::msleep(kSearchPauseMs);
    }
    return false;
}

bool SingleInstance::listen()
{
    if (!m_abstract)
        QLocalServer::removeServer(m_socketName); // left by an instance that did not end cleanly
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
    if (m_server.listen(m_socketName))
        return true;
    m_error = QStringLiteral("cannot listen on %1: %2").arg(m_socketName, m_server.errorString());
    return false;
}
