/*
 * Exercises the way from a URL to decoded page text: the encoding guess for a line, PageText with
 * its line-wise decoding and stop marker, and FetchUrlText above both with real requests to
 * servers inside the test process. Most fetch tests start a server with a canned answer or a
 * handler, call Fetch and check the returned Fetched. Two tests change process-wide state, the
 * stopping of transfers and the http_proxy variable, and must undo it before they end, as later
 * fetches in the same process would feel it.
 */
#include "net/fetch.h"

#include "places/codepage.h"
#include "support/messageboxrecorder.h"
#include "testserver.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Caps the four time-outs at two seconds, so that a fetch that gets stuck ends the test soon, and
// leaves the other options at their defaults. Tests that need another limit change the returned
// copy.
HttpOptions ShortTimeouts()
{
    HttpOptions options = DefaultFetchOptions();
    options.timeouts = {2s, 2s, 2s, 2s};
    return options;
}

// A server that answers every request with the same raw bytes.
struct RawServer
{
    // The handler owns the answer and sends it as it stands, so the bytes must include status line
    // and headers. That is what lets the failure tests send a reply that is not HTTP, or nothing.
    explicit RawServer(QByteArray answer)
        : server([answer = std::move(answer)](TestServer::Connection &c) { c.send(answer); })
    {
    }
    TestServer server;
};

// Result, text and report of one and the same call, returned together so that a test can check
// them against each other.
struct Fetched
{
    bool ok = false;
    QString text;
    FetchReport report;
};

Fetched Fetch(const QByteArray &url, const QString &stopMarker = {},
              const HttpOptions &options = ShortTimeouts())
{
    Fetched f;
    // The seed shows what happens to the caller's string: a failed fetch has to leave "unchanged"
    // there, while a successful one replaces it even when the body is empty.
    f.text = QStringLiteral("unchanged");
    f.ok = FetchUrlText(QString::fromUtf8(url), f.text, stopMarker, options, &f.report);
    return f;
}

// Makes the GBK bytes with TextToGbk, the counterpart of the GbkToText that the expected texts are
// built with.
QByteArray Gbk(const char16_t *text)
{
    return TextToGbk(QString::fromUtf16(text));
}

QByteArray Utf8(const char16_t *text)
{
    return QString::fromUtf16(text).toUtf8();
}

// A mark at the start decides first; otherwise the first byte above 0x80 from index 4 on does, and
// it means UTF-8 if it is above 0xE0. In "<p>" plus E4 B8 AD the E4 stands at index 3 and is
// passed over, so B8 decides for GBK; one more space moves E4 to index 4 and the answer becomes
// UTF-8. With no such byte the answer is GBK.
TEST(GuessPageEncoding, Cases)
{
    // A QByteArray made from a plain literal ends at the first NUL, so the UTF-16 case is the
    // three bytes FF FE 68.
    const struct
    {
        QByteArray line;
        PageEncoding encoding;
    } cases[] = {
        {"\xEF\xBB\xBFhello", PageEncoding::Utf8}, // byte order mark
        {"\xFF\xFEh\0i", PageEncoding::Utf8},      // UTF-16 mark, third byte not FF
        {"\xFF\xFE\xFFx", PageEncoding::Gbk},
        {"<p>\xE4\xB8\xAD</p>", PageEncoding::Gbk}, // the high byte is within the first four: not looked at
        {"<p> \xE4\xB8\xAD</p>", PageEncoding::Utf8},
        {"<p> \xC4\xE3</p>", PageEncoding::Gbk},
        {"abcd\x80\x80\xE1", PageEncoding::Utf8}, // 0x80 is skipped
        {"abcd\xE0\xE1", PageEncoding::Gbk},      // 0xE0 is not above 0xE0
        {"abcd", PageEncoding::Gbk},
        {"plain ascii line\n", PageEncoding::Gbk},
        {"", PageEncoding::Gbk},
    };
    // Hex in the failure message, since several lines hold bytes that do not print.
    for (const auto &c : cases)
        EXPECT_EQ(GuessPageEncoding(c.line), c.encoding) << c.line.toHex().constData();
}

// Bodies and the text a fetch makes of them.
TEST(FetchUrlText, DecodesBodies)
{
    // The same text in both encodings. Its first byte is E5 in UTF-8 and B1 in GBK, one on either
    // side of the 0xE0 limit, so the guess can tell them apart.
    const QByteArray utf8Chinese = Utf8(u"北京 晴 -3℃");
    const QByteArray gbkChinese = Gbk(u"北京 晴 -3℃");
    // In these cases a charset name found in the page, in any letter case, beats the guess and
    // also governs the lines read before it. Without one, the first line's guess holds for the
    // whole page: "plain" has no high byte, so GBK is settled and the UTF-8 bytes on the next line
    // are read as GBK too. Bodies with a NUL give their length, as the literal would otherwise end
    // there.
    const struct
    {
        const char *name;
        QByteArray body;
        QString text;
    } cases[] = {
        {"empty body", "", ""},
        {"no line feed", "abc", "abc"},
        {"CR LF and a CR inside a line", "one\r\ntw\ro\r\n", "one\ntwo\n"},
        {"third line names utf-8: earlier lines re-decoded",
         "<html>  " + utf8Chinese + "\n" + utf8Chinese + "\n<meta charset=\"UTF-8\">\n" + utf8Chinese + "\n",
         "<html>  " + QString::fromUtf8(utf8Chinese) + "\n" + QString::fromUtf8(utf8Chinese) +
             "\n<meta charset=\"UTF-8\">\n" + QString::fromUtf8(utf8Chinese) + "\n"},
        {"GBK in capitals overrides a UTF-8 guess",
         "<x>  \xE4" + gbkChinese + "\ncharset=GBK\n" + gbkChinese + "\n",
         "<x>  " + GbkToText("\xE4" + gbkChinese) + "\ncharset=GBK\n" + QString::fromUtf16(u"北京 晴 -3℃") +
             "\n"},
        {"gb2312 keyword", "<meta charset=gb2312>\n" + gbkChinese,
         "<meta charset=gb2312>\n" + GbkToText(gbkChinese)},
        {"no keyword, first high byte E4: UTF-8 as a whole", "abcd " + utf8Chinese + "\n" + utf8Chinese,
         "abcd " + QString::fromUtf8(utf8Chinese) + "\n" + QString::fromUtf8(utf8Chinese)},
        {"no keyword, first high byte B1: ANSI", "abcd " + gbkChinese + "\n" + gbkChinese,
         "abcd " + GbkToText(gbkChinese) + "\n" + GbkToText(gbkChinese)},
        {"only the first line without keyword is guessed", "plain\n" + utf8Chinese + "\n",
         "plain\n" + GbkToText(utf8Chinese) + "\n"},
        {"a NUL ends the text of its line, line feed included", QByteArray("ab\0cd\nef", 8), "abef"},
        {"a keyword after a NUL is not in the text", QByteArray("ab\0utf-8\n", 9) + gbkChinese,
         "ab" + GbkToText(gbkChinese)},
        {"a byte order mark inside the page is kept", "<meta charset=utf-8>\n\xEF\xBB\xBFx\ny\n",
         QStringLiteral("<meta charset=utf-8>\n\uFEFFx\ny\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RawServer raw(TestServer::Response(200, c.body));
        const Fetched f = Fetch(raw.server.url("/page.html"));
        EXPECT_TRUE(f.ok) << f.report.error.toStdString();
        EXPECT_EQ(f.text, c.text);
    }
}

// The network cuts a body into blocks anywhere; the text must not depend on where.
TEST(PageText, BlockBoundariesDoNotChangeTheText)
{
    QFile finding(QStringLiteral(ZAVU_TEST_DATA "/fuzz-page-text-bom.bin")); // a BOM starting a run
    // An assertion, because a file that did not open would read as an empty body and the
    // comparison would pass without testing anything.
    ASSERT_TRUE(finding.open(QIODevice::ReadOnly));
    // The bodies place byte order marks, lead bytes right before a line feed, a NUL and a run
    // longer than kLongestLine where a block can end in the middle of them. The literal is broken
    // after \xBF because a following "a" would be taken as one more hex digit of the escape.
    const QByteArray bodies[] = {
        finding.readAll(),
        "<meta charset=utf-8>\n\xEF\xBB\xBF"
        "a\n\xEF\xBB\xBF\xE4\n\n" +
            Utf8(u"北京\n"),
        "charset=gbk\n\x81\n\xB1\xB1\n\xFF\n" + Gbk(u"北京\n"),
        QByteArray("x\0y\r\nutf-8\n\xEF\xBB\xBF\0\n", 17) + QByteArray(kLongestLine + 5, 'z') + "\n",
    };
    for (const QByteArray &body : bodies) {
        // No marker, a one-byte marker, and one whose three UTF-8 or two GBK bytes can fall into
        // different blocks.
        for (const QString &marker : {QString(), QStringLiteral("a"), QStringLiteral("北")}) {
            // The body fed in one piece gives the reference. The result of feed can be ignored
            // here, since there is no second block to hold back.
            PageText whole(marker);
            whole.feed(body);
            const QString expected = whole.finish();
            // Size 1 splits each multi-byte character and each CR LF; 4096 takes the short bodies
            // whole but still cuts the long run.
            for (const qsizetype blockSize : {1, 2, 3, 7, 4096}) {
                SCOPED_TRACE(blockSize);
                PageText inBlocks(marker);
                // The last block is shortened to what is left, because sliced must not reach past
                // the end of the array.
                for (qsizetype at = 0; at < body.size(); at += blockSize) {
                    // False from feed means no more input is wanted. Leaving the rest out must
                    // give the same text as the reference, which was handed the whole body.
                    if (!inBlocks.feed(body.sliced(at, std::min(blockSize, body.size() - at))))
                        break;
                }
                EXPECT_EQ(inBlocks.finish(), expected);
            }
        }
    }
}

// With neither a length nor chunks, the close of the connection is the regular end of the body,
// unlike the cut-short case in Failures, where a length was promised. The header lines here end in
// a bare LF, which has to be accepted, and the last line counts without its line feed.
TEST(FetchUrlText, BodyWithoutLengthEndsWithTheConnection)
{
    RawServer raw("HTTP/1.0 200 OK\n\nfirst\nlast line without feed");
    const Fetched f = Fetch(raw.server.url());
    EXPECT_TRUE(f.ok);
    EXPECT_EQ(f.text, u"first\nlast line without feed");
}

TEST(FetchUrlText, SendsTheHeaderBlockOnceAndGetTwice)
{
    RawServer raw(TestServer::Response(200, "ok"));
    EXPECT_TRUE(Fetch(raw.server.url("/data/101010100.html")).ok);
    const QList<TestServer::Request> requests = raw.server.requests();
    // One call to FetchUrlText makes two complete GET requests for the same target, so a handler
    // has to be ready to answer both.
    ASSERT_EQ(requests.size(), 2);
    for (const TestServer::Request &r : requests) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.target, "/data/101010100.html");
        // Comparing the whole list of values also catches a header sent twice, which would give a
        // list of two.
        EXPECT_EQ(r.headerValues("Accept"), QList<QByteArray>{"text/*"});
        EXPECT_EQ(r.headerValues("User-Agent"),
                  QList<QByteArray>{"Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)"});
        EXPECT_EQ(r.headerValues("Connection"), QList<QByteArray>{"Keep-Alive"});
        EXPECT_EQ(r.headerValues("Host").size(), 1);
    }
}

TEST(FetchUrlText, StopMarker)
{
    // Settled on the first line; phase B lines follow. The marker is looked for before each line is
    // added, so the text runs from the marker to the end of the line after the marker's line.
    QByteArray body = "<meta charset=utf-8>\n";
    for (int i = 1; i <= 8; ++i)
        body += "line " + QByteArray::number(i) + (i == 5 ? " MARK here" : "") + "\n";
    RawServer raw(TestServer::Response(200, body));
    EXPECT_EQ(Fetch(raw.server.url(), QStringLiteral("MARK")).text, u"MARK here\nline 6\n");
    EXPECT_EQ(Fetch(raw.server.url(), QStringLiteral("absent")).text, QString::fromUtf8(body));
    EXPECT_EQ(Fetch(raw.server.url(), QStringLiteral("line 8")).text, QString::fromUtf8(body)); // last line
}

TEST(FetchUrlText, LongLinesAreCutAt20478Bytes)
{
    // The cut makes "MARK..." a line of its own, so the text ends with the rest of the long line and
    // the line after is not read. Without the cut the marker would be found only one line later.
    const QByteArray longLine = "MARK" + QByteArray(kLongestLine - 4, 'x');
    // longLine is exactly kLongestLine bytes, so the cut falls right before "rest". The lines are
    // then the charset, the long part, "rest", "after" and "more": the marker is found when "rest"
    // is due, which becomes the last line taken.
    const QByteArray body = "charset=gbk\n" + longLine + "rest\nafter\nmore\n";
    RawServer raw(TestServer::Response(200, body));
    const Fetched marked = Fetch(raw.server.url(), QStringLiteral("MARK"));
    EXPECT_EQ(marked.text, QString::fromLatin1(longLine + "rest\n"));
    // Without a marker the parts join up to the original body: the cut adds no line feed and loses
    // no byte.
    EXPECT_EQ(Fetch(raw.server.url()).text, QString::fromLatin1(body));

    // A cut line ends phase A on its own too: the keyword in the second part settles UTF-8.
    const QByteArray split = QByteArray(kLongestLine, 'a') + "utf-8 " + Utf8(u"晴") + "\n";
    RawServer second(TestServer::Response(200, split));
    EXPECT_EQ(Fetch(second.server.url()).text, QString::fromUtf8(split));
}

TEST(FetchUrlText, EarlyStopDoesNotReadTheRestOfTheNetwork)
{
    // 32 MiB, far more than a fetch that stops at the marker should take in.
    const qint64 pageBytes = 32 * 1024 * 1024;
    TestServer server([&](TestServer::Connection &c) {
        if (!c.send("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(pageBytes) + "\r\n\r\n"))
            return;
        c.send("<meta charset=utf-8>\nMARK\nnext\n");
        const QByteArray filler(64 * 1024, 'z');
        // The loop also ends when send fails, which is how the handler notices that the client has
        // gone and returns.
        for (qint64 sent = 0; sent < pageBytes && c.send(filler); sent += filler.size()) {
        }
    });
    HttpOptions options = ShortTimeouts();
    // The limit equals the announced length, so the size check cannot be what ends this fetch.
    options.maxBodyBytes = pageBytes;
    const Fetched f = Fetch(server.url(), QStringLiteral("MARK"), options);
    EXPECT_TRUE(f.ok) << f.report.error.toStdString();
    EXPECT_EQ(f.text, u"MARK\nnext\n");
    // Some data is already under way when the marker is found, so the bound is loose: 256 KiB is
    // still only 1/128 of the page.
    EXPECT_LT(f.report.bytesReceived, 256 * 1024);
}

TEST(FetchUrlText, Failures)
{
    // In the cut-short case 9 of 100 promised bytes arrive. What was received by then must not
    // reach the caller as a page, just as the body of an error status must not.
    const struct
    {
        const char *name;
        QByteArray answer;
    } cases[] = {
        {"404", TestServer::Response(404, "not found")},
        {"500", TestServer::Response(500, "error")},
        {"302 without Location", TestServer::Response(302, "")},
        {"body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nhalf a li"},
        {"not HTTP", "SSH-2.0-OpenSSH\r\n"},
        {"no answer at all", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RawServer raw(c.answer);
        const Fetched f = Fetch(raw.server.url());
        EXPECT_FALSE(f.ok);
        EXPECT_EQ(f.text, u"unchanged");
        EXPECT_FALSE(f.report.error.isEmpty());
    }
}

TEST(FetchUrlText, OnlyHttpUrlsAndNoTrafficOtherwise)
{
    RawServer raw(TestServer::Response(200, "ok"));
    // The address of a live server is used so that a scheme let through by mistake would show up
    // as a connection. The bare host and port matter too: libcurl by itself would take them for
    // http.
    const QByteArray hostPort = raw.server.hostAndPort();
    for (const QByteArray &url :
         QList<QByteArray>{"https://" + hostPort + "/", "ftp://" + hostPort + "/", "file:///etc/passwd",
                           hostPort + "/", QByteArray("http//missing-colon"), QByteArray("")}) {
        const Fetched f = Fetch(url);
        EXPECT_FALSE(f.ok) << url.constData();
        EXPECT_EQ(f.text, u"unchanged");
    }
    EXPECT_EQ(raw.server.connections(), 0);
}

// A 401 is reported for the caller to tell the user of; the fetch itself shows nothing.
TEST(FetchUrlText, Unauthorized401IsReportedThenFails)
{
    MessageBoxRecorder boxes;
    RawServer raw(TestServer::Response(401, "denied", {"WWW-Authenticate: Basic realm=\"x\""}));
    const Fetched f = Fetch(raw.server.url());
    EXPECT_FALSE(f.ok);
    EXPECT_TRUE(f.report.accessDenied);
    EXPECT_EQ(f.report.status, 401);
    EXPECT_EQ(QString::fromUtf16(kAccessDeniedText), u"Access to the secured http site is denied!");
    EXPECT_TRUE(boxes.texts.isEmpty());

    // An ordinary answer must leave accessDenied false, so a caller can rely on the flag without
    // looking at the status.
    RawServer open(TestServer::Response(200, "fine"));
    EXPECT_FALSE(Fetch(open.server.url()).report.accessDenied);
}

TEST(FetchUrlText, Redirects)
{
    // "/loop" points to itself and can end only through a limit on redirects. "/to-file" checks
    // that the rule about schemes also holds for the target of a redirect, not just for the URL
    // first given.
    TestServer server([](TestServer::Connection &c) {
        const QByteArray target = c.request().target;
        if (target == "/moved")
            c.send(TestServer::Response(302, "", {"Location: /page"}));
        else if (target == "/page")
            c.send(TestServer::Response(200, "arrived"));
        else if (target == "/loop")
            c.send(TestServer::Response(302, "", {"Location: /loop"}));
        else if (target == "/to-file")
            c.send(TestServer::Response(302, "", {"Location: file:///etc/passwd"}));
    });
    const Fetched moved = Fetch(server.url("/moved"));
    EXPECT_TRUE(moved.ok);
    EXPECT_EQ(moved.text, u"arrived");
    EXPECT_FALSE(Fetch(server.url("/loop")).ok);
    EXPECT_FALSE(Fetch(server.url("/to-file")).ok);
}

// The limit is inclusive: 5000 bytes pass with a limit of 5000. Above it the fetch fails as a
// whole instead of returning the first part of the page.
TEST(FetchUrlText, SizeLimit)
{
    RawServer raw(TestServer::Response(200, QByteArray(5000, 'a')));
    HttpOptions options = ShortTimeouts();
    options.maxBodyBytes = 4096;
    EXPECT_FALSE(Fetch(raw.server.url(), {}, options).ok);
    options.maxBodyBytes = 5000;
    EXPECT_TRUE(Fetch(raw.server.url(), {}, options).ok);
}

TEST(FetchUrlText, ServerThatNeverAnswersTimesOut)
{
    TestServer server([](TestServer::Connection &c) { c.hang(); });
    HttpOptions options = ShortTimeouts();
    // Well below the other time-outs, so it is the wait for the answer that runs out.
    options.timeouts.receive = 300ms;
    const Fetched f = Fetch(server.url(), {}, options);
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.report.error, u"timed out");
}

TEST(FetchUrlText, StopAllTransfersEndsAFetchInProgress)
{
    TestServer server([](TestServer::Connection &c) { c.hang(); });
    HttpOptions options = ShortTimeouts();
    options.timeouts.receive = 60s;
    // Stops the transfers from a second thread, since the fetch blocks this one. It waits for the
    // connection and a little longer, so that the stop meets a fetch already waiting for its
    // answer and not one yet to begin.
    std::thread stopper([&] {
        while (server.connections() == 0)
            std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(50ms);
        StopAllTransfers();
    });
    QElapsedTimer timer;
    timer.start();
    const Fetched f = Fetch(server.url(), {}, options);
    // Joined before the checks, as destroying a std::thread that is still joinable ends the
    // process.
    stopper.join();
    EXPECT_FALSE(f.ok);
    EXPECT_LT(timer.elapsed(), 30'000); // not the 60 s receive time-out
    EXPECT_FALSE(Fetch(server.url(), {}, options).ok) << "stopped transfers stay stopped";
    // The stop lasts until this call; without it the fetches of later tests in this process would
    // fail.
    ResumeTransfers();
}

TEST(FetchUrlText, ProxyFromEnvironment)
{
    TestServer proxy([](TestServer::Connection &c) { c.send(TestServer::Response(200, "via proxy")); });
    ::setenv("http_proxy", proxy.url().constData(), 1);
    // Names under .invalid never resolve, so the fetch can succeed only if the proxy is asked.
    const Fetched f = Fetch("http://weather.invalid/data/sk/101010100.html");
    ::unsetenv("http_proxy");
    EXPECT_TRUE(f.ok) << f.report.error.toStdString();
    EXPECT_EQ(f.text, u"via proxy");
    ASSERT_FALSE(proxy.requests().isEmpty());
    // A request to a proxy carries the full URL as its target; one sent straight to a server would
    // carry just the path.
    EXPECT_EQ(proxy.requests().front().target, "http://weather.invalid/data/sk/101010100.html");
}

} // namespace
