#include "iniline.h"

namespace {

bool IsCommentMark(QChar c)
{
    return c == u';' || c == u'#';
}

// Whether line from `at` on is empty, white space, or white space and then a comment; the comment's
// start, or -1, goes to *comment.
bool OnlyCommentFollows(QStringView line, qsizetype at, qsizetype *comment)
{
    qsizetype i = at;
    while (i < line.size() && line[i].isSpace())
        ++i;
    *comment = -1;
    if (i == line.size())
        return true;
    if (i > at && IsCommentMark(line[i])) {
        *comment = i;
        return true;
    }
    return false;
}

} // namespace

IniLine ReadIniLine(QStringView line)
{
    IniLine result;
    qsizetype start = 0;
    qsizetype end = line.size(); // one past the last character that is not white space
    while (start < end && line[start].isSpace())
        ++start;
    while (end > start && line[end - 1].isSpace())
        --end;
    if (start == end)
        return result;
    if (IsCommentMark(line[start])) {
        result.kind = IniLine::Kind::Comment;
        return result;
    }

    if (line[start] == u'[') {
        // "[name]" to the end of the line, or "[name]" and a comment after white space.
        qsizetype close = -1;
        qsizetype comment = -1;
        if (end - start >= 2 && line[end - 1] == u']') {
            close = end - 1;
        } else {
            for (qsizetype i = line.indexOf(u']', start); i >= 0 && i < end; i = line.indexOf(u']', i + 1)) {
                if (OnlyCommentFollows(line, i + 1, &comment) && comment >= 0) {
                    close = i;
                    break;
                }
            }
        }
        if (close > start) {
            result.kind = IniLine::Kind::Section;
            result.name = line.sliced(start + 1, close - start - 1).trimmed().toString();
            result.commentStart = comment;
            return result;
        }
    }

    const qsizetype equals = line.indexOf(u'=', start);
    if (equals < 0 || equals >= end || equals == start) {
        result.kind = IniLine::Kind::Malformed;
        return result;
    }
    result.kind = IniLine::Kind::Setting;
    result.name = line.sliced(start, equals - start).trimmed().toString();

    qsizetype valueStart = equals + 1;
    while (valueStart < end && line[valueStart].isSpace())
        ++valueStart;
    result.valueStart = valueStart;
    if (valueStart == end) {
        result.valueEnd = valueStart;
        return result; // "key =": empty
    }

    if (line[valueStart] == u'"') {
        for (qsizetype close = line.indexOf(u'"', valueStart + 1); close >= 0 && close < end;
             close = line.indexOf(u'"', close + 1)) {
            qsizetype comment = -1;
            if (OnlyCommentFollows(line, close + 1, &comment)) {
                result.value = line.sliced(valueStart + 1, close - valueStart - 1).toString();
                result.valueEnd = close + 1;
                result.commentStart = comment;
                return result;
            }
        }
    }

    qsizetype valueEnd = end;
    for (qsizetype i = valueStart + 1; i < end; ++i) {
        if (IsCommentMark(line[i]) && line[i - 1].isSpace()) {
            result.commentStart = i;
            valueEnd = i;
            while (line[valueEnd - 1].isSpace())
                --valueEnd; // stops at the value's first character, which is not white space
            break;
        }
    }
    result.value = line.sliced(valueStart, valueEnd - valueStart).toString();
    result.valueEnd = valueEnd;
    return result;
}
