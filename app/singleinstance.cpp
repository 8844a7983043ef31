/*
 * Decides by a lock file which process is the session's widget, and lets later starts wake it
 * through a Unix stream socket. claim() comes first: its winner goes on to listen(), and a process
 * that finds another running calls activateFirst(). Both derive the socket's name from the same
 * runtime directory, which is how they meet. In the listening process, socket notifiers drive the
 * rest from the event loop: connections are accepted, their bytes gathered per descriptor until a
 * message is complete, activationRequested() is emitted if it matches, and the connection is
 * closed.
 */
#include "singleinstance.h"

#include "core/appdir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The lock is taken well before the winner calls listen(), so a second start may be refused at
// first and has to try again. With 11 passes and a pause after each, immediate refusals take about
// 1.1 s in all.
constexpr int kSearchPasses = 11;
constexpr int kSearchPauseMs = 100;
constexpr qsizetype kLongestMessage = 64; // more is not an activation

QByteArray ActivationMessage()
{
    return QByteArray::number(SingleInstance::kActivationValue) + '\n';
}

// The socket's address: a path, or a name in the abstract namespace (a leading NUL).
struct SocketAddress
{
    sockaddr_un address{};
    socklen_t length = 0;
};

SocketAddress AddressOf(const QString &name, bool abstract)
{
    SocketAddress a;
    a.address.sun_family = AF_UNIX;
    const QByteArray bytes = abstract ? name.toUtf8() : QFile::encodeName(name);
    const std::size_t at = abstract ? 1 : 0; // SocketName() keeps either within sun_path
    const std::size_t count = std::min(std::size_t(bytes.size()), sizeof a.address.sun_path - at - 1);
    std::memcpy(a.address.sun_path + at, bytes.constData(), count);
    // A path's length counts its terminating NUL; an abstract name's must not, since every byte
    // there belongs to the name. "/run/user/1000/zavu.socket" has 26 bytes and gives the offset +
    // 0 + 26 + 1; an abstract name of 26 bytes gives the offset + 1 + 26 + 0.
    a.length = socklen_t(offsetof(sockaddr_un, sun_path) + at + count + (abstract ? 0 : 1));
    return a;
}

} // namespace

QString SingleInstance::RuntimeDir()
{
    // $XDG_RUNTIME_DIR, or Qt's private fallback, which it creates 0700 and checks is ours.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // A directory that cannot be made here shows up later, when claim() fails to create the lock
    // in it.
    if (dir.isEmpty()) {
        const QString cache = XdgCacheHome();
        if (cache.isEmpty())
            return {};
        dir = cache + QStringLiteral("/zavu");
        QDir().mkpath(dir);
    }
    return dir;
}

QString SingleInstance::SocketName(const QString &dir, bool *abstract)
{
    QString path = dir + QStringLiteral("/zavu.socket");
    *abstract = QFile::encodeName(path).size() >= qsizetype(sizeof(sockaddr_un::sun_path));
    // The test counts encoded bytes, not characters, and leaves room for the closing NUL: with a
    // sun_path of 108 bytes, a path of 107 fits and one of 108 does not.
    if (!*abstract)
        return path;
    // Too long for a socket path: a name in the abstract namespace, one per user and directory.
    const QByteArray digest = QCryptographicHash::hash(QFile::encodeName(dir), QCryptographicHash::Sha256);
    // Abstract names do not belong to a directory or a user, so both go into the name: the user
    // id, and the first 16 hex digits (8 bytes) of the directory's hash. The same user and
    // directory give the same name in every process.
    return QStringLiteral("zavu-%1-%2").arg(getuid()).arg(QString::fromLatin1(digest.toHex().left(16)));
}

SingleInstance::SingleInstance(QObject *parent) : QObject(parent), m_dir(RuntimeDir())
{
    m_socketName = SocketName(m_dir, &m_abstract);
}

SingleInstance::~SingleInstance()
{
    while (!m_connections.empty())
        closeConnection(m_connections.begin()->first);
    // A process that never listened, such as a second start, stops here: the socket file belongs
    // to the running instance and must stay.
    if (m_listener < 0)
        return;
    delete m_listening;
    ::close(m_listener);
    // The lock is a member and is released only after this body, so the socket file is gone before
    // another start can claim the lock and make its own.
    if (!m_abstract)
        ::unlink(QFile::encodeName(m_socketName).constData());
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
    // Zero means no waiting: the answer comes at once, and the error tells a held lock from one
    // that could not be made.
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
    const SocketAddress to = AddressOf(m_socketName, m_abstract);
    const QByteArray message = ActivationMessage();
    for (int pass = 0; pass < kSearchPasses; ++pass) {
        // Each pass uses a new socket, since one whose connect() failed cannot be relied on for
        // another try.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        bool sent = false;
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&to.address), to.length) == 0) {
            // A listening peer has room for a few bytes; the time-out only guards against a stuck one.
            const timeval timeout{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
            // Only the whole message counts as sent. MSG_NOSIGNAL turns a peer that has closed
            // into an error return, where SIGPIPE would end the process. Success means the bytes
            // were queued, not that the window has appeared.
            sent = ::send(fd, message.constData(), size_t(message.size()), MSG_NOSIGNAL) == message.size();
        }
        ::close(fd);
        if (sent)
            return true;
        QThread::msleep(kSearchPauseMs);
    }
    return false;
}

// Call only after claim() returned First: the unlink below removes whatever socket is at the path,
// which without the lock could be a live instance's.
bool SingleInstance::listen()
{
    const QByteArray path = QFile::encodeName(m_socketName);
    if (!m_abstract)
        ::unlink(path.constData()); // left by an instance that did not end cleanly
    const SocketAddress at = AddressOf(m_socketName, m_abstract);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // The steps run left to right and stop at the first failure. The file's mode is set between
    // bind() and listen(), so it is in place before any connection can be accepted.
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr *>(&at.address), at.length) != 0 ||
        (!m_abstract && ::chmod(path.constData(), S_IRUSR | S_IWUSR) != 0) || ::listen(fd, 8) != 0) {
        m_error = QStringLiteral("cannot listen on %1: %2")
                      .arg(m_socketName, QString::fromLocal8Bit(std::strerror(errno)));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    m_listener = fd;
    m_listening = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_listening, &QSocketNotifier::activated, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::acceptConnections()
{
    // One activation may stand for several waiting connections, so all are taken; the listener is
    // non-blocking, which is what ends the loop.
    for (;;) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return; // EAGAIN: none waiting; anything else: tried again on the next event
        auto *readable = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        m_connections[fd] = {readable, {}};
        connect(readable, &QSocketNotifier::activated, this, [this, fd] { readFrom(fd); });
    }
}

void SingleInstance::readFrom(int fd)
{
    const auto found = m_connections.find(fd);
    if (found == m_connections.end())
        return;
    QByteArray &received = found->second.received;
    char buffer[kLongestMessage];
    ssize_t got = 0;
    // The size is tested before each append, so received can grow past the limit by one buffer at
    // most: 64 bytes, then 64 more, and at 128 reading stops. Anything over 64 is then dropped as
    // no activation.
    while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0 && received.size() <= kLongestMessage)
        received.append(buffer, got);
    // A would-block or interrupted read leaves the connection open for the next event; end of
    // stream or any other error finishes it.
    const bool ended = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    if (!ended && !received.contains('\n') && received.size() <= kLongestMessage)
        return; // more to come
    // Both sides are trimmed, so "231\n", "231\r\n" and a bare "231" followed by a close all
    // match, while "231\n231\n" does not.
    if (received.size() <= kLongestMessage && received.trimmed() == ActivationMessage().trimmed())
        emit activationRequested();
    closeConnection(fd);
}

void SingleInstance::closeConnection(int fd)
{
    const auto found = m_connections.find(fd);
    if (found == m_connections.end())
        return;
    // The notifier goes first and the descriptor is closed last: once closed, its number may be
    // given to a new connection, which must not meet the old notifier or map entry.
    delete found->second.readable;
    m_connections.erase(found);
    ::close(fd);
}
