/*
 * Checks the rules a request rests on before and after it goes out: the scheme read from a URL, a
 * value read from a raw response head, and the proxy chosen from the environment. The first two
 * work on byte strings without any network. The proxy tests set variables of the whole process, so
 * they have to remove them again, or later requests would be sent to a proxy that does not exist.
 */
#include "net/http.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlScheme, Cases)
{
    // The scheme comes back in lower case. It is empty when nothing stands before "://", when
    // there is no "://", or when a space breaks the name.
    const struct
    {
        QByteArray url;
        QByteArray scheme;
    } cases[] = {
        {"http://example.com/", "http"},
        {"HTTP://example.com", "http"},
        {"https://x", "https"},
        {"file:///etc", "file"},
        {"example.com/x", ""},
        {"://x", ""},
        {"ht tp://x", ""},
        {"", ""},
        {"/data/x.html", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UrlScheme(c.url), c.scheme) << c.url.constData();
}

TEST(HeaderValue, FirstMatchCaseInsensitive)
{
    const QByteArray head =
        "HTTP/1.1 302 Found\r\nlocation:  /next \r\nLocation: /second\r\nX-Empty:\r\n\r\n";
    // The first of two matching lines wins, whatever its letter case, and the blanks around its
    // value are dropped.
    EXPECT_EQ(HeaderValue(head, "Location"), "/next");
    EXPECT_TRUE(HeaderValue(head, "X-Empty").isEmpty());
    // An empty value and a missing header differ: the first is empty but not null, the second
    // null. Callers can tell them apart only through isNull.
    EXPECT_FALSE(HeaderValue(head, "X-Empty").isNull());
    EXPECT_TRUE(HeaderValue(head, "Last-Modified").isNull());
    // A name must match in full; the beginning of "Location" is not enough.
    EXPECT_TRUE(HeaderValue(head, "Locatio").isNull());
}

// The proxy of a request, as libcurl takes it from the environment, except that this machine's
// loopback is always asked directly.
TEST(ProxyFor, TheEnvironmentsProxyButNeverForLoopback)
{
    const char *const names[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                 "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
    const struct
    {
        QList<QByteArray> environment;
        QByteArray url;
        QByteArray proxy; // "URL VARIABLE"; empty: none
    } cases[] = {
        {{"http_proxy=http://p:3128"}, "http://api.open-meteo.com/v1", "http://p:3128 http_proxy"},
        {{"http_proxy=http://p:3128"}, "http://127.0.0.1:4000/x", ""},
        {{"http_proxy=http://p:3128"}, "http://127.8.9.10/x", ""},
        {{"http_proxy=http://p:3128"}, "http://localhost:4000/x", ""},
        {{"http_proxy=http://p:3128"}, "http://[::1]:4000/x", ""},
        {{"http_proxy=http://p:3128", "no_proxy=localhost"}, "http://127.0.0.1:4000/x", ""},
        {{"HTTP_PROXY=http://p:3128"}, "http://ip-api.com/json", ""}, // libcurl ignores it, as CGI sets it
        {{"all_proxy=socks5://p:1080"}, "http://ip-api.com/json", "socks5://p:1080 all_proxy"},
        {{"ALL_PROXY=socks5://p:1080"}, "https://ip-api.com/json", "socks5://p:1080 ALL_PROXY"},
        {{"all_proxy=socks5://p:1080"}, "http://127.0.0.1:4000/x", ""},
        {{"https_proxy=http://s:1", "http_proxy=http://p:2"}, "https://x.example/", "http://s:1 https_proxy"},
        {{"http_proxy=http://p:2", "no_proxy=.open-meteo.com, ip-api.com"}, "http://api.open-meteo.com/", ""},
        {{"http_proxy=http://p:2", "NO_PROXY=ip-api.com"}, "http://ip-api.com/json", ""},
        {{"http_proxy=http://p:2", "no_proxy=*"}, "http://ip-api.com/json", ""},
        {{"http_proxy=http://p:2", "no_proxy=pi-api.com"}, "http://ip-api.com/json", "http://p:2 http_proxy"},
        {{}, "http://ip-api.com/json", ""},
    };
    for (const auto &c : cases) {
        // Both spellings are cleared before each case, so that neither the previous case nor the
        // environment the tests were started from can affect the result.
        for (const char *name : names)
            qunsetenv(name);
        for (const QByteArray &pair : c.environment)
            qputenv(pair.left(pair.indexOf('=')).constData(), pair.mid(pair.indexOf('=') + 1));
        const std::optional<Proxy> proxy = ProxyFor(c.url);
        EXPECT_EQ(proxy ? proxy->url + ' ' + proxy->variable : QByteArray(), c.proxy)
            << c.url.constData() << " with " << c.environment.join(' ').constData();
    }
    for (const char *name : names)
        qunsetenv(name);
}

// A request that brings no answer through a proxy says which proxy.
TEST(ProxyFor, AFailureThroughAProxyNamesIt)
{
    qputenv("http_proxy", "http://127.0.0.1:1");
    HttpGet get;
    get.url = "http://upstream.invalid/json";
    get.options = DefaultFetchOptions();
    EXPECT_FALSE(Perform(get));
    // Removed before the assertion below, which leaves the function when it fails and would skip
    // any cleanup after it.
    qunsetenv("http_proxy");
    ASSERT_TRUE(get.proxy);
    // Only the beginning is compared, as the reason that follows the colon is not this test's
    // concern.
    EXPECT_TRUE(get.error.startsWith(u"no answer through the proxy http://127.0.0.1:1 (http_proxy): "))
        << get.error.toStdString();
}

} // namespace
