// The location service's answer, in either code page.

#include "calendar/codepage.h"
#include "fuzzinput.h"
#include "net/services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const bool utf8 = input.byte() & 1;
    const QString answer = utf8 ? QString::fromUtf8(input.rest()) : GbkToText(input.rest());
    QString province = QStringLiteral("unset");
    QString city = QStringLiteral("unset");
    if (ReadLocationAnswer(answer, province, city)) {
        FUZZ_CHECK(!province.contains(u'\t') && !province.contains(u'"'));
        FUZZ_CHECK(!city.contains(u'\t') && !city.contains(u'"'));
    } else {
        FUZZ_CHECK(province == u"unset" && city == u"unset");
    }
    return 0;
}
