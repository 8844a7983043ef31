#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// One file as the file system knows it: a file replaced by another (a rename over it) is another.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};

// A size limit in words: "1 MiB", "64 KiB", "100 bytes".
QString SizeText(qint64 bytes);

// What a file of that st_mode is, in words, for a refusal: "a FIFO (named pipe)", "a directory".
QString FileTypeName(unsigned mode);

struct UserFileWrite
{
    // More bytes than this are refused: the reader of the file would not read them back. -1: no limit.
    qint64 maxBytes = -1;
    // A missing directory of the file is created.
    bool createDirectory = false;
    // The file as it was read before the new contents were made from it: when another file is there
    // now, the write is refused rather than losing what was written there meanwhile. A default
    // FileIdentity (zeros) stands for no file: one that appeared since is not replaced.
    std::optional<FileIdentity> readFrom = std::nullopt;
};

// Why a user's file (settings, events, a snapshot) at path may not be replaced: it, or the end of its
// chain of symbolic links, is there and is not a regular file (a FIFO, a device, a directory, a
// socket), or the chain loops. Empty when it may be. Nothing is opened, so nothing can block.
QString UserFileWriteRefusal(const QString &path);

// Replaces the user's file at path by bytes, or says why not in one line that starts with the path.
// - Only a regular file, or a symbolic link to one, is replaced; the links stay and the file at their
//   end is replaced. A missing file is created. Anything else (UserFileWriteRefusal) is refused.
// - The file itself is never opened: the bytes go to a new file beside it, which is renamed over it
//   once whole, so no FIFO, device or reader can make the write wait, and a full disk or a failure
//   leaves the old file as it was and nothing beside it.
// - The file keeps its permission bits (and owner and group as far as the process may set them).
// - The file at the path is checked again just before the rename: if it was replaced meanwhile (by
//   a FIFO, a link, another file), or one appeared where there was none, nothing is replaced.
QString WriteUserFile(const QString &path, const QByteArray &bytes, const UserFileWrite &how = {});
