#pragma once

#include <QString>
#include <QStringList>

// Where the weather comes from. A weather cycle reads the services its settings name (IP location,
// the weather service's forecast, city-info and current-conditions pages, the air-quality index site),
// each through a base URL (scheme and host); an unset base URL makes its step fail at once, as when
// the network is down.
struct ServiceUrls
{
    QString ipLookupBaseUrl;
    QString forecastBaseUrl;
    QString weatherBaseUrl;
    QString airQualityBaseUrl;
    QStringList probeUrls; // two well-known sites; the network counts as up when one can be reached
};

// The live sources the built-in gateway turns into those services' pages.
struct UpstreamUrls
{
    QString ipLocation = QStringLiteral("http://ip-api.com");
    QString forecast = QStringLiteral("http://api.open-meteo.com");
    QString airQuality = QStringLiteral("http://air-quality-api.open-meteo.com");
};
