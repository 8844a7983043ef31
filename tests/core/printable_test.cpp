/*
 * Pins down how untrusted text is made printable and how a long list of problems is cut short.
 */
#include "core/printable.h"

#include <gtest/gtest.h>

TEST(PrintableTest, EscapesWhatATerminalWouldActOnAndKeepsTheRest)
{
    const struct
    {
        QString text;
        // The limit counts code points, not QString's 16-bit units: the last row's moons take two
        // units each, and a limit of 1 keeps one moon whole. The ellipsis comes on top of the
        // limit, and only when something was cut, so "abc" with 3 stays as it is.
        qsizetype maxChars;
        QString shown;
    } cases[] = {
        {QStringLiteral("春节"), 40, QStringLiteral("春节")},
        {QStringLiteral("a\tb\nc"), 40, QStringLiteral("a\\tb\\nc")},
        {QStringLiteral("\x1b[31mred"), 40, QStringLiteral("\\x1b[31mred")},
        {QStringLiteral("bell\a del\x7f"), 40, QStringLiteral("bell\\x07 del\\x7f")},
        {QString::fromUtf8("c1 \xc2\x9b"), 40, QStringLiteral("c1 \\x9b")},
        {QString::fromUtf8("rtl \xe2\x80\xae!"), 40, QStringLiteral("rtl \\u{202e}!")},
        {QStringLiteral("back\\slash"), 40, QStringLiteral("back\\\\slash")},
        {QStringLiteral("abcdef"), 3, QStringLiteral("abc…")},
        {QStringLiteral("abc"), 3, QStringLiteral("abc")},
        {QString::fromUtf8("\xf0\x9f\x8c\x99\xf0\x9f\x8c\x99"), 1, QString::fromUtf8("\xf0\x9f\x8c\x99…")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Printable(c.text, c.maxChars), c.shown) << qPrintable(c.text);
}

TEST(PrintableTest, ManyProblemsBecomeTheFirstFewAndACount)
{
    QStringList problems;
    for (int i = 1; i <= 778; ++i)
        problems << QStringLiteral("line %1: bad").arg(i);
    // Five lines are kept and a sixth entry counts the rest: 778 - 5 = 773.
    const QStringList shown = FirstProblems(problems, 5);
    ASSERT_EQ(shown.size(), 6);
    EXPECT_EQ(shown[4], QStringLiteral("line 5: bad"));
    EXPECT_EQ(shown[5], QStringLiteral("… and 773 more problems like these"));
    // One more than kept is shown as it is: a count of one says no less than the line.
    EXPECT_EQ(FirstProblems(problems.first(6), 5), problems.first(6));
}
