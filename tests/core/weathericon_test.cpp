/*
 * Checks which icon codes may become part of a file name, and which file a code leads to when
 * several directories and two formats offer one. The lookup test fills two directories with empty
 * files whose names are "d", the code and the extension.
 */
#include "core/weathericon.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(WeatherIcon, SafeCodesAreOneToEightAsciiLettersOrDigits)
{
    const struct
    {
        const char16_t *code;
        bool safe;
    } cases[] = {
        {u"0", true},          {u"31", true},    {u"n01", true},     {u"ABCDefgh", true}, {u"", false},
        {u"123456789", false}, {u"../x", false}, {u"a/b", false},    {u"1.png", false},   {u" 1", false},
        {u"1\n", false},       {u"晴", false},   {u"\uff11", false}, // a full-width digit is a digit to
                                                                     // QChar, not to a file name's rule
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsSafeIconCode(QString::fromUtf16(c.code)), c.safe)
            << QString::fromUtf16(c.code).toStdString();
}

// PNG before GIF, then the directories in order; an unsafe code finds nothing even where a file of
// its name exists.
TEST(WeatherIcon, LookupOrder)
{
    QTemporaryDir first;
    QTemporaryDir second;
    ASSERT_TRUE(first.isValid() && second.isValid());
    // An ASSERT inside the lambda leaves only the lambda, so the test itself goes on after a
    // failed open.
    const auto touch = [](const QString &file) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << file.toStdString();
    };
    const QStringList dirs = {first.path(), second.path()};
    touch(first.path() + QStringLiteral("/d1.gif"));
    touch(second.path() + QStringLiteral("/d1.png"));
    touch(second.path() + QStringLiteral("/d2.gif"));
    touch(first.path() + QStringLiteral("/d3.png"));
    touch(second.path() + QStringLiteral("/d3.png"));
    // This is the name the code "." would give, so the empty result below comes from the code
    // check and not from a missing file.
    touch(first.path() + QStringLiteral("/d..png"));

    // The PNG in the second directory wins over the GIF in the first: the format is decided before
    // the directory.
    EXPECT_EQ(FindWeatherIcon(dirs, QStringLiteral("1")), second.path() + QStringLiteral("/d1.png"));
    EXPECT_EQ(FindWeatherIcon(dirs, QStringLiteral("2")), second.path() + QStringLiteral("/d2.gif"));
    EXPECT_EQ(FindWeatherIcon(dirs, QStringLiteral("3")), first.path() + QStringLiteral("/d3.png"));
    EXPECT_EQ(FindWeatherIcon(dirs, QStringLiteral("4")), QString());
    EXPECT_EQ(FindWeatherIcon(dirs, QStringLiteral(".")), QString());
    EXPECT_EQ(FindWeatherIcon({}, QStringLiteral("1")), QString());
}

} // namespace
