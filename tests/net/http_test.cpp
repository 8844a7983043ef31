#include "net/http.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlScheme, Cases)
{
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
    EXPECT_EQ(HeaderValue(head, "Location"), "/next");
    EXPECT_TRUE(HeaderValue(head, "X-Empty").isEmpty());
    EXPECT_FALSE(HeaderValue(head, "X-Empty").isNull());
    EXPECT_TRUE(HeaderValue(head, "Last-Modified").isNull());
    EXPECT_TRUE(HeaderValue(head, "Locatio").isNull());
}

} // namespace
