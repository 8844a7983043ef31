#include "codepage.h"

#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

constexpr const char *kUtf16 = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";
constexpr const char *kGbk = "GBK";

// One iconv descriptor per direction and thread: opening one costs far more than a short conversion,
// and a descriptor must not be shared between threads.
class Converter
{
public:
    Converter(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (valid())
            iconv_close(m_cd);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    // iconv_open reports failure as (iconv_t)-1.
    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); } // NOLINT(performance-no-int-to-ptr)

    // Converts inLeft bytes at in into out, which the caller makes large enough for the worst case.
    // Where the input cannot be converted, writes replacement and skips badLength(in, inLeft) bytes.
    // Returns the number of bytes written.
    template <typename BadLength>
    size_t convert(const char *in, size_t inLeft, char *out, size_t outSize, QByteArrayView replacement,
                   BadLength badLength)
    {
        if (!valid() || inLeft == 0)
            return 0;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char *outPtr = out;
        size_t outLeft = outSize;
        while (inLeft > 0) {
            if (iconv(m_cd, const_cast<char **>(&in), &inLeft, &outPtr, &outLeft) != size_t(-1))
                break;
            // EILSEQ, or EINVAL for a sequence cut off at the end; E2BIG cannot happen with room
            // for the worst case, but must not loop.
            if (errno == E2BIG || outLeft < size_t(replacement.size()))
                break;
            std::memcpy(outPtr, replacement.data(), size_t(replacement.size()));
            outPtr += replacement.size();
            outLeft -= size_t(replacement.size());
            const size_t skip = std::min(badLength(in, inLeft), inLeft);
            in += skip;
            inLeft -= skip;
        }
        return size_t(outPtr - out);
    }

private:
    iconv_t m_cd;
};

} // namespace

QByteArray TextToGbk(QStringView text)
{
    thread_local Converter converter(kGbk, kUtf16);
    // At most two bytes for each UTF-16 unit.
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    const size_t written = converter.convert(
        reinterpret_cast<const char *>(text.utf16()), size_t(text.size()) * 2, out.data(), size_t(out.size()),
        "?", [](const char *in, size_t left) -> size_t {
            char16_t units[2] = {};
            std::memcpy(units, in, left >= 4 ? 4 : 2);
            // A surrogate pair is one character and one '?'.
            return QChar::isHighSurrogate(units[0]) && QChar::isLowSurrogate(units[1]) ? 4 : 2;
        });
    out.truncate(qsizetype(written));
    return out;
}

void AppendGbkToText(QString &text, QByteArrayView bytes)
{
    thread_local Converter converter(kUtf16, kGbk);
    // At most one UTF-16 unit for each byte; grow geometrically, as appending does.
    const qsizetype oldSize = text.size();
    if (text.capacity() < oldSize + bytes.size())
        text.reserve(std::max(oldSize + bytes.size(), text.capacity() * 2));
    text.resize(oldSize + bytes.size());
    const char16_t replacement = QChar::ReplacementCharacter;
    const size_t written =
        converter.convert(bytes.data(), size_t(bytes.size()), reinterpret_cast<char *>(text.data() + oldSize),
                          size_t(bytes.size()) * 2,
                          QByteArrayView(reinterpret_cast<const char *>(&replacement), sizeof replacement),
                          [](const char *, size_t) -> size_t { return 1; });
    text.truncate(oldSize + qsizetype(written / 2));
}

QString GbkToText(QByteArrayView bytes)
{
    QString text;
    AppendGbkToText(text, bytes);
    return text;
}

QString MultiByteToText(const char *bytes)
{
    return bytes ? GbkToText(QByteArrayView(bytes, qsizetype(std::strlen(bytes)))) : QString();
}
