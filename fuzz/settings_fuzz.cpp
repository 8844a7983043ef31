// The settings file: whatever it holds, the settings stay within their bounds.

#include "fuzzinput.h"
#include "settings/settings.h"

// The whole input becomes the file that --config names.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QStringList args = {QStringLiteral("--config"),
                        ScratchFile(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)))};
    const SettingsResult result = LoadSettings(args);
    const Settings &s = result.settings;
    // LoadSettings has to take both the option and its path out of args.
    FUZZ_CHECK(args.isEmpty());
    FUZZ_CHECK(s.refreshInterval >= Milliseconds(10));
    FUZZ_CHECK(s.airQualityRetry >= Milliseconds(0));
    for (const QString &url :
         {s.urls.ipLookupBaseUrl, s.urls.forecastBaseUrl, s.urls.weatherBaseUrl, s.urls.airQualityBaseUrl})
        FUZZ_CHECK(url.isEmpty() || url.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive));
    FUZZ_CHECK(s.urls.probeUrls.size() <= 2);
    FUZZ_CHECK(s.fetch.maxBodyBytes > 0 && s.download.maxBodyBytes > 0);
    return 0;
}
