#include "net/download.h"

#include "testserver.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

HttpOptions ShortTimeouts()
{
    HttpOptions options = DefaultDownloadOptions();
    options.timeouts = {2s, 2s, 2s, 2s};
    return options;
}

class DownloadFileTest : public testing::Test
{
protected:
    QString path(const char *name = "d1.gif") const { return m_dir.filePath(QString::fromUtf8(name)); }
    QByteArray read(const QString &file) const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void write(const QString &file, const QByteArray &bytes) const
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Every file in the directory: a failed download leaves no temporary file behind.
    QStringList files() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden); }

    bool download(const QByteArray &url, const QString &destination, QString *error = nullptr) const
    {
        return DownloadFile(QString::fromUtf8(url), destination, ShortTimeouts(), error);
    }

    QTemporaryDir m_dir;
};

const QByteArray kGif = QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 13);

TEST_F(DownloadFileTest, WritesTheBodyStampedWithLastModified)
{
    TestServer server([](TestServer::Connection &c) {
        c.send(TestServer::Response(200, kGif, {"Last-Modified: Tue, 15 Nov 1994 08:12:31 GMT"}));
    });
    EXPECT_TRUE(download(server.url("/m/i/weatherpic/29x20/d1.gif"), path()));
    EXPECT_EQ(read(path()), kGif);
    EXPECT_EQ(QFileInfo(path()).lastModified().toUTC(),
              QDateTime(QDate(1994, 11, 15), QTime(8, 12, 31), Qt::UTC));
    EXPECT_EQ(files(), QStringList{"d1.gif"});
}

TEST_F(DownloadFileTest, EmptyBodyGivesEmptyStampedFile)
{
    TestServer server([](TestServer::Connection &c) {
        c.send(TestServer::Response(200, "", {"Last-Modified: Wed, 01 Jan 2020 00:00:00 GMT"}));
    });
    EXPECT_TRUE(download(server.url(), path()));
    EXPECT_EQ(read(path()), "");
    EXPECT_EQ(QFileInfo(path()).lastModified().toUTC().date(), QDate(2020, 1, 1));
}

TEST_F(DownloadFileTest, StatusDecidesTheResult)
{
    const struct
    {
        int status;
        bool result;
    } cases[] = {{404, false}, {500, false}, {307, false}, {304, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        TestServer server(
            [&](TestServer::Connection &conn) { conn.send(TestServer::Response(c.status, "body")); });
        EXPECT_EQ(download(server.url(), path()), c.result);
        EXPECT_TRUE(files().isEmpty());
    }
}

TEST_F(DownloadFileTest, NotModifiedLeavesTheFileAndSendsBrowserHeaders)
{
    write(path(), "old");
    TestServer server([](TestServer::Connection &c) { c.send(TestServer::Response(304)); });
    EXPECT_TRUE(download(server.url(), path()));
    EXPECT_EQ(read(path()), "old");
    const TestServer::Request request = server.requests().value(0);
    EXPECT_EQ(request.headerValues("Accept"), QList<QByteArray>{"*/*"});
    EXPECT_EQ(request.headerValues("User-Agent"),
              QList<QByteArray>{"Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)"});
}

TEST_F(DownloadFileTest, NoExtraHeadersWhenTheFileIsNew)
{
    TestServer server([](TestServer::Connection &c) { c.send(TestServer::Response(200, kGif)); });
    EXPECT_TRUE(download(server.url(), path()));
    EXPECT_TRUE(server.requests().value(0).headerValues("User-Agent").isEmpty());
}

TEST_F(DownloadFileTest, FollowsRedirectsToAnotherHost)
{
    TestServer other([](TestServer::Connection &c) { c.send(TestServer::Response(200, kGif)); }, "127.0.0.2");
    TestServer first([&](TestServer::Connection &c) {
        if (c.request().target == "/a")
            c.send(TestServer::Response(301, "", {"Location: /b"})); // relative
        else
            c.send(TestServer::Response(302, "", {"Location: " + other.url("/icon.gif")}));
    });
    EXPECT_TRUE(download(first.url("/a"), path()));
    EXPECT_EQ(read(path()), kGif);
    EXPECT_EQ(other.requests().value(0).target, "/icon.gif");
}

TEST_F(DownloadFileTest, RefusedRedirects)
{
    TestServer server([](TestServer::Connection &c) {
        if (c.request().target == "/loop")
            c.send(TestServer::Response(302, "", {"Location: /loop"}));
        else if (c.request().target == "/file")
            c.send(TestServer::Response(302, "", {"Location: file:///etc/hostname"}));
        else
            c.send(TestServer::Response(303, ""));
    });
    QString error;
    EXPECT_FALSE(download(server.url("/loop"), path(), &error));
    EXPECT_EQ(server.requests().size(), 11); // the first request and 10 redirects
    EXPECT_FALSE(download(server.url("/file"), path(), &error));
    EXPECT_TRUE(error.contains("file:///etc/hostname")) << error.toStdString();
    EXPECT_FALSE(download(server.url("/no-location"), path()));
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(DownloadFileTest, UrlWithoutSchemeIsHttp)
{
    TestServer server([](TestServer::Connection &c) { c.send(TestServer::Response(200, kGif)); });
    EXPECT_TRUE(download(server.hostAndPort() + "/d2.gif", path()));
    EXPECT_EQ(read(path()), kGif);
    EXPECT_FALSE(download("ftp://" + server.hostAndPort() + "/d2.gif", path("other.gif")));
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(DownloadFileTest, MissingDirectoryOrNoPathWritesNothing)
{
    TestServer server([](TestServer::Connection &c) { c.send(TestServer::Response(200, kGif)); });
    EXPECT_TRUE(download(server.url(), m_dir.filePath("missing/d1.gif")));
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("missing")));
    EXPECT_TRUE(download(server.url(), QString()));
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(DownloadFileTest, BrokenTransferLeavesNoFile)
{
    write(path(), "complete old icon");
    TestServer server([](TestServer::Connection &c) {
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n" + QByteArray(500, 'x'));
    });
    EXPECT_FALSE(download(server.url(), path()));
    EXPECT_EQ(read(path()), "complete old icon");
    EXPECT_EQ(files(), QStringList{"d1.gif"});
}

TEST_F(DownloadFileTest, RefusedBodyIsNotWritten)
{
    write(path(), "complete old icon");
    TestServer server(
        [](TestServer::Connection &c) { c.send(TestServer::Response(200, "<html>busy</html>")); });
    QString error;
    const auto isGif = [](QByteArrayView body) { return body.startsWith("GIF"); };
    EXPECT_TRUE(DownloadFile(server.url(), path(), ShortTimeouts(), &error, isGif))
        << "the server answered 200";
    EXPECT_TRUE(error.contains(QStringLiteral("refused"))) << error.toStdString();
    EXPECT_EQ(read(path()), "complete old icon");
    EXPECT_EQ(files(), QStringList{"d1.gif"});
}

TEST_F(DownloadFileTest, OversizedBodyFails)
{
    TestServer server(
        [](TestServer::Connection &c) { c.send(TestServer::Response(200, QByteArray(10'000, 'x'))); });
    HttpOptions options = ShortTimeouts();
    options.maxBodyBytes = 4096;
    EXPECT_FALSE(DownloadFile(QString::fromUtf8(server.url()), path(), options));
    EXPECT_TRUE(files().isEmpty());
}

} // namespace
