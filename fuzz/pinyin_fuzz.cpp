// Pinyin of any text: read as UTF-8 and as raw UTF-16 (unpaired surrogates included).

#include "fuzzinput.h"
#include "places/pinyin.h"

namespace {

void CheckPinyin(const QString &text)
{
    const QByteArray pinyin = HanziToPinyin(text);
    for (const char c : pinyin)
        FUZZ_CHECK(static_cast<unsigned char>(c) < 0x80);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CheckPinyin(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    CheckPinyin(QString(reinterpret_cast<const QChar *>(data), qsizetype(size / 2)));
    return 0;
}
