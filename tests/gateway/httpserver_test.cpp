// The HTTP server with a handler of the test's own: what the handler is asked and what of its answer
// goes out. (The server's refusals, deadlines and room-making are tested with the gateway behind it,
// in gateway_test.cpp, whose application object these tests use too.)

#include "gateway/httpserver.h"

#include "rawclient.h"

#include <condition_variable>
#include <map>
#include <mutex>

#include <gtest/gtest.h>

namespace {

using std::chrono::seconds;

// Answers each target with the answer set for it (else not found) and notes the targets it was asked
// for. A target set to wait is answered only once released.
class TestHandler : public HttpHandler
{
public:
    HttpAnswer answer(const QByteArray &target) override
    {
        std::unique_lock lock(m_mutex);
        m_asked.append(target);
        m_changed.notify_all();
        if (target == m_waiting)
            m_changed.wait_for(lock, seconds(60), [this] { return m_released; });
        const auto found = m_answers.find(target);
        return found != m_answers.end() ? found->second : HttpAnswer{};
    }

    void set(const QByteArray &target, const HttpAnswer &answer)
    {
        const std::lock_guard lock(m_mutex);
        m_answers[target] = answer;
    }
    void holdBack(const QByteArray &target)
    {
        const std::lock_guard lock(m_mutex);
        m_waiting = target;
    }
    void release()
    {
        const std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    // Waits until target has been asked for; false after a generous while.
    bool waitUntilAsked(const QByteArray &target)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, seconds(10), [&] { return m_asked.contains(target); });
    }
    QList<QByteArray> asked() const
    {
        const std::lock_guard lock(m_mutex);
        return m_asked;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<QByteArray, HttpAnswer> m_answers;
    QList<QByteArray> m_asked;
    QByteArray m_waiting;
    bool m_released = false;
};

// The whole response to a GET of target, or "no answer".
QByteArray Get(const QString &base, const QByteArray &target)
{
    RawClient client(HostOf(base), PortOf(base));
    client.send("GET " + target + " HTTP/1.1\r\nHost: " + QUrl(base).authority().toLatin1() + "\r\n\r\n");
    return client.read(seconds(10)) ? client.received() : QByteArray("no answer");
}

// The handler is asked for the target as the request line gives it, query and all, without the
// secret; a request the server refuses never reaches it.
TEST(HttpServer, AsksTheHandlerForTheTargetBelowTheSecret)
{
    TestHandler handler;
    HttpServer server(handler);
    ASSERT_TRUE(server.requireSecret("s3cret"));
    const QString base = server.start();
    ASSERT_FALSE(base.isEmpty());
    EXPECT_TRUE(base.endsWith(u"/s3cret"));
    const QString origin = QUrl(base).adjusted(QUrl::RemovePath).toString();
    const struct
    {
        QByteArray target;
        const char *asked; // nothing: the handler is not asked
    } cases[] = {
        {"/s3cret/a/b.html", "/a/b.html"},
        {"/s3cret/?city=beijing&x=%20y", "/?city=beijing&x=%20y"},
        {"/s3cret/", "/"},
        {"/s3cret", nullptr},
        {"/other/a/b.html", nullptr},
        {"/a/b.html", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target.constData());
        const qsizetype before = handler.asked().size();
        const QByteArray response = Get(origin, c.target);
        EXPECT_TRUE(response.startsWith("HTTP/1.1 404 Not Found\r\n")) << response.constData();
        const QList<QByteArray> asked = handler.asked().mid(before);
        if (c.asked)
            EXPECT_EQ(asked, QList<QByteArray>{c.asked});
        else
            EXPECT_TRUE(asked.isEmpty());
    }
    EXPECT_TRUE(Get(origin, "/s3cret/x").startsWith("HTTP/1.1 404"));
    const QByteArray post = "POST /s3cret/x HTTP/1.1\r\nHost: HOST\r\n\r\n";
    EXPECT_EQ(StatusOf(HostOf(origin), PortOf(origin), WithHost(post.constData(), origin)),
              "HTTP/1.1 405 Method Not Allowed");
    EXPECT_EQ(handler.asked().size(), 4) << "a refused request does not reach the handler";
    EXPECT_TRUE(server.start().isEmpty()) << "started once only";
}

// The handler's answer goes out as it is, with its length and a close; a status the server has no
// reason for goes with an empty one, and one that cannot be a final answer is sent as 500.
TEST(HttpServer, SendsTheHandlersAnswerAsItIs)
{
    TestHandler handler;
    const QByteArray binary("\0\r\n\xff", 4);
    handler.set("/page", {200, "text/html; charset=utf-8", "<p>页</p>\n"});
    handler.set("/binary", {200, "application/octet-stream", binary});
    handler.set("/empty", {202, "text/plain", ""});
    handler.set("/unavailable", {503, "text/plain; charset=utf-8", "no data\n"});
    handler.set("/unusual", {299, "text/plain", "x"});
    for (const int status : {0, 100, 199, 600, -1})
        handler.set("/bad" + QByteArray::number(status), {status, "text/plain", "y"});
    HttpServer server(handler);
    const QString base = server.start();
    ASSERT_FALSE(base.isEmpty());

    EXPECT_EQ(Get(base, "/page"), "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                                  "Content-Length: 11\r\nConnection: close\r\n\r\n<p>页</p>\n");
    EXPECT_EQ(Get(base, "/binary"), "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                    "Content-Length: 4\r\nConnection: close\r\n\r\n" +
                                        binary);
    EXPECT_EQ(Get(base, "/empty"),
              "HTTP/1.1 202 \r\nContent-Type: text/plain\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(Get(base, "/unavailable"), "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; "
                                         "charset=utf-8\r\nContent-Length: 8\r\nConnection: close\r\n\r\n"
                                         "no data\n");
    EXPECT_EQ(Get(base, "/unusual"),
              "HTTP/1.1 299 \r\nContent-Type: text/plain\r\nContent-Length: 1\r\nConnection: close\r\n\r\nx");
    EXPECT_EQ(Get(base, "/nothing"), "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                     "Content-Length: 10\r\nConnection: close\r\n\r\nnot found\n");
    for (const int status : {0, 100, 199, 600, -1}) {
        SCOPED_TRACE(status);
        EXPECT_EQ(Get(base, "/bad" + QByteArray::number(status)),
                  "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/plain\r\nContent-Length: 1\r\n"
                  "Connection: close\r\n\r\ny");
    }
}

// Answers are made on threads of their own: one the handler holds back does not keep the others
// waiting, and is sent once the handler gives it.
TEST(HttpServer, OneSlowAnswerHoldsUpOnlyItsOwnRequest)
{
    TestHandler handler;
    handler.set("/slow", {200, "text/plain", "slow\n"});
    handler.set("/fast", {200, "text/plain", "fast\n"});
    handler.holdBack("/slow");
    HttpServer server(handler);
    const QString base = server.start();
    ASSERT_FALSE(base.isEmpty());
    RawClient slow(HostOf(base), PortOf(base));
    slow.send(WithHost("GET /slow HTTP/1.1\r\nHost: HOST\r\n\r\n", base));
    ASSERT_TRUE(handler.waitUntilAsked("/slow"));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Get(base, "/fast").endsWith("\r\n\r\nfast\n"));
    EXPECT_FALSE(slow.read(std::chrono::milliseconds(0))) << "still being answered";
    handler.release();
    ASSERT_TRUE(slow.read(seconds(10)));
    EXPECT_EQ(slow.body(), "slow\n");
}

} // namespace
