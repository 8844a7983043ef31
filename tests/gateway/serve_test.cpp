// The gateway as the zavu binary runs it: zavu serve, and the widget's own in zavu cycle.

#include "rawclient.h"
#include "slowflood.h"
#include "support/plainfork.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <memory>
#include <vector>

#include <sys/resource.h>

#include <gtest/gtest.h>

namespace {

// Live sources that refuse every connection: a page of a known place is then 503, not 404.
const QStringList kNoSources = {"--ip-location-api-url", "http://127.0.0.1:1",    "--forecast-api-url",
                                "http://127.0.0.1:1",    "--air-quality-api-url", "http://127.0.0.1:1"};

QProcessEnvironment Environment(const QTemporaryDir &config, const char *secret)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path()); // no settings file of the user's
    environment.remove(QStringLiteral("ZAVU_GATEWAY_SECRET"));
    if (secret)
        environment.insert(QStringLiteral("ZAVU_GATEWAY_SECRET"), QString::fromUtf8(secret));
    return environment;
}

std::string Get(const QUrl &origin, const QByteArray &path)
{
    return StatusOf(QHostAddress(origin.host()), quint16(origin.port()),
                    "GET " + path + " HTTP/1.1\r\nHost: " + origin.authority().toLatin1() + "\r\n\r\n");
}

TEST(ZavuServe, SecretFromTheEnvironment)
{
    const QTemporaryDir config;
    const struct
    {
        const char *secret; // nothing: not set
        bool required;
    } cases[] = {{nullptr, false}, {"", false}, {"s3cret-Value_1.~", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.secret ? c.secret : "not set");
        QProcess serve;
        UsePlainFork(serve);
        serve.setProcessEnvironment(Environment(config, c.secret));
        serve.start(QStringLiteral(ZAVU_BINARY), QStringList{"serve"} + kNoSources);
        ASSERT_TRUE(serve.waitForReadyRead(10'000)) << serve.readAllStandardError().constData();
        const QByteArray line = serve.readLine().trimmed();
        const QByteArray shown = c.required ? "/$ZAVU_GATEWAY_SECRET" : "";
        const QRegularExpression form(QStringLiteral("^zavu: gateway listening on (http://127.0.0.1:\\d+)") +
                                      QRegularExpression::escape(QString::fromLatin1(shown)) + u'$');
        const QRegularExpressionMatch match = form.match(QString::fromUtf8(line));
        ASSERT_TRUE(match.hasMatch()) << line.constData();
        const QUrl origin(match.captured(1));
        const QByteArray page = "/data/101010100.html";
        if (c.required) {
            EXPECT_EQ(Get(origin, "/" + QByteArray(c.secret) + page), "HTTP/1.1 503 Service Unavailable");
            EXPECT_EQ(Get(origin, page), "HTTP/1.1 404 Not Found");
        } else {
            EXPECT_EQ(Get(origin, page), "HTTP/1.1 503 Service Unavailable");
        }
        serve.kill();
        serve.waitForFinished();
        if (c.secret && *c.secret) {
            EXPECT_FALSE(line.contains(c.secret));
            EXPECT_FALSE(serve.readAll().contains(c.secret));
        }
    }

    for (const char *bad : {"with space", "a/b", "a?b", "秘密"}) {
        SCOPED_TRACE(bad);
        QProcess serve;
        UsePlainFork(serve);
        serve.setProcessEnvironment(Environment(config, bad));
        serve.start(QStringLiteral(ZAVU_BINARY), {"serve"});
        ASSERT_TRUE(serve.waitForFinished(10'000));
        EXPECT_EQ(serve.exitCode(), 2);
        EXPECT_TRUE(serve.readAllStandardError().contains("ZAVU_GATEWAY_SECRET may hold only"));
    }
}

// Beyond loopback, other machines could reach the gateway: zavu serve listens there only when told
// so by --allow-remote and with a secret, and otherwise says why and exits with 2, listening nowhere.
TEST(ZavuServe, BeyondLoopbackOnlyWhenAllowedAndWithASecret)
{
    const QTemporaryDir config;
    const struct
    {
        const char *address;
        bool allow;
        const char *secret;  // nothing: not set
        const char *refusal; // nothing: it listens
    } cases[] = {
        {"0.0.0.0", false, nullptr,
         "zavu: serve: 0.0.0.0 is not a loopback address, so other machines could "
         "reach the gateway; to listen there, add --allow-remote and set "
         "ZAVU_GATEWAY_SECRET\n"},
        {"0.0.0.0", false, "s3cret", "is not a loopback address"},
        {"0.0.0.0", true, nullptr,
         "zavu: serve: listening on 0.0.0.0 needs ZAVU_GATEWAY_SECRET set, so that "
         "only those given it are served\n"},
        {"0.0.0.0", true, "", "needs ZAVU_GATEWAY_SECRET set"},
        {"::", false, "s3cret", "zavu: serve: :: is not a loopback address"},
        {"192.0.2.1", false, nullptr, "zavu: serve: 192.0.2.1 is not a loopback address"},
        {"::ffff:10.0.0.1", true, nullptr, "needs ZAVU_GATEWAY_SECRET set"},
        {"0.0.0.0", true, "s3cret", nullptr},
        {"127.0.0.2", false, nullptr, nullptr},
        {"127.0.0.1", true, nullptr, nullptr}, // the flag changes nothing on loopback
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.address) + (c.allow ? " --allow-remote" : "") + " secret " +
                     (c.secret ? c.secret : "not set"));
        QProcess serve;
        UsePlainFork(serve);
        serve.setProcessEnvironment(Environment(config, c.secret));
        QStringList args = QStringList{"serve", "--address", QString::fromLatin1(c.address)} + kNoSources;
        if (c.allow)
            args.insert(1, QStringLiteral("--allow-remote"));
        serve.start(QStringLiteral(ZAVU_BINARY), args);
        if (c.refusal) {
            ASSERT_TRUE(serve.waitForFinished(10'000));
            EXPECT_EQ(serve.exitCode(), 2);
            const QByteArray said = serve.readAllStandardError();
            EXPECT_TRUE(said.contains(c.refusal)) << said.constData();
            EXPECT_TRUE(serve.readAllStandardOutput().isEmpty());
            continue;
        }
        ASSERT_TRUE(serve.waitForReadyRead(10'000)) << serve.readAllStandardError().constData();
        const QString line = QString::fromUtf8(serve.readLine().trimmed());
        const QRegularExpression form(QStringLiteral("^zavu: gateway listening on http://") +
                                      QRegularExpression::escape(QString::fromLatin1(c.address)) +
                                      QStringLiteral(":(\\d+)(/\\$ZAVU_GATEWAY_SECRET)?$"));
        const QRegularExpressionMatch match = form.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        // Every address includes loopback; the page of a known place is 503 with no live sources.
        QUrl origin;
        origin.setScheme(QStringLiteral("http"));
        origin.setHost(
            QString::fromLatin1(std::string_view(c.address) == "0.0.0.0" ? "127.0.0.1" : c.address));
        origin.setPort(match.captured(1).toInt());
        const QByteArray page = "/data/101010100.html";
        if (c.secret && *c.secret) {
            EXPECT_EQ(Get(origin, "/" + QByteArray(c.secret) + page), "HTTP/1.1 503 Service Unavailable");
            EXPECT_EQ(Get(origin, page), "HTTP/1.1 404 Not Found");
        } else {
            EXPECT_EQ(Get(origin, page), "HTTP/1.1 503 Service Unavailable");
        }
        serve.kill();
        serve.waitForFinished();
    }
}

// The gateway with a secret, as the widget's cycle runs it: while a local process floods it with
// slow connections, every request that shows the secret is served (503 "no data from the source",
// as there are no live sources here), none refused for want of room. Counted, not timed.
TEST(ZavuServe, ServesTheSecretWhileALocalFloodFillsIt)
{
    const QTemporaryDir config;
    const QByteArray secret = "0123456789abcdef0123456789abcdef";
    QProcess serve;
    UsePlainFork(serve);
    serve.setProcessEnvironment(Environment(config, secret.constData()));
    serve.start(QStringLiteral(ZAVU_BINARY), QStringList{"serve"} + kNoSources);
    ASSERT_TRUE(serve.waitForReadyRead(10'000)) << serve.readAllStandardError().constData();
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("listening on (http://127.0.0.1:\\d+)/"))
            .match(QString::fromUtf8(serve.readLine()));
    ASSERT_TRUE(match.hasMatch());
    const QUrl origin(match.captured(1));
    const QHostAddress address(origin.host());
    const auto port = quint16(origin.port());
    const QByteArray host = "Host: " + origin.authority().toLatin1() + "\r\n";
    {
        SlowFlood flood(address, port, "GET /data/abc.html HTTP/1.1\r\n" + host + "X-Slow: ", 80);
        ASSERT_TRUE(flood.waitUntilClosed(64)) << "the flood fills the gateway";
        int served = 0;
        int refused = 0;
        for (int i = 0; i < 40; ++i) {
            RawClient client(address, port);
            client.send("GET /" + secret + "/data/101010100.html HTTP/1.1\r\n" + host + "\r\n");
            client.read(std::chrono::seconds(10));
            served += client.body() == "no data from the source\n";
            refused += client.body() == "too many connections\n";
        }
        std::printf("during the flood: %d of 40 served, %d refused\n", served, refused);
        EXPECT_EQ(served, 40);
    }
    serve.kill();
    serve.waitForFinished();
}

// With few descriptors left for a new connection, the gateway gives up the oldest idle one, as when
// its limit is reached, instead of leaving the new one waiting (and asking for it again and again)
// or taking the last descriptors, without which a new thread aborts the process.
TEST(ZavuServe, FewDescriptorsLeftGiveUpTheOldestIdleConnection)
{
    const QTemporaryDir config;
    QProcess serve;
    serve.setChildProcessModifier([] { // a plain fork, as UsePlainFork
        const rlimit few{40, 40};
        ::setrlimit(RLIMIT_NOFILE, &few);
    });
    serve.setProcessEnvironment(Environment(config, nullptr));
    serve.start(QStringLiteral(ZAVU_BINARY), QStringList{"serve"} + kNoSources);
    ASSERT_TRUE(serve.waitForReadyRead(10'000)) << serve.readAllStandardError().constData();
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("listening on (http://127.0.0.1:\\d+)"))
            .match(QString::fromUtf8(serve.readLine()));
    ASSERT_TRUE(match.hasMatch());
    const QUrl origin(match.captured(1));
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 50; ++i) { // more than the process can hold
        idle.push_back(std::make_unique<RawClient>(QHostAddress(origin.host()), quint16(origin.port())));
        ASSERT_TRUE(idle.back()->connected());
    }
    EXPECT_EQ(Get(origin, "/data/abc.html"), "HTTP/1.1 404 Not Found");
    ASSERT_TRUE(idle[0]->read(std::chrono::seconds(10)));
    EXPECT_EQ(idle[0]->statusLine(), "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(Get(origin, "/data/101010100.html"), "HTTP/1.1 503 Service Unavailable") << "still up";
    EXPECT_EQ(serve.state(), QProcess::Running) << serve.readAllStandardError().constData();
    serve.kill();
    serve.waitForFinished();
}

// The widget's own gateway requires a secret in its URLs, and verbose output does not show it.
TEST(BuiltInGateway, UrlsCarryASecretThatVerboseOutputHides)
{
    const QTemporaryDir config;
    QProcess cycle;
    UsePlainFork(cycle);
    cycle.setProcessEnvironment(Environment(config, nullptr));
    cycle.start(QStringLiteral(ZAVU_BINARY), QStringList{"cycle", "--verbose"} + kNoSources);
    ASSERT_TRUE(cycle.waitForFinished(30'000));
    EXPECT_EQ(cycle.exitCode(), 0);
    const QString said = QString::fromUtf8(cycle.readAllStandardError());
    // The location is asked for under the secret, the probes only connect to the gateway.
    const QRegularExpression asked(
        QStringLiteral("zavu: GET http://127\\.0\\.0\\.1:\\d+/<secret>/iplookup/iplookup\\.php\\?: 503"));
    EXPECT_TRUE(asked.match(said).hasMatch()) << said.toStdString();
    EXPECT_TRUE(said.contains(
        QRegularExpression(QStringLiteral("zavu: CONNECT http://127\\.0\\.0\\.1:\\d+: connected"))))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QRegularExpression(QStringLiteral("[0-9a-f]{32}")))) << said.toStdString();
}

} // namespace
