// The air-quality page, read from its marker sentence on.

#include "fuzzinput.h"
#include "net/fetch.h"
#include "net/services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // As the fetch hands it over: decoded from the marker on.
    PageText reader(QStringLiteral("Beijing Real-time Air Quality Index (AQI)."));
    reader.feed(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QString page = reader.finish();
    QString level;
    if (ReadAirQualityPage(page, level))
        FUZZ_CHECK(level == u"优" || level == u"良" || level == u"中" || level == u"差");
    else
        FUZZ_CHECK(level.isEmpty());
    return 0;
}
