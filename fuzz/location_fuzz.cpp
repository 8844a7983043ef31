// The location service's answer, in either code page.

#include "fuzzinput.h"
#include "net/services.h"
#include "places/codepage.h"

// The first byte's lowest bit picks the code page: odd is UTF-8, even is GBK.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const bool utf8 = input.byte() & 1;
    const QString answer = utf8 ? QString::fromUtf8(input.rest()) : GbkToText(input.rest());
    if (const auto location = ReadLocationAnswer(answer)) {
        // A tab or quote left in a name would mean the answer was cut in the wrong place.
        FUZZ_CHECK(!location->province.contains(u'\t') && !location->province.contains(u'"'));
        FUZZ_CHECK(!location->city.contains(u'\t') && !location->city.contains(u'"'));
    }
    return 0;
}
