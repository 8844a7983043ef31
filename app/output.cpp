#include "output.h"

#include <atomic>
#include <cerrno>

namespace {

// The first failed write: stream and why. A stream in error stays so, and the errno of its first
// failure is what a user needs to read ("No space left on device"), not a later one's.
std::atomic<std::FILE *> failedStream = nullptr;
std::atomic<int> failedWhy = 0;

} // namespace

void Write(std::FILE *stream, const QString &text)
{
    WriteBytes(stream, text.toUtf8());
}

void WriteBytes(std::FILE *stream, QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return; // an empty array's data may be null, which fwrite does not take
    errno = 0;
    if (std::fwrite(bytes.data(), 1, size_t(bytes.size()), stream) == size_t(bytes.size()))
        return;
    const int why = errno;
    std::FILE *none = nullptr;
    if (failedStream.compare_exchange_strong(none, stream))
        failedWhy = why;
}

int WriteError(std::FILE *stream)
{
    return failedStream == stream ? failedWhy.load() : 0;
}

QString JsonString(const QString &text)
{
    QString json = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == u'"' || c == u'\\')
            json += u'\\' + QString(c);
        else if (c.unicode() < 0x20)
            json += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
        else
            json += c;
    }
    return json + u'"';
}
