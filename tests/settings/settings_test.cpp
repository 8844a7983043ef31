/*
 * Checks how settings are put together from built-in defaults, an INI-like file and command-line
 * options, and how bad input is reported. The fixture writes text to zavu.conf in a temporary
 * directory and names it to LoadSettings with --config; the tests then look at both halves of the
 * result, the settings and the list of problems. A refused value leaves a problem and the default
 * and does not stop the load. LoadSettings also takes its options out of the argument list it is
 * given, so that list is checked too. Other tests use ApplySetting, SettingText and CheckSetting
 * without a file.
 */
#include "settings/settings.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

class SettingsTest : public testing::Test
{
protected:
    // The QFile is destroyed on return, which flushes and closes it, so the path can go to the
    // reader straight away. The name is fixed: a second call in the same test replaces the first
    // text.
    QString write(const QByteArray &text)
    {
        const QString path = m_dir.filePath(QStringLiteral("zavu.conf"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        return path;
    }
    // Takes the list by value because LoadSettings edits the list it is given; a test can then
    // pass a braced list and ignore what is left of it.
    SettingsResult load(QStringList args) { return LoadSettings(args); }

    QTemporaryDir m_dir;
};

TEST_F(SettingsTest, DefaultsWithoutFileOrOptions)
{
    // Must come before the load: without --config the path is derived from this variable, as the
    // DefaultSettingsFile check below shows. A missing default file is no problem, while a missing
    // file named by --config is one.
    qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8()); // no zavu/zavu.conf there
    const SettingsResult r = load({});
    EXPECT_TRUE(r.problems.isEmpty()) << r.problems.join('\n').toStdString();
    EXPECT_TRUE(r.settings.urls.ipLookupBaseUrl.isEmpty());
    EXPECT_TRUE(r.settings.urls.probeUrls.isEmpty());
    EXPECT_EQ(r.settings.refreshInterval, Milliseconds(600'000));
    EXPECT_EQ(r.settings.airQualityRetry, Milliseconds(5'000));
    EXPECT_EQ(r.settings.fetch.timeouts.connect, Milliseconds(800'000));
    EXPECT_EQ(r.settings.download.timeouts.dataReceive, Milliseconds(1'800'000));
    EXPECT_EQ(r.settings.fetch.maxBodyBytes, 8 * 1024 * 1024);
    EXPECT_EQ(DefaultSettingsFile(), m_dir.path() + QStringLiteral("/zavu/zavu.conf"));
}

TEST_F(SettingsTest, FileThenOptionsWhichWin)
{
    // The text mixes accepted spellings: both comment marks, spaces around '=' or none, a quoted
    // value and three words for true (yes, true, 1).
    const QString file = write("; zavu settings\n"
                               "[services]\n"
                               "IpLookupBaseUrl = http://127.0.0.1:8765/\n"
                               "ForecastBaseUrl=http://weather.example:8080\n"
                               "ProbeUrls = http://a.example/, https://b.example/\n"
                               "\n"
                               "# the place, when IP location is wrong\n"
                               "[widget]\n"
                               "Province = \"广东\"\n"
                               "City = 深圳\n"
                               "SouthernCustoms = yes\n"
                               "RefreshIntervalSeconds = 900\n"
                               "AirQualityRetrySeconds = 0.25\n"
                               "[calendar]\n"
                               "WeekStartsOn = 7\n"
                               "[window]\n"
                               "Position = -40, 300\n"
                               "LockPosition = yes\n"
                               "StayBelow = true\n"
                               "AllWorkspaces = 1\n"
                               "Opacity = 40\n"
                               "[gateway]\n"
                               "ForecastApiUrl = https://customer-api.open-meteo.com/\n"
                               "[network]\n"
                               "FetchReceiveTimeoutMs = 30000\n"
                               "MaxBodyBytes = 1048576\n");
    // Two keys stand both in the file and here. The option wins for City (广州 over 深圳) and for the
    // refresh interval (60 over 900), while Province keeps the file's value. The command word
    // before the options must survive.
    QStringList args = {"cycle", "--config", file, "--refresh-interval-seconds", "60", "--city", "广州"};
    const SettingsResult r = LoadSettings(args);
    EXPECT_TRUE(r.problems.isEmpty()) << r.problems.join('\n').toStdString();
    EXPECT_EQ(args, QStringList{"cycle"}) << "the settings options are taken out";
    // A base URL is stored without the trailing slash the file gives it, whereas the probe URLs
    // below keep theirs.
    EXPECT_EQ(r.settings.urls.ipLookupBaseUrl, u"http://127.0.0.1:8765");
    EXPECT_EQ(r.settings.urls.forecastBaseUrl, u"http://weather.example:8080");
    EXPECT_EQ(r.settings.urls.probeUrls, QStringList({"http://a.example/", "https://b.example/"}));
    EXPECT_EQ(r.settings.province, u"广东");
    EXPECT_EQ(r.settings.city, u"广州");
    EXPECT_TRUE(r.settings.southernCustoms);
    // The file counts days from Monday = 1 to Sunday = 7, the same numbers as Qt::DayOfWeek; 0 is
    // refused in the test of malformed values.
    EXPECT_EQ(r.settings.weekStartsOn, Qt::Sunday);
    EXPECT_EQ(r.settings.position, QPoint(-40, 300));
    EXPECT_TRUE(r.settings.lockPosition && r.settings.stayBelow && r.settings.allWorkspaces);
    EXPECT_EQ(r.settings.opacity, 40);
    EXPECT_EQ(r.settings.refreshInterval, Milliseconds(60'000));
    // Seconds may have a fraction and are held as milliseconds: 0.25 * 1000 = 250. A key whose
    // name ends in Ms, as on the next line, is taken without conversion.
    EXPECT_EQ(r.settings.airQualityRetry, Milliseconds(250));
    EXPECT_EQ(r.settings.fetch.timeouts.receive, Milliseconds(30'000));
    // MaxBodyBytes carries no Fetch or Download prefix; the line in [network] must reach the
    // download limits as well.
    EXPECT_EQ(r.settings.download.maxBodyBytes, 1'048'576);
    EXPECT_EQ(r.settings.upstream.forecast, u"https://customer-api.open-meteo.com");
    EXPECT_EQ(r.settings.upstream.ipLocation, u"http://ip-api.com") << "the default";
}

// The values the settings dialog writes are checked as the file's reader checks them.
TEST(CheckSetting, AsTheReaderChecks)
{
    // The refusals differ in kind: 101 and 99999999 are numbers out of range, 12;3 has the wrong
    // separator, weekly is no boolean, the base URL has a scheme that this key does not accept,
    // and Nothing is no key of [widget].
    const struct
    {
        const char *section, *key, *value;
        bool good;
    } cases[] = {
        {"window", "Opacity", "40", true},
        {"window", "Opacity", "101", false},
        {"window", "Position", "12,-3", true},
        {"window", "Position", "12;3", false},
        {"window", "Position", "99999999,0", false},
        {"calendar", "WeekStartsOn", "7", true},
        {"calendar", "WeekNumbers", "true", true},
        {"calendar", "WeekNumbers", "weekly", false},
        {"services", "ForecastBaseUrl", "https://x.example", false},
        {"widget", "Nothing", "1", false},
        {"widget", "RefreshIntervalSeconds", "600", true},
    };
    // CheckSetting returns the complaint, so an empty string means that the value is accepted.
    for (const auto &c : cases)
        EXPECT_EQ(CheckSetting(QString::fromLatin1(c.section), QString::fromLatin1(c.key),
                               QString::fromLatin1(c.value))
                      .isEmpty(),
                  c.good)
            << c.key << " = " << c.value;
    EXPECT_EQ(BoolText(true), u"true");
    EXPECT_EQ(PositionText(QPoint(-5, 7)), u"-5,7");
}

// What the dialog and the widget write is what the reader reads back: SettingText is its inverse.
TEST(SettingText, ReadsBackToTheSameValue)
{
    // The texts are in the form SettingText writes, because the same string is both input and
    // expected output: no space after a comma, true instead of yes, no trailing slash on a base
    // URL. 1099511627776 is 2^40, beyond 32 bits, and 86400000 ms is one day.
    const struct
    {
        SettingKey key;
        const char *text;
    } cases[] = {
        {SettingKey::IpLookupBaseUrl, "http://10.0.0.1:8765"},
        {SettingKey::AirQualityBaseUrl, ""}, // unset: the built-in gateway
        {SettingKey::ProbeUrls, "http://a.example,https://b.example"},
        {SettingKey::CalendarPageUrl, "https://example.com/cal?m=1"},
        {SettingKey::RefreshIntervalSeconds, "600"},
        {SettingKey::RefreshIntervalSeconds, "0.5"},
        {SettingKey::RefreshIntervalSeconds, "0.01"},
        {SettingKey::AirQualityRetrySeconds, "0"},
        {SettingKey::AirQualityRetrySeconds, "2.25"},
        {SettingKey::Province, "广东省"},
        {SettingKey::City, " 深圳 ; 市 "},
        {SettingKey::SouthernCustoms, "true"},
        {SettingKey::WeekStartsOn, "7"},
        {SettingKey::WeekStartsOn, "1"},
        {SettingKey::WeekNumbers, "false"},
        {SettingKey::Position, "-5,7"},
        {SettingKey::LockPosition, "true"},
        {SettingKey::Opacity, "40"},
        {SettingKey::ForecastApiUrl, "https://customer-api.open-meteo.com"},
        {SettingKey::DownloadDataReceiveTimeoutMs, "86400000"},
        {SettingKey::MaxBodyBytes, "1099511627776"},
    };
    for (const auto &c : cases) {
        // ApplySetting gets the bare value and not a line of the file, so the outer spaces and the
        // ';' in the City row must survive. Quoting them for the file is the work of
        // SaveSettingChanges.
        const QString text = QString::fromUtf8(c.text);
        // New for each row, or a value left by an earlier row could hide one that was not applied.
        Settings settings;
        // The widget's own settings start from the defaults, whose values differ from these.
        ASSERT_EQ(ApplySetting(settings, c.key, text).toStdString(), "") << c.text;
        // The text passes through the stored value, so lost precision would show: 0.01 s is held
        // as 10 ms and must come back as 0.01.
        EXPECT_EQ(SettingText(settings, c.key), text) << SettingName(c.key).toStdString();
    }

    // Every key, from the defaults and from a file's values, reads back to what it was.
    Settings set;
    // Spellings a person may type: stray spaces, yes, a trailing slash. SettingText need not
    // return them as typed, but what it returns must stay the same when it is read again.
    const std::pair<SettingKey, const char *> fileValues[] = {
        {SettingKey::IpLookupBaseUrl, "http://s/"},
        {SettingKey::ProbeUrls, " http://p ,http://q"},
        {SettingKey::Position, " 3, 4"},
        {SettingKey::SouthernCustoms, "yes"},
        {SettingKey::MaxBodyBytes, "4096"},
    };
    for (const auto &[key, value] : fileValues)
        ASSERT_EQ(ApplySetting(set, key, QString::fromLatin1(value)).toStdString(), "") << value;
    // The first round takes the plain defaults, the second the defaults with the five values
    // above.
    for (const Settings &from : {Settings(), set}) {
        for (const SettingKey key : AllSettingKeys()) {
            const QString text = SettingText(from, key);
            // The position is optional and an unset one has no text, so there is nothing to feed
            // back. In the second round it is set and goes through the normal check.
            if (key == SettingKey::Position && !from.position) {
                EXPECT_EQ(text, QString()) << "no place remembered";
                continue;
            }
            Settings read;
            ASSERT_EQ(ApplySetting(read, key, text).toStdString(), "")
                << SettingName(key).toStdString() << " = " << text.toStdString();
            EXPECT_EQ(SettingText(read, key), text) << SettingName(key).toStdString();
        }
    }
    EXPECT_EQ(SettingText(set, SettingKey::SouthernCustoms), u"true") << "written as BoolText writes it";
}

// The keys named in the code are the file's keys, each once, and the names of the file are kept.
TEST(SettingKeys, EachKeyIsOneKeyOfTheFile)
{
    const QList<SettingKey> keys = AllSettingKeys();
    // Fatal, because the loop uses one index for both lists.
    ASSERT_EQ(keys.size(), SettingsKeys().size());
    QStringList seen;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        // An enumerator's number is its place in the list. Code that casts an index to SettingKey,
        // as the base URL loop below does, depends on this.
        EXPECT_EQ(int(keys[i]), i) << "in the order of SettingKey";
        // The closing space marks the end of the name, so a listed key whose name merely begins
        // with this one does not match. The section is part of the text, so equal names in two
        // sections would count as two keys.
        const QString line = QStringLiteral("[%1] %2 ").arg(SettingSection(keys[i]), SettingName(keys[i]));
        EXPECT_TRUE(SettingsKeys()[i].startsWith(line)) << SettingsKeys()[i].toStdString();
        EXPECT_FALSE(seen.contains(line)) << line.toStdString();
        seen << line;
    }
    EXPECT_EQ(SettingSection(SettingKey::Position), u"window");
    EXPECT_EQ(SettingName(SettingKey::Position), u"Position");
    EXPECT_EQ(SettingSection(SettingKey::WeekStartsOn), u"calendar");
    EXPECT_EQ(SettingName(SettingKey::RefreshIntervalSeconds), u"RefreshIntervalSeconds");
    // The base URLs must come first in SettingKey and in the order of ServiceUrls::kBaseUrls. A
    // key inserted before or among them shifts the casts and fails here.
    for (std::size_t i = 0; i < ServiceUrls::kBaseUrlCount; ++i) {
        EXPECT_EQ(SettingSection(SettingKey(i)), u"services");
        EXPECT_EQ(SettingName(SettingKey(i)), QLatin1StringView(ServiceUrls::kBaseUrls[i].name));
    }
    Settings settings;
    // 39 is one below 40, which is accepted. ApplySetting returns the complaint and must leave the
    // field at its default.
    EXPECT_NE(ApplySetting(settings, SettingKey::Opacity, QStringLiteral("39")), QString());
    EXPECT_EQ(settings.opacity, 100) << "a refused value changes nothing";
}

TEST_F(SettingsTest, MalformedFileAndValuesAreReportedAndDefaultsUsed)
{
    // The problems carry line numbers of this text, counted from 1, so adding or removing a line
    // here moves the numbers expected below. The second [widget] header is allowed and gives no
    // problem.
    const QString file = write("[services]\n"
                               "IpLookupBaseUrl = https://secure.example\n"
                               "WeatherBaseUrl = file:///etc\n"
                               "this line has no equals sign\n"
                               "Unknown = 1\n"
                               "ProbeUrls = http://a, http://b, http://c\n"
                               "[widget]\n"
                               "RefreshIntervalSeconds = soon\n"
                               "CalendarPageUrl = javascript:alert(1)\n"
                               "[gateway]\n"
                               "AirQualityApiUrl = file:///etc/passwd\n"
                               "[widget]\n"
                               "SouthernCustoms = sometimes\n"
                               "[calendar]\n"
                               "WeekStartsOn = 0\n"
                               "[window]\n"
                               "Position = 10\n"
                               "Opacity = 39\n");
    // The refresh interval is wrong in both places, soon in the file and nan here, so neither may
    // replace the default. nan matters because a floating-point parser can take it for a number.
    QStringList args = {
        "--config",         file, "--forecast-base-url", "ftp://x", "--refresh-interval-seconds", "nan",
        "--max-body-bytes", "-5"};
    const SettingsResult r = LoadSettings(args);
    const QString all = r.problems.join('\n');
    // Twelve come from the file and three from the options. The exact count catches surplus
    // complaints, which the search for expected texts below would let pass.
    EXPECT_EQ(r.problems.size(), 15) << all.toStdString();
    for (const char *expected :
         {":2: IpLookupBaseUrl", ":3: WeatherBaseUrl", ":4: not a KEY = VALUE line",
          ":5: unknown key Unknown", ":6: ProbeUrls", ":8: RefreshIntervalSeconds", ":9: CalendarPageUrl",
          "--forecast-base-url ftp://x", "--max-body-bytes -5", "--refresh-interval-seconds nan",
          ":11: AirQualityApiUrl", ":13: SouthernCustoms", ":15: WeekStartsOn", ":17: Position",
          ":18: Opacity"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(expected))) << expected << "\n" << all.toStdString();
    EXPECT_TRUE(r.settings.urls.ipLookupBaseUrl.isEmpty());
    EXPECT_TRUE(r.settings.urls.forecastBaseUrl.isEmpty());
    EXPECT_EQ(r.settings.refreshInterval, Milliseconds(600'000));
    EXPECT_EQ(r.settings.fetch.maxBodyBytes, 8 * 1024 * 1024);
    EXPECT_FALSE(r.settings.southernCustoms);
    EXPECT_EQ(r.settings.weekStartsOn, Qt::Monday);
    EXPECT_FALSE(r.settings.position);
    EXPECT_EQ(r.settings.opacity, 100);
    // Options with refused values are taken out of the list all the same.
    EXPECT_TRUE(args.isEmpty());
}

TEST_F(SettingsTest, MissingNamedFileAndOptionWithoutValue)
{
    QStringList args = {"--config", m_dir.filePath(QStringLiteral("none.conf")), "--city"};
    const SettingsResult r = LoadSettings(args);
    // Fatal, because the entries are read by index next. The file's problem comes before the
    // option's.
    ASSERT_EQ(r.problems.size(), 2);
    EXPECT_TRUE(r.problems[0].contains(u"cannot read"));
    EXPECT_TRUE(r.problems[1].contains(u"--city needs a value"));
    EXPECT_TRUE(args.isEmpty());
}

TEST(SettingsOptions, CommandStandsAfterThem)
{
    // The value after an option must not be taken for the command. The first two options fill
    // places 0 to 3, so lunar is at 4; the option after the command is removed from the rest as
    // well.
    const QStringList args = {"--config", "zavu.conf",  "--city",     "广州",
                              "lunar",    "2026-01-01", "--province", "广东"};
    EXPECT_EQ(CommandIndex(args), 4);
    EXPECT_EQ(WithoutSettingsOptions(args), QStringList({"lunar", "2026-01-01"}));
    // -1 means that no command was given, whether the list is empty or holds settings options
    // alone. --help is no settings option, so it counts as the command at 0.
    EXPECT_EQ(CommandIndex({"--city", "广州"}), -1);
    EXPECT_EQ(CommandIndex({}), -1);
    EXPECT_EQ(CommandIndex({"--help"}), 0);
}

} // namespace

namespace {

// Only a regular file of sane size is read: a FIFO would block start-up for ever, a huge file would
// be read whole into memory.
TEST_F(SettingsTest, OnlyARegularFileOfSaneSizeIsRead)
{
    const QString fifo = m_dir.filePath(QStringLiteral("fifo.conf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString toZero = m_dir.filePath(QStringLiteral("zero.conf"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), toZero));
    const QString huge = m_dir.filePath(QStringLiteral("huge.conf"));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[widget]\nCity = 深圳\n");
        // One byte over the limit. The text at the start is valid, so the empty city below shows
        // that the file is refused whole and not read up to the limit.
        ASSERT_TRUE(file.resize(1024 * 1024 + 1));
    }
    // The text before the filler is 23 bytes, as the two characters of the city take 3 each in
    // UTF-8. 23 + (1048576 - 25) + 1 = 1048575, one byte under 1 MiB, and the filler is a single
    // comment line.
    const QString justRight = write("[widget]\nCity = 深圳\n" + QByteArray(1024 * 1024 - 25, '#') + '\n');
    const struct
    {
        QString file;
        const char *problem; // nullptr: read
    } cases[] = {
        {fifo, "not a regular file"},
        {m_dir.path(), "not a regular file"},
        {toZero, "not a regular file but a character device"}, // never ends: it was read until memory ran out
        {huge, "larger than 1 MiB"},
        {justRight, nullptr},
    };
    for (const auto &c : cases) {
        const SettingsResult r = load({"--config", c.file});
        if (c.problem) {
            ASSERT_EQ(r.problems.size(), 1) << c.file.toStdString();
            EXPECT_TRUE(r.problems[0].contains(QLatin1StringView(c.problem))) << r.problems[0].toStdString();
            EXPECT_TRUE(r.settings.city.isEmpty());
        } else {
            EXPECT_TRUE(r.problems.isEmpty()) << r.problems.join('\n').toStdString();
            EXPECT_EQ(r.settings.city, u"深圳");
        }
    }
}

// A file saved as GBK (as Windows tools in China do): its Chinese would be read as garbage and shown
// as the place. Each line that is not UTF-8 is named, with what it holds escaped, and not used.
TEST_F(SettingsTest, LinesThatAreNotUtf8AreNamedAndNotUsed)
{
    const QString file = write("[widget]\n"
                               "; \xCE\xD2\xB5\xC4\xC9\xE8\xD6\xC3\n" // 我的设置, a comment: harmless
                               "Province = \xB9\xE3\xB6\xAB\n"        // 广东
                               "City = \xC9\xEE\xDB\xDA\n"            // 深圳
                               "SouthernCustoms = yes\n");
    const SettingsResult r = load({"--config", file});
    ASSERT_EQ(r.problems.size(), 2) << r.problems.join('\n').toStdString();
    // The expected quote is decoded by fromUtf8, which puts replacement characters where bytes
    // form no UTF-8 sequence, so the message is itself valid text.
    EXPECT_EQ(r.problems[0], file +
                                 QStringLiteral(":3: not UTF-8 text (is the file saved as GBK?); ignored: ") +
                                 QString::fromUtf8("Province = \xB9\xE3\xB6\xAB"));
    EXPECT_TRUE(r.problems[1].startsWith(file + QStringLiteral(":4: not UTF-8 text")))
        << r.problems[1].toStdString();
    EXPECT_TRUE(r.settings.province.isEmpty());
    EXPECT_TRUE(r.settings.city.isEmpty());
    EXPECT_TRUE(r.settings.southernCustoms) << "the other lines are read";
}

// What a message quotes of the file has its control characters escaped and is cut short, and a file
// of garbage gives a few lines and a count rather than one for each of its lines.
TEST_F(SettingsTest, MessagesQuoteTheFileEscapedAndFew)
{
    // Control characters stand in both the section and the key, and the message about the key
    // quotes both. \xc2\x9b is the UTF-8 form of U+009B, a control character above ASCII.
    QByteArray garbage = "[w\x1b[1midget]\nK\x1b[31m\xc2\x9b = 1\n";
    for (int i = 0; i < 500; ++i)
        garbage += "\x1b[2J\x1b]0;owned\x07 " + QByteArray(200, 'x') + '\n';
    const QString file = write(garbage);
    const SettingsResult r = load({"--config", file});
    // The unknown key and the 500 lines without '=' make 501 problems. The first 20 are listed and
    // the last entry counts the rest, 501 - 20 = 481.
    ASSERT_EQ(r.problems.size(), 21) << r.problems.join('\n').toStdString();
    EXPECT_EQ(r.problems[0], file + QStringLiteral(":2: unknown key K\\x1b[31m\\x9b in [w\\x1b[1midget]"));
    EXPECT_EQ(r.problems[1], file + QStringLiteral(":3: not a KEY = VALUE line: \\x1b[2J\\x1b]0;owned\\x07 "
                                                   "xxxxxxxxxxxxxxxxxxxxxxxxx…"));
    EXPECT_EQ(r.problems.last(), QStringLiteral("… and 481 more problems like these"));
    for (const QString &problem : r.problems) {
        // The path is part of a message and varies with the temporary directory, so the bound is
        // relative to its length.
        EXPECT_LT(problem.size(), file.size() + 120) << problem.toStdString();
        // Lets through printable ASCII and whatever lies from U+00A0 up, which shuts out the C0
        // controls, DEL and the C1 range 0x80 to 0x9f.
        for (const QChar c : problem)
            EXPECT_TRUE(c.unicode() >= 0x20 && (c.unicode() < 0x7f || c.unicode() >= 0xa0))
                << problem.toStdString();
    }
}

} // namespace

// The example of README.md's Settings section, read from the README itself: every line of it reads
// without a complaint and gives the values the README documents.
TEST(SettingsReadmeTest, TheReadmesExampleReadsAsDocumented)
{
    // ZAVU_SOURCE_DIR must be a string literal, since it is joined to the file name at compile
    // time.
    QFile readme(QStringLiteral(ZAVU_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly)) << readme.fileName().toStdString();
    const QString text = QString::fromUtf8(readme.readAll());
    const qsizetype section = text.indexOf(QStringLiteral("\n## Settings\n"));
    ASSERT_GE(section, 0) << "README.md has a Settings section";
    const QString open = QStringLiteral("\n```ini\n");
    const qsizetype start = text.indexOf(open, section);
    ASSERT_GE(start, 0) << "an ini block in the Settings section";
    const qsizetype end = text.indexOf(QStringLiteral("\n```\n"), start + open.size());
    ASSERT_GT(end, start);
    // end is the newline before the closing fence, and the + 1 keeps it so that the last line is
    // complete. With start = 100, an opening of 8 characters and end = 150, this takes 43
    // characters, positions 108 to 150.
    const QString block = text.mid(start + open.size(), end - start - open.size() + 1);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zavu.conf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(block.toUtf8());
    // Closed by hand because file is still in scope when LoadSettings opens the path, and buffered
    // text might not have been written yet.
    file.close();

    QStringList args = {QStringLiteral("--config"), path};
    const SettingsResult r = LoadSettings(args);
    EXPECT_TRUE(r.problems.isEmpty()) << r.problems.join(u'\n').toStdString();
    const Settings &s = r.settings;
    const QString local = QStringLiteral("http://127.0.0.1:8765");
    EXPECT_EQ(s.urls.ipLookupBaseUrl, local);
    EXPECT_EQ(s.urls.forecastBaseUrl, local);
    EXPECT_EQ(s.urls.weatherBaseUrl, local);
    EXPECT_EQ(s.urls.airQualityBaseUrl, local);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(s.urls.probeUrls, (QStringList{"http://a.example/", "http://b.example/"}));
    EXPECT_EQ(s.calendarPageUrl, QStringLiteral("https://example.com/calendar"));
    EXPECT_EQ(s.refreshInterval, Milliseconds(600'000));
    EXPECT_EQ(s.airQualityRetry, Milliseconds(5'000));
    EXPECT_EQ(s.province, QStringLiteral("广东"));
    EXPECT_EQ(s.city, QStringLiteral("深圳"));
    EXPECT_FALSE(s.southernCustoms);
    EXPECT_EQ(s.weekStartsOn, Qt::Monday);
    EXPECT_EQ(s.position, QPoint(1017, 10));
    EXPECT_FALSE(s.lockPosition);
    EXPECT_FALSE(s.stayBelow);
    EXPECT_FALSE(s.allWorkspaces);
    EXPECT_EQ(s.opacity, 100);
    EXPECT_EQ(s.upstream.ipLocation, QStringLiteral("http://ip-api.com"));
    EXPECT_EQ(s.upstream.forecast, QStringLiteral("http://api.open-meteo.com"));
    EXPECT_EQ(s.upstream.airQuality, QStringLiteral("http://air-quality-api.open-meteo.com"));
    // "The values shown for [network] and [gateway] are the defaults."
    const Settings defaults;
    // The literals above tie the example to fixed values; these comparisons tie it to the defaults
    // in the code, so a default changed without the README fails here.
    EXPECT_EQ(s.upstream.ipLocation, defaults.upstream.ipLocation);
    EXPECT_EQ(s.upstream.forecast, defaults.upstream.forecast);
    EXPECT_EQ(s.upstream.airQuality, defaults.upstream.airQuality);
    EXPECT_EQ(s.fetch.timeouts.connect, defaults.fetch.timeouts.connect);
    EXPECT_EQ(s.fetch.timeouts.send, defaults.fetch.timeouts.send);
    EXPECT_EQ(s.fetch.timeouts.receive, defaults.fetch.timeouts.receive);
    EXPECT_EQ(s.fetch.timeouts.dataReceive, defaults.fetch.timeouts.dataReceive);
    EXPECT_EQ(s.download.timeouts.connect, defaults.download.timeouts.connect);
    EXPECT_EQ(s.download.timeouts.send, defaults.download.timeouts.send);
    EXPECT_EQ(s.download.timeouts.receive, defaults.download.timeouts.receive);
    EXPECT_EQ(s.download.timeouts.dataReceive, defaults.download.timeouts.dataReceive);
    EXPECT_EQ(s.fetch.maxBodyBytes, defaults.fetch.maxBodyBytes);
    EXPECT_EQ(s.download.maxBodyBytes, defaults.download.maxBodyBytes);
}
