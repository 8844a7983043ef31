#include "builtingateway.h"

#include "places/citydirectory.h"

#include <QRandomGenerator>
#include <QUrl>

#include <array>
#include <cstdio>

namespace {

// 128 random bits as 32 hex digits, from the system's source.
QByteArray RandomSecret()
{
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    return QByteArray(reinterpret_cast<const char *>(words.data()), qsizetype(sizeof words)).toHex();
}

// Points every unset service URL of settings (and the probes, when none are set) at the gateway at base.
void PointUnsetServicesAt(Settings &settings, const QString &base)
{
    ServiceUrls &urls = settings.urls;
    for (std::size_t i = 0; i < ServiceUrls::kBaseUrlCount; ++i) {
        if (urls.baseUrl(i).isEmpty())
            urls.baseUrl(i) = base;
    }
    // A probe only connects: it needs no secret.
    const QString origin = QUrl(base).adjusted(QUrl::RemovePath).toString();
    if (urls.probeUrls.isEmpty())
        urls.probeUrls = {origin, origin};
}

} // namespace

bool UsesBuiltInGateway(const Settings &settings)
{
    return !settings.urls.allBaseUrlsSet();
}

QStringList WeatherSources(const Settings &settings)
{
    QStringList sources;
    for (std::size_t i = 0; i < ServiceUrls::kBaseUrlCount; ++i) {
        const QString &url = settings.urls.baseUrl(i);
        if (!url.isEmpty() && !sources.contains(url))
            sources << url;
    }
    if (UsesBuiltInGateway(settings)) {
        const UpstreamUrls &live = settings.upstream;
        for (const QString &url : {live.ipLocation, live.forecast, live.airQuality}) {
            if (!sources.contains(url))
                sources << url;
        }
    }
    return sources;
}

std::unique_ptr<Gateway> StartBuiltInGateway(Settings &settings, const QString &appDir)
{
    if (!UsesBuiltInGateway(settings))
        return nullptr;
    auto gateway = std::make_unique<Gateway>(settings.upstream, CityDirectoryFile(appDir));
    // Only this process knows it: no other user, and no web page through DNS rebinding, reads the
    // place and the weather or has the gateway call upstream.
    gateway->requireSecret(RandomSecret());
    QString error;
    const QString base = gateway->start(QStringLiteral("127.0.0.1"), 0, &error);
    if (base.isEmpty()) {
        std::fprintf(stderr, "zavu: the built-in gateway did not start: %s\n", qPrintable(error));
        return nullptr;
    }
    PointUnsetServicesAt(settings, base);
    return gateway;
}
