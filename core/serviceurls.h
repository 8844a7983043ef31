#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>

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

    // A base URL: its member and its name, which is its key in the settings file's [services], in
    // the cycle's input and in what `zavu doctor` prints.
    struct BaseUrl
    {
        QString ServiceUrls::*member;
        const char *name;
    };
    static constexpr std::size_t kBaseUrlCount = 4;
    // The base URLs in their fixed order, for code that walks all of them (the probes are not one).
    static constexpr std::array<BaseUrl, kBaseUrlCount> kBaseUrls = {{
        {&ServiceUrls::ipLookupBaseUrl, "IpLookupBaseUrl"},
        {&ServiceUrls::forecastBaseUrl, "ForecastBaseUrl"},
        {&ServiceUrls::weatherBaseUrl, "WeatherBaseUrl"},
        {&ServiceUrls::airQualityBaseUrl, "AirQualityBaseUrl"},
    }};

    QString &baseUrl(std::size_t index) { return this->*kBaseUrls.at(index).member; }
    const QString &baseUrl(std::size_t index) const { return this->*kBaseUrls.at(index).member; }
    // Whether every base URL is set: then the built-in gateway serves none of them.
    bool allBaseUrlsSet() const
    {
        for (const BaseUrl &url : kBaseUrls) {
            if ((this->*url.member).isEmpty())
                return false;
        }
        return true;
    }

    friend bool operator==(const ServiceUrls &, const ServiceUrls &) = default;
};

// The live sources the built-in gateway turns into those services' pages.
struct UpstreamUrls
{
    QString ipLocation = QStringLiteral("http://ip-api.com");
    QString forecast = QStringLiteral("http://api.open-meteo.com");
    QString airQuality = QStringLiteral("http://air-quality-api.open-meteo.com");
};
