/*
 * Checks conversion between QString and GBK bytes in both directions, for ordinary text, for input
 * that cannot be converted, and for long text handled by several threads at once.
 */
#include "places/codepage.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(CodePage, RoundTrip)
{
    const QString text = QStringLiteral("农历 正月初一, 2026 廿九");
    const QByteArray gbk = TextToGbk(text);
    // A round trip alone would also pass with UTF-8. Fixed bytes for the first two characters pin
    // the encoding.
    EXPECT_EQ(gbk.left(4), QByteArray("\xC5\xA9\xC0\xFA"));
    EXPECT_EQ(GbkToText(gbk), text);
    EXPECT_EQ(MultiByteToText(gbk.constData()), text);
}

TEST(CodePage, UnrepresentableAndInvalidInput)
{
    EXPECT_EQ(TextToGbk(u"a\U0001F600b"), QByteArray("a?b"));              // one '?' for a surrogate pair
    EXPECT_EQ(TextToGbk(QString(QChar(0xD800)) + u'b'), QByteArray("?b")); // lone surrogate
    // The literal is split because b is a hex digit and would be read as part of \xFF.
    EXPECT_EQ(GbkToText("a\xFF"
                        "b"),
              QStringLiteral("a\uFFFDb"));
    EXPECT_EQ(GbkToText("ab\xC5"), QStringLiteral("ab\uFFFD")); // cut off after a lead byte
    EXPECT_TRUE(GbkToText("").isEmpty());
    EXPECT_TRUE(MultiByteToText(nullptr).isEmpty());
    EXPECT_EQ(MultiByteToText("abc\0def"), u"abc");
}

TEST(CodePage, LongInputAndManyThreads)
{
    const QString text = QStringLiteral("北京市海淀区").repeated(20'000);
    const QByteArray gbk = TextToGbk(text);
    ASSERT_EQ(gbk.size(), text.size() * 2);
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so no lock is needed; the counts are read after the
    // joins.
    std::vector<int> ok(4, 0);
    for (std::size_t t = 0; t < ok.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i)
                ok[t] += GbkToText(gbk) == text && TextToGbk(text) == gbk;
        });
    for (auto &thread : threads)
        thread.join();
    for (int count : ok)
        EXPECT_EQ(count, 20);
}

} // namespace
