/*
 * Accepts connections on one thread and serves each on a thread of its own, from the request head
 * through the handler to the close. The mutex guards the recorded requests and the list of open
 * sockets, which the serving threads change while a test reads or the destructor runs. A pipe
 * wakes threads blocked in poll when the server stops. Destruction waits for running handlers, so
 * a handler must not block on anything but its connection.
 */
#include "testserver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

QList<QByteArray> TestServer::Request::headerValues(QByteArrayView name) const
{
    QList<QByteArray> values;
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // Comparing lengths first also rules out a line without a colon, where colon is -1 and
        // first() would be invalid.
        if (colon == name.size() && QByteArrayView(line).first(colon).compare(name, Qt::CaseInsensitive) == 0)
            values << line.mid(colon + 1).trimmed();
    }
    return values;
}

bool TestServer::Connection::send(QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; SIGPIPE would
        // end the test process. A partial send goes round the loop with the rest.
        const ssize_t sent = ::send(m_fd, bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        m_server.m_bytesSent += sent;
        bytes = bytes.sliced(sent);
    }
    return true;
}

void TestServer::Connection::hang()
{
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_server.m_wakePipe[0], POLLIN, 0}};
    char buffer[4096];
    while (!m_server.m_stopping) {
        if (::poll(fds, 2, 1000) < 0)
            return;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            if (::recv(m_fd, buffer, sizeof buffer, 0) <= 0)
                return; // the client has gone
        }
        // The byte in the pipe is never read, so one write wakes the accept loop and every hanging
        // handler.
        if (fds[1].revents)
            return;
    }
}

TestServer::TestServer(Handler handler, const char *address)
    : m_handler(std::move(handler)), m_address(address)
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &addr.sin_addr);
    socklen_t length = sizeof addr;
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        ::listen(m_listenFd, 64) != 0 ||
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&addr), &length) != 0 ||
        ::pipe2(m_wakePipe, O_CLOEXEC) != 0)
        throw std::runtime_error("test server cannot listen");
    // The port was left 0 for the kernel to choose; getsockname has put the chosen one into addr.
    m_port = ntohs(addr.sin_port);
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

TestServer::~TestServer()
{
    m_stopping = true;
    [[maybe_unused]] const ssize_t woken = ::write(m_wakePipe[1], "x", 1);
    // Once the accept thread has ended, m_threads and m_openFds gain no more entries.
    m_acceptThread.join();
    {
        const std::lock_guard lock(m_mutex);
        for (int fd : m_openFds)
            ::shutdown(fd, SHUT_RDWR);
    }
    // Joined without the lock, because serve() needs it to finish.
    for (std::thread &thread : m_threads)
        thread.join();
    ::close(m_listenFd);
    ::close(m_wakePipe[0]);
    ::close(m_wakePipe[1]);
}

QByteArray TestServer::hostAndPort() const
{
    return m_address + ':' + QByteArray::number(m_port);
}

QByteArray TestServer::url(QByteArrayView path) const
{
    return "http://" + hostAndPort() + path.toByteArray();
}

QList<TestServer::Request> TestServer::requests() const
{
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

QByteArray TestServer::Response(int status, QByteArrayView body, const QList<QByteArray> &headers)
{
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
    for (const QByteArray &header : headers)
        answer += header + "\r\n";
    answer += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    answer += body;
    return answer;
}

void TestServer::acceptLoop()
{
    pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
    while (!m_stopping) {
        if (::poll(fds, 2, -1) < 0 || fds[1].revents)
            return;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++m_connections;
        const std::lock_guard lock(m_mutex);
        m_openFds.push_back(fd);
        m_threads.emplace_back([this, fd] { serve(fd); });
    }
}

void TestServer::serve(int fd)
{
    Connection connection(*this, fd);
    QByteArray received;
    char buffer[4096];
    while (!received.contains("\r\n\r\n")) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        received.append(buffer, n);
    }
    if (received.contains("\r\n\r\n")) {
        Request &request = connection.m_request;
        // The + 2 keeps the line end of the last line, so the search for the request line's end
        // succeeds even without headers.
        request.head = received.left(received.indexOf("\r\n\r\n") + 2);
        const QList<QByteArray> requestLine = request.head.left(request.head.indexOf("\r\n")).split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        {
            // Recorded before the handler answers, so a client that has its answer finds its
            // request in requests().
            const std::lock_guard lock(m_mutex);
            m_requests << request;
        }
        m_handler(connection);
    }
    // Closing and forgetting the descriptor under one lock keeps the destructor from shutting down
    // a number already reused.
    const std::lock_guard lock(m_mutex);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
    m_openFds.erase(std::remove(m_openFds.begin(), m_openFds.end(), fd), m_openFds.end());
}
