// Date texts: the forecast page's date (2013年5月22日) and the lunar names of any three texts.

#include "calendar/lunar.h"
#include "fuzzinput.h"
#include "net/services.h"

namespace {

// Either both lunar names are given or neither is, whatever the three texts are.
void CheckLunarNames(const QString &year, const QString &month, const QString &day)
{
    const LunarNames names = GetLunarDate(year, month, day);
    FUZZ_CHECK(names.month.isEmpty() == names.day.isEmpty());
}

} // namespace

// The input is year, month and day, each ended by a NUL, then the service's date.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const QString year = QString::fromUtf8(input.part());
    const QString month = QString::fromUtf8(input.part());
    const QString day = QString::fromUtf8(input.part());
    CheckLunarNames(year, month, day);

    const QString date = QString::fromUtf8(input.rest());
    // A date that was read must name a year, and its parts go through the lunar check as well.
    if (const auto texts = ReadServiceDate(date)) {
        FUZZ_CHECK(!texts->year.isEmpty());
        FUZZ_CHECK(texts->weekdayCn.isEmpty() == texts->weekdayEn.isEmpty());
        CheckLunarNames(texts->year, texts->month, texts->day);
    }
    return 0;
}
