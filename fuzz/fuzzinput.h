#pragma once

// Helpers for the fuzz targets: cutting one input into parts, writing it where a reader expects a
// file, and failing loudly when a property does not hold.

#include <QByteArray>
#include <QByteArrayView>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Stops the run with a finding, naming the property that failed.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition);            \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

// Reads an input front to back: single bytes, parts ended by a separator byte, then the rest.
class FuzzInput
{
public:
    FuzzInput(const uint8_t *data, size_t size)
        : m_rest(reinterpret_cast<const char *>(data), qsizetype(size))
    {
    }

    // The next byte, 0 once the input is used up.
    uint8_t byte()
    {
        if (m_rest.isEmpty())
            return 0;
        const auto value = static_cast<uint8_t>(m_rest.front());
        m_rest = m_rest.sliced(1);
        return value;
    }

    // The bytes up to the next separator (which is consumed), or all that is left.
    QByteArrayView part(char separator = '\0')
    {
        const qsizetype at = m_rest.indexOf(separator);
        const QByteArrayView taken = at < 0 ? m_rest : m_rest.first(at);
        m_rest = at < 0 ? QByteArrayView() : m_rest.sliced(at + 1);
        return taken;
    }

    QByteArrayView rest() const { return m_rest; }

private:
    QByteArrayView m_rest;
};

// A file of this process holding bytes, rewritten on each call.
inline QString ScratchFile(QByteArrayView bytes)
{
    struct Scratch
    {
        QString path =
            QDir::tempPath() + QStringLiteral("/zavu-fuzz-%1").arg(QCoreApplication::applicationPid());
        ~Scratch() { QFile::remove(path); }
    };
    static const Scratch kScratch;
    const QString &path = kScratch.path;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes.data(), bytes.size()) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::abort();
    }
    return path;
}
