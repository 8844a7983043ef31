/*
 * Fills the service URLs left empty with the address of a gateway started inside this process. The
 * caller must keep the returned object, since destroying it ends what those URLs point to.
 */
#include "builtingateway.h"

#include "calendar/citydirectory.h"

#include <algorithm>
#include <cstdio>

std::unique_ptr<Gateway> StartBuiltInGateway(Settings &settings, const QString &appDir)
{
    ServiceUrls &urls = settings.urls;
    QString *const bases[] = {&urls.ipLookupBaseUrl, &urls.forecastBaseUrl, &urls.weatherBaseUrl,
                              &urls.airQualityBaseUrl};
    if (std::none_of(std::begin(bases), std::end(bases), [](const QString *url) { return url->isEmpty(); }))
        return nullptr;
    auto gateway = std::make_unique<Gateway>(settings.upstream, CityDirectoryFile(appDir));
    QString error;
    const QString base = gateway->start(QHostAddress::LocalHost, 0, &error);
    // On failure the URLs stay as they were, and the caller gets the same null as when no gateway
    // was needed.
    if (base.isEmpty()) {
        std::fprintf(stderr, "zavu: the built-in gateway did not start: %s\n", qPrintable(error));
        return nullptr;
    }
    for (QString *url : bases) {
        if (url->isEmpty())
            *url = base;
    }
    // Probe URLs from the settings are kept.
    if (urls.probeUrls.isEmpty())
        urls.probeUrls = {base, base};
    return gateway;
}
