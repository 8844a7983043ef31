#pragma once

#include "safewrite.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// What a file the program reads whole may hold at most: a settings file is a few lines.
inline constexpr qint64 kSmallFileLimit = 1024 * 1024;

// Reads a file the program takes as a whole: a settings or data file of at most maxBytes. Only a
// regular file (or a symbolic link to one) is read; a FIFO or a device would block, never end or
// never stop giving bytes. The file is opened without waiting for anything, and what was opened is
// checked again, so a FIFO put in its place meanwhile is refused too; no more than maxBytes + 1
// bytes are read whatever the file claims its size is.
struct SmallFile
{
    enum class Status { Read, Missing, Unreadable };
    Status status = Status::Missing;
    QByteArray bytes;
    QString problem;       // for Unreadable: "PATH: why", in words
    FileIdentity identity; // for Read: the file read, for a writer that replaces it
};

SmallFile ReadSmallFile(const QString &path, qint64 maxBytes = kSmallFileLimit);

// Whether bytes are UTF-8 text throughout (a file saved as GBK or Latin-1 is not).
bool IsUtf8(QByteArrayView bytes);
