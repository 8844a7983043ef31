#pragma once

#include <QStringList>
#include <QStringView>

// What a message may quote of a file or a peer: control characters (C0, DEL, C1) and the
// bidirectional overrides written as \n, \t, \xNN or \u{NNNN}, so no escape sequence reaches a
// terminal; at most maxChars characters of text, the rest shown as "…".
QString Printable(QStringView text, qsizetype maxChars = 40);

// Whether text holds none of the characters Printable escapes (a backslash aside): what may be shown
// as it is.
bool IsPrintable(QStringView text);

// The first keep problems of a list, then one line counting the rest: one bad file gives a few
// lines on standard error, not one for each of its lines.
QStringList FirstProblems(const QStringList &problems, qsizetype keep = 5);
