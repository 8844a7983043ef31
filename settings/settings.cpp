/*
 * Reads, checks and writes back settings through one table, in which each key pairs its section
 * and name with a function that stores a text and one that returns it. The settings file, the
 * command line and the single-value calls go through the same table, so a value is judged alike
 * wherever it comes from. LoadSettings applies the file first and the options after it, so an
 * option wins. Problems are gathered as texts and loading goes on past them.
 */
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

// How a value is checked and stored, and written back.
using Apply = std::function<QString(Settings &, const QString &value)>; // empty: accepted, else why not
using Text = std::function<QString(const Settings &)>;                  // what Apply reads back

// apply checks the whole value before it stores anything, so a refused value leaves the Settings
// as they were. New rules must keep to this, because the callers go on using the same object after
// a problem.
struct Rule
{
    Apply apply;
    Text text;
};

// section and name are kept as bare pointers, so the texts must live as long as the table, as
// string literals do.
struct Key
{
    SettingKey key;
    const char *section;
    const char *name;
    Rule rule;
};

// Returns an empty text for a usable URL, else the reason. A host is required, so a bare path or
// an empty value fails.
QString CheckUrl(const QString &value, bool httpsToo)
{
    // Strict mode makes a malformed URL invalid, where the default mode would try to correct it.
    const QUrl url(value, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool schemeOk = scheme == u"http" || (httpsToo && scheme == u"https");
    if (!url.isValid() || !schemeOk || url.host().isEmpty())
        return httpsToo ? QStringLiteral("not an http or https URL") : QStringLiteral("not an http:// URL");
    return {};
}

// A text stored as it is read.
Rule Verbatim(QString Settings::*member)
{
    // The comma operator stores the value and then yields the empty text that means accepted; no
    // value is refused, not even an empty one.
    return {[member](Settings &s, const QString &value) { return s.*member = value, QString(); },
            [member](const Settings &s) { return s.*member; }};
}

// A service address, plain http only. An empty value is accepted and clears the address, which
// UpstreamUrl does not allow.
Rule BaseUrl(QString ServiceUrls::*member)
{
    return {[member](Settings &s, const QString &value) {
                if (value.isEmpty()) {
                    s.urls.*member = QString();
                    return QString();
                }
                QString problem = CheckUrl(value, false);
                if (problem.isEmpty()) {
                    QString base = value;
                    // A path ending in /api// is stored as /api, so joining it to a path that
                    // starts with a slash gives no double slash.
                    while (base.endsWith(u'/'))
                        base.chop(1); // the paths that follow start with a slash
                    s.urls.*member = base;
                }
                return problem;
            },
            [member](const Settings &s) { return s.urls.*member; }};
}

// The caller says where the number lives through store and load, so one check serves both the
// timeouts and the body limit. The range includes 1 and maximum.
Rule PositiveNumber(const std::function<void(Settings &, qint64)> &store,
                    const std::function<qint64(const Settings &)> &load, qint64 maximum)
{
    return {[store, maximum](Settings &s, const QString &value) {
                bool ok = false;
                const qint64 number = value.toLongLong(&ok);
                // Text that does not fit a qint64 clears ok, so an overflowing number is refused
                // rather than cut down.
                if (!ok || number < 1 || number > maximum)
                    return QStringLiteral("not a whole number from 1 to %1").arg(maximum);
                store(s, number);
                return QString();
            },
            [load](const Settings &s) { return QString::number(load(s)); }};
}

// Two member pointers choose the field: options picks fetch or download, timeout picks the limit
// within it. The largest value is 86400000 ms, one day.
Rule Timeout(HttpOptions Settings::*options, Milliseconds HttpTimeouts::*timeout)
{
    // The pointers are captured by value because the lambdas outlive this call inside the table.
    return PositiveNumber([=](Settings &s, qint64 ms) { (s.*options).timeouts.*timeout = Milliseconds(ms); },
                          [=](const Settings &s) { return qint64(((s.*options).timeouts.*timeout).count()); },
                          24LL * 3600 * 1000);
}

// An upstream of the built-in gateway: http or https, kept without a trailing slash.
Rule UpstreamUrl(QString UpstreamUrls::*member)
{
    return {[member](Settings &s, const QString &value) {
                // An empty value fails this check too, so an upstream can be replaced but not
                // cleared.
                QString problem = CheckUrl(value, true);
                if (problem.isEmpty()) {
                    QString base = value;
                    while (base.endsWith(u'/'))
                        base.chop(1);
                    s.upstream.*member = base;
                }
                return problem;
            },
            [member](const Settings &s) { return s.upstream.*member; }};
}

// A number of seconds, with decimals if wanted ("0.5"), stored in milliseconds.
Rule Seconds(Milliseconds Settings::*member, double minimum, double maximum)
{
    return {[=](Settings &s, const QString &value) {
                bool ok = false;
                const double seconds = value.toDouble(&ok);
                if (!ok || !(seconds >= minimum && seconds <= maximum)) // NaN fails too
                    return QStringLiteral("not a number of seconds from %1 to %2").arg(minimum).arg(maximum);
                // Rounds to the nearest millisecond: 0.5 is stored as 500 and 1.2346 as 1235.
                // Where the minimum is 0, a value such as 0.0004 becomes 0.
                s.*member = Milliseconds(qRound64(seconds * 1000));
                return QString();
            },
            [member](const Settings &s) {
                const qint64 ms = (s.*member).count();
                // Whole seconds leave here without a decimal point. The loop below therefore has a
                // non-zero decimal to stop at and cannot eat into the point or the digits before
                // it.
                if (ms % 1000 == 0)
                    return QString::number(ms / 1000);
                // 1500 ms becomes 1.500 and then 1.5; 10 ms becomes 0.010 and then 0.01. The fixed
                // format keeps small values free of an exponent, and three decimals lose nothing.
                QString text = QString::number(double(ms) / 1000, 'f', 3); // whole milliseconds
                while (text.endsWith(u'0'))
                    text.chop(1);
                return text;
            }};
}

// Case does not matter and an empty value is refused. Whichever word was read, true or false is
// what gets written back.
Rule Bool(bool Settings::*member)
{
    return {[member](Settings &s, const QString &value) {
                const QString word = value.toLower();
                if (word == u"true" || word == u"yes" || word == u"1")
                    s.*member = true;
                else if (word == u"false" || word == u"no" || word == u"0")
                    s.*member = false;
                else
                    return QStringLiteral("neither true nor false");
                return QString();
            },
            [member](const Settings &s) { return BoolText(s.*member); }};
}

// Builds the table in the order of SettingKey, which Find relies on: a new key must take the same
// position here as in the enumeration.
QList<Key> MakeKeys()
{
    QList<Key> keys;
    // The base URLs are the first enumerators, ending with AirQualityBaseUrl, so i below is both
    // the index into kBaseUrls and the key. A base URL added on one side only stops the build
    // here.
    static_assert(int(SettingKey::AirQualityBaseUrl) + 1 == int(ServiceUrls::kBaseUrlCount));
    for (std::size_t i = 0; i < ServiceUrls::kBaseUrlCount; ++i) {
        const ServiceUrls::BaseUrl &url = ServiceUrls::kBaseUrls[i];
        keys.append({SettingKey(i), "services", url.name, BaseUrl(url.member)});
    }
    keys.append({
        {SettingKey::ProbeUrls,
         "services",
         "ProbeUrls",
         {[](Settings &s, const QString &value) {
              // Collected apart and stored only once the whole list has passed. Empty parts are
              // skipped, so an empty value clears the list, but a part of spaces alone is trimmed
              // to nothing and refused.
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
          },
          [](const Settings &s) { return s.urls.probeUrls.join(u','); }}},
        {SettingKey::CalendarPageUrl,
         "widget",
         "CalendarPageUrl",
         {[](Settings &s, const QString &value) {
              // Empty is accepted and clears the page. Unlike the base URLs, the address keeps its
              // trailing slashes.
              QString problem = value.isEmpty() ? QString() : CheckUrl(value, true);
              if (problem.isEmpty())
                  s.calendarPageUrl = value;
              return problem;
          },
          [](const Settings &s) { return s.calendarPageUrl; }}},
        {SettingKey::RefreshIntervalSeconds, "widget", "RefreshIntervalSeconds",
         Seconds(&Settings::refreshInterval, 0.01, 7 * 24 * 3600)},
        {SettingKey::AirQualityRetrySeconds, "widget", "AirQualityRetrySeconds",
         Seconds(&Settings::airQualityRetry, 0, 3600)},
        {SettingKey::Province, "widget", "Province", Verbatim(&Settings::province)},
        {SettingKey::City, "widget", "City", Verbatim(&Settings::city)},
        {SettingKey::SouthernCustoms, "widget", "SouthernCustoms", Bool(&Settings::southernCustoms)},
        {SettingKey::WeekStartsOn,
         "calendar",
         "WeekStartsOn",
         {[](Settings &s, const QString &value) {
              // Compared as text, not as a number, so 01 is refused.
              if (value == u"1")
                  s.weekStartsOn = Qt::Monday;
              else if (value == u"7")
                  s.weekStartsOn = Qt::Sunday;
              else
                  return QStringLiteral("neither 1 (Monday) nor 7 (Sunday)");
              return QString();
          },
          [](const Settings &s) {
              return s.weekStartsOn == Qt::Sunday ? QStringLiteral("7") : QStringLiteral("1");
          }}},
        {SettingKey::WeekNumbers, "calendar", "WeekNumbers", Bool(&Settings::weekNumbers)},
        {SettingKey::Position,
         "window",
         "Position",
         {[](Settings &s, const QString &value) {
              const QStringList parts = value.split(u',');
              bool xOk = false;
              bool yOk = false;
              // value() gives an empty text for a part that is not there, and toInt then fails, so
              // the number of parts can be checked afterwards. Spaces around either number are
              // allowed.
              const int x = parts.value(0).trimmed().toInt(&xOk);
              const int y = parts.value(1).trimmed().toInt(&yOk);
              constexpr int kFarthest = 1 << 20; // beyond any desktop
              if (parts.size() != 2 || !xOk || !yOk || std::abs(x) > kFarthest || std::abs(y) > kFarthest)
                  return QStringLiteral("not X,Y in pixels");
              s.position = QPoint(x, y);
              return QString();
          },
          [](const Settings &s) { return s.position ? PositionText(*s.position) : QString(); }}},
        {SettingKey::LockPosition, "window", "LockPosition", Bool(&Settings::lockPosition)},
        {SettingKey::StayBelow, "window", "StayBelow", Bool(&Settings::stayBelow)},
        {SettingKey::AllWorkspaces, "window", "AllWorkspaces", Bool(&Settings::allWorkspaces)},
        {SettingKey::Opacity,
         "window",
         "Opacity",
         {[](Settings &s, const QString &value) {
              bool ok = false;
              const int percent = value.toInt(&ok);
              // Both ends of the range are allowed. The sign in 50% makes toInt fail, so the
              // number must stand alone.
              if (!ok || percent < kLeastOpacity || percent > 100)
                  return QStringLiteral("not a whole number from %1 to 100").arg(kLeastOpacity);
              s.opacity = percent;
              return QString();
          },
          [](const Settings &s) { return QString::number(s.opacity); }}},
        {SettingKey::IpLocationApiUrl, "gateway", "IpLocationApiUrl", UpstreamUrl(&UpstreamUrls::ipLocation)},
        {SettingKey::ForecastApiUrl, "gateway", "ForecastApiUrl", UpstreamUrl(&UpstreamUrls::forecast)},
        {SettingKey::AirQualityApiUrl, "gateway", "AirQualityApiUrl", UpstreamUrl(&UpstreamUrls::airQuality)},
        {SettingKey::FetchConnectTimeoutMs, "network", "FetchConnectTimeoutMs",
         Timeout(&Settings::fetch, &HttpTimeouts::connect)},
        {SettingKey::FetchSendTimeoutMs, "network", "FetchSendTimeoutMs",
         Timeout(&Settings::fetch, &HttpTimeouts::send)},
        {SettingKey::FetchReceiveTimeoutMs, "network", "FetchReceiveTimeoutMs",
         Timeout(&Settings::fetch, &HttpTimeouts::receive)},
        {SettingKey::FetchDataReceiveTimeoutMs, "network", "FetchDataReceiveTimeoutMs",
         Timeout(&Settings::fetch, &HttpTimeouts::dataReceive)},
        {SettingKey::DownloadConnectTimeoutMs, "network", "DownloadConnectTimeoutMs",
         Timeout(&Settings::download, &HttpTimeouts::connect)},
        {SettingKey::DownloadSendTimeoutMs, "network", "DownloadSendTimeoutMs",
         Timeout(&Settings::download, &HttpTimeouts::send)},
        {SettingKey::DownloadReceiveTimeoutMs, "network", "DownloadReceiveTimeoutMs",
         Timeout(&Settings::download, &HttpTimeouts::receive)},
        {SettingKey::DownloadDataReceiveTimeoutMs, "network", "DownloadDataReceiveTimeoutMs",
         Timeout(&Settings::download, &HttpTimeouts::dataReceive)},
        {SettingKey::MaxBodyBytes, "network", "MaxBodyBytes",
         PositiveNumber(
             [](Settings &s, qint64 n) {
                 // One key sets the limit of both kinds of request. Reading it back looks at fetch
                 // alone, which is right as long as the two are set together. The largest value is
                 // 2 to the power of 40 bytes, 1 TiB.
                 s.fetch.maxBodyBytes = n;
                 s.download.maxBodyBytes = n;
             },
             [](const Settings &s) { return s.fetch.maxBodyBytes; }, qint64(1) << 40)},
    });
    // Q_ASSERT does nothing in a release build, so a key out of order is caught only when a debug
    // build runs.
    for (qsizetype i = 0; i < keys.size(); ++i)
        Q_ASSERT(keys[i].key == SettingKey(i)); // Find looks a key up by its value
    return keys;
}

// Every key, in the order of SettingKey.
const QList<Key> &Keys()
{
    // Built on the first call and constant from then on, so pointers and references to its keys
    // stay valid while the program runs.
    static const QList<Key> keys = MakeKeys();
    return keys;
}

// Takes the enumerator's value as the index into the table, without a search.
const Key &Find(SettingKey key)
{
    return Keys().at(qsizetype(key));
}

// IpLookupBaseUrl: --ip-lookup-base-url
QString OptionName(const char *key)
{
    QString option = QStringLiteral("--");
    for (const char *c = key; *c; ++c) {
        // The first capital gets no dash of its own, as the two leading ones are already there.
        // The section is not part of the option, so a name must be unique across all sections.
        if (*c >= 'A' && *c <= 'Z' && c != key)
            option += u'-';
        // tolower is undefined for negative values, which a plain char may hold; hence the cast.
        option += QChar::fromLatin1(char(std::tolower(static_cast<unsigned char>(*c))));
    }
    return option;
}

// Section and name are compared with regard to case. Null means that there is no such key.
const Key *FindKey(const QString &section, const QString &name)
{
    for (const Key &key : Keys()) {
        if (section == QLatin1StringView(key.section) && name == QLatin1StringView(key.name))
            return &key;
    }
    return nullptr;
}

// Applies the file's lines in order onto result.settings, so a later line for the same key
// replaces an earlier one. mustExist makes a missing file a problem; an unreadable one is a
// problem either way.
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
    // Kept apart from result.problems, so that the shortening at the end touches this file's
    // problems only.
    QStringList problems;
    QString section;
    int lineNumber = 0;
    for (const QByteArray &text : file.bytes.split('\n')) {
        // Counted before any line is skipped, so the number reported is the line's real place in
        // the file.
        ++lineNumber;
        const QString where = QStringLiteral("%1:%2").arg(path).arg(lineNumber);
        // Parsed before the check for UTF-8, so a comment in another encoding passes without a
        // complaint and a section line is still recognised as one.
        const IniLine line = ReadIniLine(QString::fromUtf8(text));
        if (line.kind == IniLine::Kind::Blank || line.kind == IniLine::Kind::Comment)
            continue;
        if (!IsUtf8(text)) {
            // A file saved as GBK: its Chinese would be read as garbage, and written back so. The
            // keys under a section line not read belong to no known section.
            problems << QStringLiteral("%1: not UTF-8 text (is the file saved as GBK?); ignored: %2")
                            .arg(where, Printable(QString::fromUtf8(text).trimmed()));
            // Were the old section kept, the keys below would be applied to the section before
            // this one.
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
        // A key above the first section line is looked up with an empty section and reported as
        // unknown.
        const Key *key = FindKey(section, name);
        if (!key) {
            problems << QStringLiteral("%1: unknown key %2 in [%3]")
                            .arg(where, Printable(name), Printable(section));
            continue;
        }
        const QString problem = key->rule.apply(result.settings, value);
        if (!problem.isEmpty())
            problems << QStringLiteral("%1: %2: %3; the default is used").arg(where, name, problem);
    }
    // A file of random bytes gives a few lines, not one for each of its lines.
    result.problems << FirstProblems(problems, 20);
}

} // namespace

QList<SettingKey> AllSettingKeys()
{
    QList<SettingKey> keys;
    for (const Key &key : Keys())
        keys << key.key;
    return keys;
}

QString SettingSection(SettingKey key)
{
    return QString::fromLatin1(Find(key).section);
}

QString SettingName(SettingKey key)
{
    return QString::fromLatin1(Find(key).name);
}

// Gives the value in the form the key's own apply function reads: a WeekStartsOn of Sunday gives
// 7, a refresh interval of 1500 ms gives 1.5.
QString SettingText(const Settings &settings, SettingKey key)
{
    return Find(key).rule.text(settings);
}

QString ApplySetting(Settings &settings, SettingKey key, const QString &value)
{
    return Find(key).rule.apply(settings, value);
}

// For callers that have the names as text. An unknown key gives a problem and changes nothing.
QString ApplySetting(Settings &settings, const QString &section, const QString &key, const QString &value)
{
    const Key *found = FindKey(section, key);
    if (!found)
        return QStringLiteral("unknown key %1 in [%2]").arg(key, section);
    return found->rule.apply(settings, value);
}

QString CheckSetting(const QString &section, const QString &key, const QString &value)
{
    // The value is really applied, but to a throwaway object, so this check cannot differ from
    // what ApplySetting accepts.
    Settings scratch;
    return ApplySetting(scratch, section, key, value);
}

QString BoolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Writes what the Position key reads: the point (10, -5) becomes 10,-5.
QString PositionText(QPoint position)
{
    return QStringLiteral("%1,%2").arg(position.x()).arg(position.y());
}

QString DefaultSettingsFile()
{
    // With no configuration directory the path is empty, which ReadFile takes as nothing to read
    // and not as a problem.
    const QString config = XdgConfigHome();
    return config.isEmpty() ? QString() : config + QStringLiteral("/zavu/zavu.conf");
}

// The whole argument must equal the option, so a value has to follow as an argument of its own;
// --city=X is not recognised.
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

// Finds the first argument that is neither a settings option nor its value: for --city X show it
// returns 2. Returns -1 when there is none, also when the last option lacks its value and the step
// of two passes the end.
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
            // mid gives just the option when it is the last argument. Unlike CommandIndex, this
            // goes on past other arguments: run --city X splits into --city X and run.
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

// Takes the options it handles, with their values, out of args and leaves the rest for the caller.
// The order matters: --config names the file, the file fills the settings, and the options then
// overwrite them.
SettingsResult LoadSettings(QStringList &args)
{
    SettingsResult result;
    QString file = DefaultSettingsFile();
    bool named = false;
    const qsizetype config = args.indexOf(QStringLiteral("--config"));
    if (config >= 0) {
        if (config + 1 >= args.size()) {
            result.problems << QStringLiteral("--config needs a FILE");
            // Only the option is removed, and the default file is still read.
            args.remove(config);
        } else {
            file = args[config + 1];
            // A file asked for by name must exist, while the default one may be missing.
            named = true;
            args.remove(config, 2);
        }
    }
    ReadFile(file, named, result);
    result.file = file;

    for (const Key &key : Keys()) {
        const QString option = OptionName(key.name);
        // Searches anew each time because a removal shifts the positions. A repeated option is
        // applied from left to right, so its last accepted value stays.
        for (qsizetype at = args.indexOf(option); at >= 0; at = args.indexOf(option)) {
            if (at + 1 >= args.size()) {
                result.problems << QStringLiteral("%1 needs a value").arg(option);
                // Without this removal the next search would find the same option again and the
                // loop would not end.
                args.remove(at);
                continue;
            }
            // A refused value leaves what the file or an earlier option had set.
            const QString problem = key.rule.apply(result.settings, args[at + 1]);
            if (!problem.isEmpty())
                result.problems
                    << QStringLiteral("%1 %2: %3; ignored").arg(option, Printable(args[at + 1]), problem);
            // Removed even when refused, so that the loop moves on and the caller does not meet
            // the pair as arguments of its own.
            args.remove(at, 2);
        }
    }
    return result;
}
