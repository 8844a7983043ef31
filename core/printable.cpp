/*
 * Makes text fit to quote in a message. It works on code points, not UTF-16 units, so a surrogate
 * pair counts and is copied as one character.
 */
#include "printable.h"

namespace {

bool MustEscape(char32_t c)
{
    return c < 0x20 || (c >= 0x7f && c < 0xa0) || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0xfffe || c == 0xffff;
}

} // namespace

QString Printable(QStringView text, qsizetype maxChars)
{
    QString shown;
    qsizetype taken = 0;
    for (const char32_t c : text.toUcs4()) {
        // Source characters are counted, not the escapes written for them: with maxChars 2, "abc"
        // gives "ab…", while "ab" stays whole.
        if (taken++ == maxChars) {
            shown += u'…';
            break;
        }
        // The backslash is doubled below so that a written \n stays distinct from an escaped line
        // feed.
        if (c == u'\n')
            shown += QStringLiteral("\\n");
        else if (c == u'\t')
            shown += QStringLiteral("\\t");
        else if (c == u'\\')
            shown += QStringLiteral("\\\\");
        else if (c < 0x100 && MustEscape(c))
            shown += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        else if (MustEscape(c))
            shown += QStringLiteral("\\u{%1}").arg(uint(c), 4, 16, QLatin1Char('0'));
        else
            shown += QString::fromUcs4(&c, 1);
    }
    return shown;
}

bool IsPrintable(QStringView text)
{
    for (const char32_t c : text.toUcs4()) {
        if (MustEscape(c))
            return false;
    }
    return true;
}

QStringList FirstProblems(const QStringList &problems, qsizetype keep)
{
    // With keep = 5, six problems are returned whole, as a counting line would save nothing; seven
    // give five and "2 more".
    if (problems.size() <= keep + 1)
        return problems;
    QStringList first = problems.first(keep);
    first << QStringLiteral("… and %1 more problems like these").arg(problems.size() - keep);
    return first;
}
