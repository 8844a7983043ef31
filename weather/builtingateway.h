#pragma once

#include "gateway/gateway.h"
#include "settings/settings.h"

#include <memory>

// Starts the built-in gateway on loopback when a service URL is not set, and points every unset
// service URL (and the probes, when none are set) at it; a configured URL always wins. The gateway
// requires a random secret, which only the service URLs hold (as their path). Returns the
// running gateway, to be kept for as long as the services are used, or null when every service is
// configured or it could not start (then said on standard error).
std::unique_ptr<Gateway> StartBuiltInGateway(Settings &settings, const QString &appDir);
// Whether some service of settings is unset, and so served by the built-in gateway.
bool UsesBuiltInGateway(const Settings &settings);
// Where the weather of settings comes from in the end: the configured services, and the built-in
// gateway's live sources for those it serves. Asked before the gateway is started.
QStringList WeatherSources(const Settings &settings);
