// GBK decoding and encoding of bytes and text from pages, and the code-page guess on a line.

#include "fuzzinput.h"
#include "net/fetch.h"
#include "places/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const PageEncoding encoding = GuessPageEncoding(bytes);
    FUZZ_CHECK(encoding == PageEncoding::Utf8 || encoding == PageEncoding::Gbk);

    const QString decoded = GbkToText(bytes);
    QString appended = QStringLiteral("前");
    AppendGbkToText(appended, bytes);
    FUZZ_CHECK(appended == QStringLiteral("前") + decoded);

    const QByteArray terminated = bytes.toByteArray(); // QByteArray keeps a NUL after its data
    FUZZ_CHECK(MultiByteToText(terminated.constData()) == GbkToText(QByteArrayView(terminated.constData())));

    // Text that came from GBK goes back to the same characters.
    if (!decoded.contains(QChar::ReplacementCharacter))
        FUZZ_CHECK(GbkToText(TextToGbk(decoded)) == decoded);
    TextToGbk(QString::fromUtf8(bytes));
    return 0;
}
