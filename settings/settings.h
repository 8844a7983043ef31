#pragma once

#include "core/serviceurls.h"
#include "core/transferoptions.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <optional>

// What the user can set. The program reads the file $XDG_CONFIG_HOME/zavu/zavu.conf (or the one
// --config names) and then the command-line options, which win. Every key has an option of the same
// name in kebab case (IpLookupBaseUrl: --ip-lookup-base-url). The settings dialog and the end of a
// drag write the keys they change into that file (settingsfile.h), and nothing else.
struct Settings
{
    ServiceUrls urls;                      // [services]; unset: that service is not asked
    QString calendarPageUrl;               // [widget] the page the logo opens
    Milliseconds refreshInterval{600'000}; // [widget] a cycle starts no sooner after the previous one
    Milliseconds airQualityRetry{5'000};   // [widget] between attempts at the air-quality page
    QString province;                      // [widget] with City: the place, instead of IP location
    QString city;
    bool southernCustoms = false;                   // [widget] the south's festival days (小年 on 廿四)
    Qt::DayOfWeek weekStartsOn = Qt::Monday;        // [calendar] the month view's first column: 1 or 7
    bool weekNumbers = false;                       // [calendar] the month view's ISO week numbers
    std::optional<QPoint> position;                 // [window] where the widget was dragged: "X,Y"
    bool lockPosition = false;                      // [window] no dragging
    bool stayBelow = false;                         // [window] on the desktop layer, below other windows
    bool allWorkspaces = false;                     // [window] shown on every workspace
    int opacity = 100;                              // [window] per cent, 40 to 100
    UpstreamUrls upstream;                          // [gateway] the live sources of the built-in gateway
    HttpOptions fetch = kBuiltInFetchOptions;       // [network] time-outs and size limit of pages
    HttpOptions download = kBuiltInDownloadOptions; // [network] ... of icon downloads

    // The place is the one named by hand (both Province and City), not the IP address's.
    bool placeSetByHand() const { return !province.isEmpty() && !city.isEmpty(); }
};

// The keys of the settings file, by name in the code. The text of each (its section and name in the
// file, and its option), its reader and its writer live together, in settings.cpp.
enum class SettingKey {
    // [services]: the base URLs in the order of ServiceUrls::kBaseUrls, which names them; then the probes
    IpLookupBaseUrl,
    ForecastBaseUrl,
    WeatherBaseUrl,
    AirQualityBaseUrl,
    ProbeUrls,
    // [widget]
    CalendarPageUrl,
    RefreshIntervalSeconds,
    AirQualityRetrySeconds,
    Province,
    City,
    SouthernCustoms,
    // [calendar]
    WeekStartsOn,
    WeekNumbers,
    // [window]
    Position,
    LockPosition,
    StayBelow,
    AllWorkspaces,
    Opacity,
    // [gateway]
    IpLocationApiUrl,
    ForecastApiUrl,
    AirQualityApiUrl,
    // [network]
    FetchConnectTimeoutMs,
    FetchSendTimeoutMs,
    FetchReceiveTimeoutMs,
    FetchDataReceiveTimeoutMs,
    DownloadConnectTimeoutMs,
    DownloadSendTimeoutMs,
    DownloadReceiveTimeoutMs,
    DownloadDataReceiveTimeoutMs,
    MaxBodyBytes, // both limits, of pages and of downloads
};

// Every key, in the order above.
QList<SettingKey> AllSettingKeys();
// The section and the name of key in the settings file ("window", "Position").
QString SettingSection(SettingKey key);
QString SettingName(SettingKey key);

// The value of key in settings as the settings file writes it: ApplySetting reads it back to the same
// value. An unset Position is empty, and MaxBodyBytes is the limit of pages.
QString SettingText(const Settings &settings, SettingKey key);

// A value as the settings file writes it, and reads it back.
QString BoolText(bool value);
QString PositionText(QPoint position);

// Bounds of what the settings dialog offers.
inline constexpr int kLeastOpacity = 40;

struct SettingsResult
{
    Settings settings;
    QString file;         // the settings file read (or that would be), where changes are written
    QStringList problems; // one line each: where, which key, what is wrong; the default was used
};

// Reads the settings file and takes the settings options out of args (the rest stays for the
// command). A malformed file or value is reported in problems and its default used.
SettingsResult LoadSettings(QStringList &args);

// Sets key of settings from value as the file's reader does; why not (settings unchanged), or empty.
QString ApplySetting(Settings &settings, SettingKey key, const QString &value);
// The same for a key named as in the file; an unknown one is refused.
QString ApplySetting(Settings &settings, const QString &section, const QString &key, const QString &value);
// Why value is not one key may take; empty when it is (the check the file's reader makes).
QString CheckSetting(const QString &section, const QString &key, const QString &value);

// The settings file read when --config is not given.
QString DefaultSettingsFile();

// Whether arg is --config or the option of a settings key.
bool IsSettingsOption(const QString &arg);

// The position of the first argument that is neither a settings option nor its value; -1 if none.
qsizetype CommandIndex(const QStringList &args);

// args without the settings options and their values.
QStringList WithoutSettingsOptions(const QStringList &args);
// The settings options of args with their values, in order: what WithoutSettingsOptions leaves out.
QStringList OnlySettingsOptions(const QStringList &args);

// Every key as "[section] Key (--option)", for the help text.
QStringList SettingsKeys();
