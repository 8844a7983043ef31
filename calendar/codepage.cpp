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

    // Converts inLeft bytes at in. Where the input cannot be converted, appends replacement and skips
    // badLength(in, inLeft) bytes of input.
    template <typename BadLength>
    QByteArray convert(const char *in, size_t inLeft, QByteArrayView replacement, BadLength badLength)
    {
        QByteArray out;
        if (!valid() || inLeft == 0)
            return out;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        out.resize(qsizetype(inLeft) * 2 + 16);
        qsizetype used = 0;
        while (inLeft > 0) {
            char *outPtr = out.data() + used;
            size_t outLeft = size_t(out.size() - used);
            const size_t rc = iconv(m_cd, const_cast<char **>(&in), &inLeft, &outPtr, &outLeft);
            used = outPtr - out.data();
            if (rc != size_t(-1))
                break;
            if (errno != E2BIG) { // EILSEQ, or EINVAL for a sequence cut off at the end
                if (size_t(out.size() - used) < size_t(replacement.size()))
                    out.resize(out.size() + replacement.size());
                std::memcpy(out.data() + used, replacement.data(), size_t(replacement.size()));
                used += replacement.size();
                const size_t skip = std::min(badLength(in, inLeft), inLeft);
                in += skip;
                inLeft -= skip;
            }
            if (out.size() - used < 16)
                out.resize(out.size() * 2 + 16);
        }
        out.resize(used);
        return out;
    }

private:
    iconv_t m_cd;
};

} // namespace

QByteArray TextToGbk(QStringView text)
{
    thread_local Converter converter(kGbk, kUtf16);
    return converter.convert(reinterpret_cast<const char *>(text.utf16()), size_t(text.size()) * 2, "?",
                             [](const char *in, size_t left) -> size_t {
                                 char16_t units[2] = {};
                                 std::memcpy(units, in, left >= 4 ? 4 : 2);
                                 // A surrogate pair is one character and one '?'.
                                 return QChar::isHighSurrogate(units[0]) && QChar::isLowSurrogate(units[1])
                                            ? 4
                                            : 2;
                             });
}

QString GbkToText(QByteArrayView bytes)
{
    thread_local Converter converter(kUtf16, kGbk);
    const char16_t replacement = QChar::ReplacementCharacter;
    const QByteArray utf16 =
        converter.convert(bytes.data(), size_t(bytes.size()),
                          QByteArrayView(reinterpret_cast<const char *>(&replacement), sizeof replacement),
                          [](const char *, size_t) -> size_t { return 1; });
    return QString(reinterpret_cast<const QChar *>(utf16.constData()), utf16.size() / 2);
}

QString MultiByteToText(const char *bytes)
{
    return bytes ? GbkToText(QByteArrayView(bytes, qsizetype(std::strlen(bytes)))) : QString();
}
