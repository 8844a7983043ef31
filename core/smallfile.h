#pragma once

#include <QByteArray>
#include <QString>

// Reads a file the program takes as a whole: a settings or data file of at most maxBytes. Only a
// regular file is read, as a FIFO or a device would block or never end.
struct SmallFile
{
    enum class Status { Read, Missing, Unreadable };
    Status status = Status::Missing;
    QByteArray bytes;
    QString problem; // for Unreadable: "PATH: why", in words
};

SmallFile ReadSmallFile(const QString &path, qint64 maxBytes = 1024 * 1024);
