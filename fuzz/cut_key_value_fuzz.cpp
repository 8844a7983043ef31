// Reading "name":"value" pairs from weather pages.

#include "fuzzinput.h"
#include "net/services.h"

// The input is the name, a NUL, then the page.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const QString name = QString::fromUtf8(input.part());
    const QString page = QString::fromUtf8(input.rest());
    const QString value = CutKeyValue(page, name);
    FUZZ_CHECK(!value.contains(u'"'));
    // For the name temp and the value 5 the page must hold "temp":"5" exactly.
    FUZZ_CHECK(value.isEmpty() || page.contains(u'"' + name + QStringLiteral("\":\"") + value + u'"'));
    return 0;
}
