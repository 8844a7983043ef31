#pragma once

#include "settings.h"

#include <QList>
#include <QString>

// One setting to store: "Key = Value" under [Section] of the settings file.
struct SettingChange
{
    QString section;
    QString key;
    QString value;
};

// key with its value in settings, to store.
SettingChange ChangeOf(const Settings &settings, SettingKey key);
// The keys whose value differs between before and after, with their values in after, in the order of
// their sections' names and then their names.
QList<SettingChange> SettingChanges(const Settings &before, const Settings &after);

// Stores the changes, in order, in the settings file at path so that the settings reader returns them
// exactly; a later change of the same key wins. Every line not changed survives byte for byte (comments,
// unknown keys, malformed lines, each line's LF or CRLF, a UTF-8 BOM, a missing final newline).
// - A key present in its section gets its value in place, in the last of its lines, the one the reader uses.
// - A key not present goes after the last setting of the section's last block; a section not present goes
//   at the end of the file, after a blank line.
// - A value with white space at its ends, or that starts and ends with '"', is written in double quotes.
// - A line break anywhere, an empty key or section, a key with '=' or starting with ';' or '#', a section
//   with ']', or white space at the ends of a key or section is refused before anything is written.
// - A line that is not UTF-8 (a file saved as GBK) is not read by the reader: it stays byte for byte,
//   and a key found only there goes on a new line after it.
// The file is read as the settings reader reads it (ReadSmallFile) and replaced through WriteUserFile:
// a temporary file beside it, then a rename, with its permissions; a symbolic link is kept and its
// target replaced; a missing file is created with its directory. What is not a regular file (a FIFO,
// a device), a file the reader would refuse (over 1 MiB, unreadable) and new contents over 1 MiB are
// refused, without waiting on anything. Nothing is written when the bytes would not change.
// Returns an empty string on success, else a one-line reason; the file is then as it was.
QString SaveSettingChanges(const QString &path, const QList<SettingChange> &changes);
