#pragma once

#include <QByteArray>
#include <QList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A real HTTP server on loopback for tests. Each connection runs on its own thread: the server reads
// one request head and hands the connection to the test's handler, which answers with raw bytes,
// exactly as given, and may also stall, cut the connection or never answer. The connection is closed
// when the handler returns.
class TestServer
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray target;
        QByteArray head; // the request line and headers as received

        // Every value of header name (case-insensitive).
        QList<QByteArray> headerValues(QByteArrayView name) const;
    };

    class Connection
    {
    public:
        const Request &request() const { return m_request; }
        // Sends bytes; false once the client has gone.
        bool send(QByteArrayView bytes);
        // Waits until the client closes the connection or the server stops.
        void hang();

    private:
        friend class TestServer;
        Connection(TestServer &server, int fd) : m_server(server), m_fd(fd) {}
        TestServer &m_server;
        int m_fd;
        Request m_request;
    };

    using Handler = std::function<void(Connection &)>;

    // Listens on address (127.0.0.1 unless given) at a free port.
    explicit TestServer(Handler handler, const char *address = "127.0.0.1");
    ~TestServer();
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    QByteArray url(QByteArrayView path = "/") const;
    QByteArray hostAndPort() const;
    QList<Request> requests() const;
    int connections() const { return m_connections; }
    qint64 bytesSent() const { return m_bytesSent; }

    // A complete answer with Content-Length and Connection: close.
    static QByteArray Response(int status, QByteArrayView body = {}, const QList<QByteArray> &headers = {});

private:
    void acceptLoop();
    void serve(int fd);

    Handler m_handler;
    QByteArray m_address;
    int m_listenFd = -1;
    int m_wakePipe[2] = {-1, -1};
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    std::atomic<qint64> m_bytesSent{0};
    mutable std::mutex m_mutex;
    QList<Request> m_requests;
    std::vector<int> m_openFds;
    std::vector<std::thread> m_threads;
    std::thread m_acceptThread;
};
