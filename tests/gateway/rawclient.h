#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

// A client on a plain socket, for what curl never sends: bare line ends, half a head, nothing at all.
class RawClient
{
public:
    // from: the local address to connect from (another loopback one, 127.0.0.2, is another peer).
    RawClient(const QHostAddress &address, quint16 port, const QHostAddress &from = {})
    {
        const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
        m_fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (!from.isNull() && !v6) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl(from.toIPv4Address());
            if (::bind(m_fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0)
                return;
        }
        sockaddr_storage storage{};
        socklen_t length = 0;
        if (v6) {
            auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
            in6->sin6_family = AF_INET6;
            in6->sin6_port = htons(port);
            const Q_IPV6ADDR bytes = address.toIPv6Address();
            std::copy(std::begin(bytes.c), std::end(bytes.c), in6->sin6_addr.s6_addr);
            length = sizeof *in6;
        } else {
            auto *in4 = reinterpret_cast<sockaddr_in *>(&storage);
            in4->sin_family = AF_INET;
            in4->sin_port = htons(port);
            in4->sin_addr.s_addr = htonl(address.toIPv4Address());
            length = sizeof *in4;
        }
        m_connected = m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr *>(&storage), length) == 0;
    }
    ~RawClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    bool connected() const { return m_connected; }

    bool send(QByteArrayView bytes)
    {
        while (!bytes.isEmpty()) {
            const ssize_t sent = ::send(m_fd, bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            bytes = bytes.sliced(sent);
        }
        return true;
    }

    // Tells the server that nothing more comes (a half close).
    void finishSending() { ::shutdown(m_fd, SHUT_WR); }

    // Reads what has come within wait; true once the server has closed the connection.
    bool read(std::chrono::milliseconds wait)
    {
        const auto until = std::chrono::steady_clock::now() + wait;
        while (!m_closed) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            pollfd fd{m_fd, POLLIN, 0};
            if (::poll(&fd, 1, int(std::max<qint64>(left.count(), 0))) <= 0)
                break;
            char buffer[4096];
            const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                m_closed = true;
            else
                m_received.append(buffer, got);
        }
        return m_closed;
    }

    const QByteArray &received() const { return m_received; }
    // "HTTP/1.1 404 Not Found", or what came before the first line end.
    std::string statusLine() const { return m_received.left(m_received.indexOf("\r\n")).toStdString(); }
    QByteArray body() const { return m_received.mid(m_received.indexOf("\r\n\r\n") + 4); }

private:
    int m_fd = -1;
    bool m_connected = false;
    bool m_closed = false;
    QByteArray m_received;
};

// Sends request on a new connection and returns the status line of the answer, or "no answer" when the
// connection is not closed within 10 s.
inline std::string StatusOf(const QHostAddress &address, quint16 port, const QByteArray &request,
                            bool finishSending = false)
{
    RawClient client(address, port);
    client.send(request);
    if (finishSending)
        client.finishSending();
    return client.read(std::chrono::seconds(10)) ? client.statusLine() : "no answer";
}

// The address and the port of a server's base URL.
inline QHostAddress HostOf(const QString &base)
{
    return QHostAddress(QUrl(base).host());
}

inline quint16 PortOf(const QString &base)
{
    return quint16(QUrl(base).port());
}

// request with every "HOST" replaced by the server's host and port.
inline QByteArray WithHost(const char *request, const QString &base)
{
    return QByteArray(request).replace("HOST", QUrl(base).authority().toLatin1());
}
