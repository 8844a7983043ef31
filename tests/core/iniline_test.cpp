/*
 * Checks ReadIniLine against tables of single lines: what kind a line is, what its name and value
 * come to, and where a trailing comment begins. The first test compares the value with outer white
 * space and enclosing quotes gone; the second compares the raw stretch between valueStart and
 * valueEnd, quotes included. The tables hold UTF-8, decoded to QString before the call, so offsets
 * count QString's units and not bytes.
 */
#include "core/iniline.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Kind = IniLine::Kind;

// Name and value are empty strings, not null, where a line has none, because both are compared
// with a std::string.
struct LineCase
{
    const char *line;
    Kind kind;
    const char *name;
    const char *value;
    const char *comment; // from the ';' or '#' on; nullptr: none
};

// Gives the kind as a word, so that a failed comparison prints names instead of numbers. Without a
// default label the compiler can warn about an enumerator that has no case; a value outside the
// list comes out as "?".
std::string KindName(Kind kind)
{
    switch (kind) {
    case Kind::Blank:
        return "Blank";
    case Kind::Comment:
        return "Comment";
    case Kind::Section:
        return "Section";
    case Kind::Setting:
        return "Setting";
    case Kind::Malformed:
        return "Malformed";
    }
    return "?";
}

TEST(IniLineTest, TheCommentRule)
{
    // A line that is wholly a comment is told by its kind alone and expects no commentStart; a
    // start is expected only after a section or a value. Malformed lines expect an empty name and
    // value.
    const LineCase cases[] = {
        // whole lines
        {"", Kind::Blank, "", "", nullptr},
        {" \t ", Kind::Blank, "", "", nullptr},
        {"; a comment", Kind::Comment, "", "", nullptr},
        {"   # indented", Kind::Comment, "", "", nullptr},
        {"[widget]", Kind::Section, "widget", "", nullptr},
        {" [ widget ] ", Kind::Section, "widget", "", nullptr},
        {"[widget]   ; the place", Kind::Section, "widget", "", "; the place"},
        {"[window]# no space: not a comment", Kind::Malformed, "", "", nullptr},
        {"[a] ; b]", Kind::Section, "a] ; b", "", nullptr}, // ends with ']': the whole line, as always
        {"[]", Kind::Section, "", "", nullptr},
        {"[", Kind::Malformed, "", "", nullptr},
        {"no equals sign", Kind::Malformed, "", "", nullptr},
        {"= value", Kind::Malformed, "", "", nullptr},
        // plain values
        {"City = 深圳", Kind::Setting, "City", "深圳", nullptr},
        {"  City\t=\t深圳  ", Kind::Setting, "City", "深圳", nullptr},
        {"City =", Kind::Setting, "City", "", nullptr},
        {"City =    ", Kind::Setting, "City", "", nullptr},
        {"k = a = b", Kind::Setting, "k", "a = b", nullptr},
        // a comment after a value
        {"Province = 广东 ; with City: the place", Kind::Setting, "Province", "广东",
         "; with City: the place"},
        {"Opacity = 100                ; per cent", Kind::Setting, "Opacity", "100", "; per cent"},
        {"Opacity = 100 # per cent", Kind::Setting, "Opacity", "100", "# per cent"},
        {"Opacity = 100\t;tab before", Kind::Setting, "Opacity", "100", ";tab before"},
        {"ProbeUrls = http://a.example/, http://b.example/  ; two", Kind::Setting, "ProbeUrls",
         "http://a.example/, http://b.example/", "; two"},
        {"k = a ; b ; c", Kind::Setting, "k", "a", "; b ; c"},
        // ';' or '#' without white space before it: part of the value
        {"CalendarPageUrl = http://x.example/?a=1;b=2#top", Kind::Setting, "CalendarPageUrl",
         "http://x.example/?a=1;b=2#top", nullptr},
        {"text = C#", Kind::Setting, "text", "C#", nullptr},
        {"k = a;b #c", Kind::Setting, "k", "a;b", "#c"},
        // the value's first character never starts a comment: colours
        {"colour = #ffffff", Kind::Setting, "colour", "#ffffff", nullptr},
        {"accent = #c8322b   ; the festival's colour", Kind::Setting, "accent", "#c8322b",
         "; the festival's colour"},
        {"k = ; not a comment", Kind::Setting, "k", "; not a comment", nullptr},
        {"k=#x", Kind::Setting, "k", "#x", nullptr},
        // quoted values keep white space, ';' and '#'
        {"text = \" 今天 %1 \"", Kind::Setting, "text", " 今天 %1 ", nullptr},
        {"k = \"a ; b # c\"", Kind::Setting, "k", "a ; b # c", nullptr},
        {"k = \"a ; b\"  ; c", Kind::Setting, "k", "a ; b", "; c"},
        {"k = \"\"", Kind::Setting, "k", "", nullptr},
        {"k = \"\" ; empty", Kind::Setting, "k", "", "; empty"},
        {"k = \"a\"b\"", Kind::Setting, "k", "a\"b", nullptr},
        {"k = say \"hi\" there", Kind::Setting, "k", "say \"hi\" there", nullptr},
        // an opening quote without a closing one is an ordinary character
        {"k = \"", Kind::Setting, "k", "\"", nullptr},
        {"k = \"abc", Kind::Setting, "k", "\"abc", nullptr},
        {"k = \"abc ; cut", Kind::Setting, "k", "\"abc", "; cut"},
        {"k = \"a\" b", Kind::Setting, "k", "\"a\" b", nullptr},
        {"k = \"a\";b", Kind::Setting, "k", "\"a\";b", nullptr},
        // Unicode white space counts, as in trimming
        {"City = 深圳\u3000; 全角空格", Kind::Setting, "City", "深圳", "; 全角空格"},
        {"City = 深圳；全角分号", Kind::Setting, "City", "深圳；全角分号", nullptr},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.line);
        const IniLine line = ReadIniLine(QString::fromUtf8(c.line));
        EXPECT_EQ(KindName(line.kind), KindName(c.kind));
        EXPECT_EQ(line.name.toStdString(), c.name);
        EXPECT_EQ(line.value.toStdString(), c.value);
        // A negative commentStart means no comment. The offset must be applied to the decoded
        // text: in "Province = 广东 ; with City: the place" the ';' is at 14 in the QString, but at
        // byte 18 in UTF-8.
        EXPECT_EQ(line.commentStart < 0 ? std::string("(none)")
                                        : QString::fromUtf8(c.line).mid(line.commentStart).toStdString(),
                  c.comment ? c.comment : "(none)");
    }
}

TEST(IniLineTest, TheValuesPlaceIsWhatAWriterReplaces)
{
    const struct
    {
        const char *line;
        const char *written; // line.mid(valueStart, valueEnd - valueStart)
    } cases[] = {
        {"City = 深圳 ; the place", "深圳"},
        {"k = \"a ; b\"  ; c", "\"a ; b\""},
        {"k =   ", ""},
        {"  k=v  ", "v"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const QString text = QString::fromUtf8(c.line);
        const IniLine line = ReadIniLine(text);
        // The value's offsets are checked for settings only. A failed ASSERT leaves the whole
        // test, so later rows are not tried.
        ASSERT_EQ(line.kind, Kind::Setting);
        // valueEnd is one past the last character. For the quoted row the range is 4 to 11, seven
        // characters with both quotes, while the value itself has five. An empty value must give
        // an empty range.
        EXPECT_EQ(text.mid(line.valueStart, line.valueEnd - line.valueStart).toStdString(), c.written);
    }
}

} // namespace
