#include "settings.h"

#include "core/appdir.h"
#include "core/iniline.h"
#include "core/printable.h"
#include "core/smallfile.h"

#include <QDir>
#include <QUrl>

#include <cstdlib>
#include <functional>
#include <utility>

namespace {

// How a value is checked and stored.
using Apply = std::function<QString(Settings &, const QString &value)>; // empty: accepted, else why not

struct Key
{
    const char *section;
    const char *name;
    Apply apply;
};

QString CheckUrl(const QString &value, bool httpsToo)
{
    const QUrl url(value, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool schemeOk = scheme == u"http" || (httpsToo && scheme == u"https");
    if (!url.isValid() || !schemeOk || url.host().isEmpty())
        return httpsToo ? QStringLiteral("not an http or https URL") : QStringLiteral("not an http:// URL");
    return {};
}

Apply BaseUrl(QString ServiceUrls::*member)
{
    return [member](Settings &s, const QString &value) {
        if (value.isEmpty()) {
            s.urls.*member = QString();
            return QString();
        }
        QString problem = CheckUrl(value, false);
        if (problem.isEmpty()) {
            QString base = value;
            while (base.endsWith(u'/'))
                base.chop(1); // the paths that follow start with a slash
            s.urls.*member = base;
        }
        return problem;
    };
}

Apply PositiveNumber(const std::function<void(Settings &, qint64)> &store, qint64 maximum)
{
    return [store, maximum](Settings &s, const QString &value) {
        bool ok = false;
        const qint64 number = value.toLongLong(&ok);
        if (!ok || number < 1 || number > maximum)
            return QStringLiteral("not a whole number from 1 to %1").arg(maximum);
        store(s, number);
        return QString();
    };
}

Apply Timeout(HttpOptions Settings::*options, Milliseconds HttpTimeouts::*timeout)
{
    return PositiveNumber([=](Settings &s, qint64 ms) { (s.*options).timeouts.*timeout = Milliseconds(ms); },
                          24LL * 3600 * 1000);
}

// An upstream of the built-in gateway: http or https, kept without a trailing slash.
Apply UpstreamUrl(QString UpstreamUrls::*member)
{
    return [member](Settings &s, const QString &value) {
        QString problem = CheckUrl(value, true);
        if (problem.isEmpty()) {
            QString base = value;
            while (base.endsWith(u'/'))
                base.chop(1);
            s.upstream.*member = base;
        }
        return problem;
    };
}

// A number of seconds, with decimals if wanted ("0.5"), stored in milliseconds.
Apply Seconds(Milliseconds Settings::*member, double minimum, double maximum)
{
    return [=](Settings &s, const QString &value) {
        bool ok = false;
        const double seconds = value.toDouble(&ok);
        if (!ok || !(seconds >= minimum && seconds <= maximum)) // NaN fails too
            return QStringLiteral("not a number of seconds from %1 to %2").arg(minimum).arg(maximum);
        s.*member = Milliseconds(qRound64(seconds * 1000));
        return QString();
    };
}

Apply Bool(bool Settings::*member)
{
    return [member](Settings &s, const QString &value) {
        const QString word = value.toLower();
        if (word == u"true" || word == u"yes" || word == u"1")
            s.*member = true;
        else if (word == u"false" || word == u"no" || word == u"0")
            s.*member = false;
        else
            return QStringLiteral("neither true nor false");
        return QString();
    };
}

const QList<Key> &Keys()
{
    static const QList<Key> keys = {
        {"services", "IpLookupBaseUrl", BaseUrl(&ServiceUrls::ipLookupBaseUrl)},
        {"services", "ForecastBaseUrl", BaseUrl(&ServiceUrls::forecastBaseUrl)},
        {"services", "WeatherBaseUrl", BaseUrl(&ServiceUrls::weatherBaseUrl)},
        {"services", "AirQualityBaseUrl", BaseUrl(&ServiceUrls::airQualityBaseUrl)},
        {"services", "ProbeUrls",
         [](Settings &s, const QString &value) {
             QStringList urls;
             for (const QString &part : value.split(u',', Qt::SkipEmptyParts)) {
                 const QString url = part.trimmed();
                 if (!CheckUrl(url, true).isEmpty())
                     return QStringLiteral("'%1' is not an http or https URL").arg(Printable(url));
                 urls << url;
             }
             if (urls.size() > 2)
                 return QStringLiteral("names more than two sites");
             s.urls.probeUrls = urls;
             return QString();
         }},
        {"widget", "CalendarPageUrl",
         [](Settings &s, const QString &value) {
             QString problem = value.isEmpty() ? QString() : CheckUrl(value, true);
             if (problem.isEmpty())
                 s.calendarPageUrl = value;
             return problem;
         }},
        {"widget", "RefreshIntervalSeconds", Seconds(&Settings::refreshInterval, 0.01, 7 * 24 * 3600)},
        {"widget", "AirQualityRetrySeconds", Seconds(&Settings::airQualityRetry, 0, 3600)},
        {"widget", "Province",
         [](Settings &s, const QString &value) { return s.province = value, QString(); }},
        {"widget", "City", [](Settings &s, const QString &value) { return s.city = value, QString(); }},
        {"widget", "SouthernCustoms", Bool(&Settings::southernCustoms)},
        {"calendar", "WeekStartsOn",
         [](Settings &s, const QString &value) {
             if (value == u"1")
                 s.weekStartsOn = Qt::Monday;
             else if (value == u"7")
                 s.weekStartsOn = Qt::Sunday;
             else
                 return QStringLiteral("neither 1 (Monday) nor 7 (Sunday)");
             return QString();
         }},
        {"calendar", "WeekNumbers", Bool(&Settings::weekNumbers)},
        {"window", "Position",
         [](Settings &s, const QString &value) {
             const QStringList parts = value.split(u',');
             bool xOk = false;
             bool yOk = false;
             const int x = parts.value(0).trimmed().toInt(&xOk);
             const int y = parts.value(1).trimmed().toInt(&yOk);
             constexpr int kFarthest = 1 << 20; // beyond any desktop
             if (parts.size() != 2 || !xOk || !yOk || std::abs(x) > kFarthest || std::abs(y) > kFarthest)
                 return QStringLiteral("not X,Y in pixels");
             s.position = QPoint(x, y);
             return QString();
         }},
        {"window", "LockPosition", Bool(&Settings::lockPosition)},
        {"window", "StayBelow", Bool(&Settings::stayBelow)},
        {"window", "AllWorkspaces", Bool(&Settings::allWorkspaces)},
        {"window", "Opacity",
         [](Settings &s, const QString &value) {
             bool ok = false;
             const int percent = value.toInt(&ok);
             if (!ok || percent < kLeastOpacity || percent > 100)
                 return QStringLiteral("not a whole number from %1 to 100").arg(kLeastOpacity);
             s.opacity = percent;
             return QString();
         }},
        {"gateway", "IpLocationApiUrl", UpstreamUrl(&UpstreamUrls::ipLocation)},
        {"gateway", "ForecastApiUrl", UpstreamUrl(&UpstreamUrls::forecast)},
        {"gateway", "AirQualityApiUrl", UpstreamUrl(&UpstreamUrls::airQuality)},
        {"network", "FetchConnectTimeoutMs", Timeout(&Settings::fetch, &HttpTimeouts::connect)},
        {"network", "FetchSendTimeoutMs", Timeout(&Settings::fetch, &HttpTimeouts::send)},
        {"network", "FetchReceiveTimeoutMs", Timeout(&Settings::fetch, &HttpTimeouts::receive)},
        {"network", "FetchDataReceiveTimeoutMs", Timeout(&Settings::fetch, &HttpTimeouts::dataReceive)},
        {"network", "DownloadConnectTimeoutMs", Timeout(&Settings::download, &HttpTimeouts::connect)},
        {"network", "DownloadSendTimeoutMs", Timeout(&Settings::download, &HttpTimeouts::send)},
        {"network", "DownloadReceiveTimeoutMs", Timeout(&Settings::download, &HttpTimeouts::receive)},
        {"network", "DownloadDataReceiveTimeoutMs", Timeout(&Settings::download, &HttpTimeouts::dataReceive)},
        {"network", "MaxBodyBytes",
         PositiveNumber(
             [](Settings &s, qint64 n) {
                 s.fetch.maxBodyBytes = n;
                 s.download.maxBodyBytes = n;
             },
             qint64(1) << 40)},
    };
    return keys;
}

// IpLookupBaseUrl: --ip-lookup-base-url
QString OptionName(const char *key)
{
    QString option = QStringLiteral("--");
    for (const char *c = key; *c; ++c) {
        if (*c >= 'A' && *c <= 'Z' && c != key)
            option += u'-';
        option += QChar::fromLatin1(char(std::tolower(static_cast<unsigned char>(*c))));
    }
    return option;
}

const Key *FindKey(const QString &section, const QString &name)
{
    for (const Key &key : Keys()) {
        if (section == QLatin1StringView(key.section) && name == QLatin1StringView(key.name))
            return &key;
    }
    return nullptr;
}

void ReadFile(const QString &path, bool mustExist, SettingsResult &result)
{
    if (path.isEmpty())
        return; // no home: there is no settings file to read
    // A settings file is a few lines; a larger one is not one.
    const SmallFile file = ReadSmallFile(path);
    if (file.status == SmallFile::Status::Missing) {
        if (mustExist)
            result.problems << QStringLiteral("%1: cannot read: no such file").arg(path);
        return;
    }
    if (file.status == SmallFile::Status::Unreadable) {
        result.problems << file.problem;
        return;
    }
    QStringList problems;
    QString section;
    int lineNumber = 0;
    for (const QByteArray &text : file.bytes.split('\n')) {
        ++lineNumber;
        const QString where = QStringLiteral("%1:%2").arg(path).arg(lineNumber);
        const IniLine line = ReadIniLine(QString::fromUtf8(text));
        if (line.kind == IniLine::Kind::Blank || line.kind == IniLine::Kind::Comment)
            continue;
        if (!IsUtf8(text)) {
            // A file saved as GBK: its Chinese would be read as garbage, and written back so. The
            // keys under a section line not read belong to no known section.
            problems << QStringLiteral("%1: not UTF-8 text (is the file saved as GBK?); ignored: %2")
                            .arg(where, Printable(QString::fromUtf8(text).trimmed()));
            if (line.kind == IniLine::Kind::Section)
                section = line.name;
            continue;
        }
        if (line.kind == IniLine::Kind::Section) {
            section = line.name;
            continue;
        }
        if (line.kind == IniLine::Kind::Malformed) {
            problems << QStringLiteral("%1: not a KEY = VALUE line: %2")
                            .arg(where, Printable(QString::fromUtf8(text).trimmed()));
            continue;
        }
        const QString &name = line.name;
        const QString &value = line.value;
        const Key *key = FindKey(section, name);
        if (!key) {
            problems << QStringLiteral("%1: unknown key %2 in [%3]")
                            .arg(where, Printable(name), Printable(section));
            continue;
        }
        const QString problem = key->apply(result.settings, value);
        if (!problem.isEmpty())
            problems << QStringLiteral("%1: %2: %3; the default is used").arg(where, name, problem);
    }
    // A file of random bytes gives a few lines, not one for each of its lines.
    result.problems << FirstProblems(problems, 20);
}

} // namespace

QString ApplySetting(Settings &settings, const QString &section, const QString &key, const QString &value)
{
    const Key *found = FindKey(section, key);
    if (!found)
        return QStringLiteral("unknown key %1 in [%2]").arg(key, section);
    return found->apply(settings, value);
}

QString CheckSetting(const QString &section, const QString &key, const QString &value)
{
    Settings scratch;
    return ApplySetting(scratch, section, key, value);
}

QString BoolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString PositionText(QPoint position)
{
    return QStringLiteral("%1,%2").arg(position.x()).arg(position.y());
}

QString DefaultSettingsFile()
{
    const QString config = XdgConfigHome();
    return config.isEmpty() ? QString() : config + QStringLiteral("/zavu/zavu.conf");
}

bool IsSettingsOption(const QString &arg)
{
    if (arg == u"--config")
        return true;
    for (const Key &key : Keys()) {
        if (arg == OptionName(key.name))
            return true;
    }
    return false;
}

qsizetype CommandIndex(const QStringList &args)
{
    for (qsizetype i = 0; i < args.size(); i += 2) { // an option, then its value
        if (!IsSettingsOption(args[i]))
            return i;
    }
    return -1;
}

namespace {

// args split into the settings options with their values, and the rest.
std::pair<QStringList, QStringList> SplitSettingsOptions(const QStringList &args)
{
    QStringList options;
    QStringList rest;
    for (qsizetype i = 0; i < args.size();) {
        if (IsSettingsOption(args[i])) {
            options << args.mid(i, 2); // with its value
            i += 2;
        } else {
            rest << args[i];
            ++i;
        }
    }
    return {options, rest};
}

} // namespace

QStringList WithoutSettingsOptions(const QStringList &args)
{
    return SplitSettingsOptions(args).second;
}

QStringList OnlySettingsOptions(const QStringList &args)
{
    return SplitSettingsOptions(args).first;
}

QStringList SettingsKeys()
{
    QStringList lines;
    for (const Key &key : Keys())
        lines << QStringLiteral("[%1] %2 (%3)")
                     .arg(QLatin1StringView(key.section), QLatin1StringView(key.name), OptionName(key.name));
    return lines;
}

SettingsResult LoadSettings(QStringList &args)
{
    SettingsResult result;
    QString file = DefaultSettingsFile();
    bool named = false;
    const qsizetype config = args.indexOf(QStringLiteral("--config"));
    if (config >= 0) {
        if (config + 1 >= args.size()) {
            result.problems << QStringLiteral("--config needs a FILE");
            args.remove(config);
        } else {
            file = args[config + 1];
            named = true;
            args.remove(config, 2);
        }
    }
    ReadFile(file, named, result);
    result.file = file;

    for (const Key &key : Keys()) {
        const QString option = OptionName(key.name);
        for (qsizetype at = args.indexOf(option); at >= 0; at = args.indexOf(option)) {
            if (at + 1 >= args.size()) {
                result.problems << QStringLiteral("%1 needs a value").arg(option);
                args.remove(at);
                continue;
            }
            const QString problem = key.apply(result.settings, args[at + 1]);
            if (!problem.isEmpty())
                result.problems
                    << QStringLiteral("%1 %2: %3; ignored").arg(option, Printable(args[at + 1]), problem);
            args.remove(at, 2);
        }
    }
    return result;
}
