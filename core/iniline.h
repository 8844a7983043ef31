#pragma once

#include <QString>
#include <QStringView>

// One line of the INI files zavu reads: the settings file, which zavu also writes, and a skin's
// skin.ini. Both readers and the settings writer take a line's meaning from here alone, so that what
// the writer puts in a file reads back as it meant it.
//
// The rule, with white space as QChar::isSpace() has it:
// - A line is trimmed of white space first. Empty: Blank. Starting with ';' or '#': Comment.
// - "[name]": Section, its name trimmed; a comment may follow the ']' after white space.
// - "key = value": Setting, the key trimmed; no '=', or nothing before it: Malformed.
// - The value starts at its first character after the '=' and the white space after it. A ';' or '#'
//   that follows white space inside the value starts a comment, which runs to the end of the line;
//   the value's first character never does ("colour = #ffffff" is a colour, "a;b" and "C#" are
//   values). The value is trimmed.
// - A value that starts with '"' and has a closing '"' that ends the line or is followed by white
//   space and a comment is quoted: the value is what lies between the quotes, white space, ';' and
//   '#' included. The closing quote is the first such one ("\"a\"b\"" is a"b). Without one, the
//   '"' is part of the value as any other character.
struct IniLine
{
    enum class Kind { Blank, Comment, Section, Setting, Malformed };

    Kind kind = Kind::Blank;
    QString name;  // of a Section: the section; of a Setting: the key
    QString value; // of a Setting: without its quotes and comment
    // Where a Setting's value is written in the line as given (quotes included), [valueStart,
    // valueEnd): a writer replaces that and keeps the key, the spacing and a trailing comment.
    qsizetype valueStart = 0;
    qsizetype valueEnd = 0;
    // Where its trailing comment starts (at the ';' or '#'), or -1.
    qsizetype commentStart = -1;
};

IniLine ReadIniLine(QStringView line);
