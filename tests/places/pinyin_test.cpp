#include "places/pinyin.h"

#include "places/codepage.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

TEST(HanziToPinyin, Cases)
{
    const struct
    {
        const char16_t *text;
        const char *pinyin;
    } cases[] = {
        {u"北京", "beijing"},
        {u"乌鲁木齐", "wulumuqi"},
        {u"齐齐哈尔", "qiqihaer"},
        {u"重庆", "zhongqing"}, // the reading GB2312 files it under
        {u"厦门", "xiamen"},
        {u"吕梁", "lvliang"},
        {u"略", "lue"},
        {u"女", "nv"},
        {u"A区1号", "Aqu1hao"},
        {u"，北京", "beijing"},    // full-width punctuation gives nothing
        {u"亍", "zuo"},            // second-level characters are filed by radical
        {u"啊", "a"},              // first character of the first row
        {u"昨", "zuo"},            // first character of the last row
        {u"座", "zuo"},            // last first-level character
        {u"深圳市", "shenzuoshi"}, // 圳 is a second-level character
        {u"Hello, world!", "Hello, world!"},
        {u"丂", ""},            // GBK outside GB2312, lead byte below 0xB0
        {u"😀北京", "?beijing"}, // not in GBK: the platform's '?' passes through
        {u"北\U0001F600京", "bei?jing"},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(HanziToPinyin(text), QByteArray(c.pinyin)) << text.toStdString();
    }
}

TEST(HanziToPinyin, NothingForEmptyOrSymbolsOnly)
{
    EXPECT_TRUE(HanziToPinyin(u"").isEmpty());
    EXPECT_TRUE(HanziToPinyin(QString()).isEmpty());
    EXPECT_TRUE(HanziToPinyin(u"，。、【】").isEmpty());
}

// Every first-level GB2312 character yields one syllable of lower-case letters and every
// second-level character "zuo".
TEST(HanziToPinyin, WholeGb2312)
{
    for (int lead = 0xB0; lead <= 0xF7; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            if (lead == 0xD7 && trail > 0xF9)
                continue; // unassigned
            const char bytes[] = {char(lead), char(trail), 0};
            const QString character = MultiByteToText(bytes);
            ASSERT_EQ(character.size(), 1) << std::hex << lead << trail;
            const QByteArray pinyin = HanziToPinyin(character);
            ASSERT_GE(pinyin.size(), 1);
            ASSERT_LE(pinyin.size(), 6);
            for (char c : pinyin) {
                ASSERT_TRUE(c >= 'a' && c <= 'z') << pinyin.constData();
            }
            if (lead >= 0xD8) {
                ASSERT_EQ(pinyin, "zuo");
            }
        }
    }
}

} // namespace
