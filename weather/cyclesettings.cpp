/*
 * Writes the settings of a weather cycle as a flat JSON object and reads them back, driven by two
 * tables. Each entry ties a key to its place in Settings, so writing, reading and comparing go
 * through the same list of fields. The probe addresses are a list of texts and are handled apart
 * from the tables. Reading is strict: it begins with default settings, overwrites the listed
 * fields and stops at the first one that is missing or wrong.
 */
#include "cyclesettings.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <array>
#include <cmath>
#include <functional>

namespace {

// The text fields, by the settings file's key names.
struct TextField
{
    const char *name;
    // Gives a reference into the Settings passed in, used for reading as well as writing; that is
    // why it takes no const object.
    std::function<QString &(Settings &)> field;
};

const QList<TextField> &TextFields()
{
    // Filled on the first call and kept; the lambda captures the member pointer by value, so it
    // needs nothing of the loop.
    static const QList<TextField> fields = [] {
        QList<TextField> list;
        for (const ServiceUrls::BaseUrl &url : ServiceUrls::kBaseUrls)
            list.append(
                {url.name, [member = url.member](Settings &s) -> QString & { return s.urls.*member; }});
        list.append({
            {"Province", [](Settings &s) -> QString & { return s.province; }},
            {"City", [](Settings &s) -> QString & { return s.city; }},
            {"IpLocationApiUrl", [](Settings &s) -> QString & { return s.upstream.ipLocation; }},
            {"ForecastApiUrl", [](Settings &s) -> QString & { return s.upstream.forecast; }},
            {"AirQualityApiUrl", [](Settings &s) -> QString & { return s.upstream.airQuality; }},
        });
        return list;
    }();
    return fields;
}

// The numbers, in milliseconds or bytes, with the bounds the settings file's reader sets.
struct NumberField
{
    const char *name;
    qint64 least;
    qint64 most;
    std::function<qint64(const Settings &)> get;
    std::function<void(Settings &, qint64)> set;
};

constexpr qint64 kDay = 24LL * 3600 * 1000;
// 1,099,511,627,776 bytes, well below 2^53, up to which a double holds every whole number.
constexpr qint64 kMostBytes = qint64(1) << 40;

NumberField Timeout(const char *name, HttpOptions Settings::*options, Milliseconds HttpTimeouts::*timeout)
{
    // Two member pointers lead to the value: options picks the HttpOptions in Settings, timeout
    // the limit in it. The lambdas capture both by copy, since they outlive this call.
    return {name, 1, kDay,
            [=](const Settings &s) { return qint64(((s.*options).timeouts.*timeout).count()); },
            [=](Settings &s, qint64 ms) { (s.*options).timeouts.*timeout = Milliseconds(ms); }};
}

NumberField MaxBody(const char *name, HttpOptions Settings::*options)
{
    return {name, 1, kMostBytes, [=](const Settings &s) { return (s.*options).maxBodyBytes; },
            [=](Settings &s, qint64 bytes) { (s.*options).maxBodyBytes = bytes; }};
}

const std::array<NumberField, 11> &NumberFields()
{
    // The retry wait may be 0 and goes up to 3,600,000 ms, while the other entries start at 1.
    static const std::array<NumberField, 11> fields = {{
        {"AirQualityRetryMs", 0, 3600LL * 1000,
         [](const Settings &s) { return qint64(s.airQualityRetry.count()); },
         [](Settings &s, qint64 ms) { s.airQualityRetry = Milliseconds(ms); }},
        Timeout("FetchConnectTimeoutMs", &Settings::fetch, &HttpTimeouts::connect),
        Timeout("FetchSendTimeoutMs", &Settings::fetch, &HttpTimeouts::send),
        Timeout("FetchReceiveTimeoutMs", &Settings::fetch, &HttpTimeouts::receive),
        Timeout("FetchDataReceiveTimeoutMs", &Settings::fetch, &HttpTimeouts::dataReceive),
        MaxBody("FetchMaxBodyBytes", &Settings::fetch),
        Timeout("DownloadConnectTimeoutMs", &Settings::download, &HttpTimeouts::connect),
        Timeout("DownloadSendTimeoutMs", &Settings::download, &HttpTimeouts::send),
        Timeout("DownloadReceiveTimeoutMs", &Settings::download, &HttpTimeouts::receive),
        Timeout("DownloadDataReceiveTimeoutMs", &Settings::download, &HttpTimeouts::dataReceive),
        MaxBody("DownloadMaxBodyBytes", &Settings::download),
    }};
    return fields;
}

const QString kProbeUrls = QStringLiteral("ProbeUrls");

} // namespace

QJsonObject CycleSettingsJson(const Settings &settings)
{
    Settings copy = settings; // the fields are reached through references
    QJsonObject json;
    for (const TextField &text : TextFields())
        json.insert(QLatin1StringView(text.name), text.field(copy));
    for (const NumberField &number : NumberFields())
        json.insert(QLatin1StringView(number.name), double(number.get(settings)));
    json.insert(kProbeUrls, QJsonArray::fromStringList(settings.urls.probeUrls));
    return json;
}

CycleSettingsRead ReadCycleSettings(const QJsonObject &json)
{
    const auto wrong = [](const char *name, const char *what) {
        return CycleSettingsRead{
            std::nullopt, QStringLiteral("%1 is %2").arg(QLatin1StringView(name), QLatin1StringView(what))};
    };
    Settings settings;
    for (const TextField &text : TextFields()) {
        const QJsonValue value = json.value(QLatin1StringView(text.name));
        if (!value.isString())
            return wrong(text.name, "not a text");
        text.field(settings) = value.toString();
    }
    for (const NumberField &number : NumberFields()) {
        const QJsonValue value = json.value(QLatin1StringView(number.name));
        // A value that is no number becomes NaN, for which both comparisons are false, so the
        // negated range test refuses it too. The floor test then refuses fractions such as 1.5.
        const double read = value.toDouble(std::nan(""));
        // Every whole number up to 2^40 is exact in a double.
        if (!value.isDouble() || !(read >= double(number.least) && read <= double(number.most)) ||
            read != std::floor(read))
            return wrong(number.name, "not a whole number within its bounds");
        number.set(settings, qint64(read));
    }
    // A missing list is undefined and refused, while an empty one is accepted.
    const QJsonValue probes = json.value(kProbeUrls);
    if (!probes.isArray() || probes.toArray().size() > 2)
        return wrong("ProbeUrls", "not a list of at most two texts");
    for (const QJsonValue probe : probes.toArray()) {
        if (!probe.isString())
            return wrong("ProbeUrls", "not a list of at most two texts");
        settings.urls.probeUrls << probe.toString();
    }
    // Every expected key has been found by now, so an equal count rules out unknown ones; the 1 is
    // ProbeUrls. This needs names that do not repeat across the tables.
    if (std::size_t(json.size()) != TextFields().size() + NumberFields().size() + 1)
        return {std::nullopt, QStringLiteral("it has fields a cycle does not take")};
    return {settings, {}};
}

CycleSettingsRead ReadCycleSettings(QByteArrayView text)
{
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toByteArray(), &parse);
    if (parse.error != QJsonParseError::NoError)
        return {std::nullopt,
                QStringLiteral("not JSON (%1 at byte %2)").arg(parse.errorString()).arg(parse.offset)};
    if (!document.isObject())
        return {std::nullopt, QStringLiteral("not a JSON object")};
    return ReadCycleSettings(document.object());
}

bool CycleSettingsDiffer(const Settings &a, const Settings &b)
{
    // Compares what a cycle would be given, so a setting outside the tables and the probe list
    // makes no difference. A new setting a cycle depends on has to be entered above, or its change
    // goes unnoticed here.
    return CycleSettingsJson(a) != CycleSettingsJson(b);
}
