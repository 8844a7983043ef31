#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>

// A small HTTP/1.1 server for GET requests, one request per connection. It reads the request heads
// and sends the answers; what the answer to a target is, a handler says.

// A connection whose request head is not in by then is answered 408 and closed.
inline constexpr std::chrono::seconds kHttpHeadDeadline{5};
// Connections held at once, besides those that showed the secret (as many again), far below the
// usual open-file limit of 1,024. A new one beyond them takes the room of one already answered, or
// else of the oldest still waiting for its head from the peer that holds the most, which is answered
// 503: idle or slow connections cannot take the server off the air.
inline constexpr int kHttpMostConnections = 64;

// An answer is always sent with its body's length (which may be 0), so 204 and 304 are not for it.
struct HttpAnswer
{
    int status = 404; // 200 to 599; any other is sent as 500
    QByteArray contentType = "text/plain; charset=utf-8";
    QByteArray body = "not found\n";
};

// What the server asks for the answers to the requests it accepts.
class HttpHandler
{
public:
    virtual ~HttpHandler() = default;
    // The answer to a GET of target: the path (below the secret, when one is required) and the
    // query, as the request line gives them. Called on the server's pool of threads, for several
    // requests at once: one slow answer holds up only its own request.
    virtual HttpAnswer answer(const QByteArray &target) = 0;
};

// Connections are read on a thread of the server's own, answers are made on its pool of threads. It
// answers only requests whose Host names the address it listens on (or localhost) with its port,
// which keeps web pages out through DNS rebinding.
class HttpServer
{
public:
    // The handler outlives the server.
    explicit HttpServer(HttpHandler &handler);
    // Closes the connections and waits for the answers being made.
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Before start: every path must begin with /SECRET/ (anything else is not found, and the handler
    // is not asked), so that only those given the base URL are served. The secret is never printed
    // (HideInOutput). False, changing nothing, unless it is 1 to 256 of A-Z a-z 0-9 - . _ ~.
    bool requireSecret(const QByteArray &secret);
    static bool IsValidSecret(const QByteArray &secret);

    // Listens on address (an IPv4 or IPv6 address, as text) and port (0: any free one); the base URL
    // ("http://127.0.0.1:PORT", with "/SECRET" after it when one is required), or empty with the
    // reason in error. An IPv6 address is listened on for IPv6 only. Once only.
    QString start(const QString &address = QStringLiteral("127.0.0.1"), quint16 port = 0,
                  QString *error = nullptr);
    static bool IsIpAddress(const QString &text);
    // Whether text is a loopback address (127.0.0.0/8, ::1, ::ffff:127.x.y.z), which only this
    // machine reaches.
    static bool IsLoopbackAddress(const QString &text);

private:
    struct Server;
    std::unique_ptr<Server> m_server;
};
