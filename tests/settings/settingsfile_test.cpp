/*
 * Checks that saving settings edits the file as little as possible: lines that are not concerned
 * keep their bytes, and the reader then gets the new values. The tests write a file in a temporary
 * directory, call SaveSettingChanges and compare the exact bytes, the values read back and the
 * directory's entries, where a leftover temporary file would show. An empty result means success;
 * otherwise it is a reason, and the old file must be intact. Further tests cover links,
 * permissions, special files, the size limit and the list of changes between two Settings.
 */
#include "settings/settingsfile.h"

#include "core/iniline.h"
#include "settings/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "support/filesizelimit.h"
#include "support/watchdog.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <cstring>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// What the settings reader (ReadFile in settings/settings.cpp) gets from a file, by its line rule:
// "[section] key" -> value, the last line winning, and the lines it reports as malformed.
struct ReadBack
{
    std::map<std::string, std::string> values;
    // The trimmed text of those lines in file order, repeated ones included. Trimming also removes
    // a '\r', so the line ending does not count in the comparison.
    std::vector<std::string> malformed;
};

// Decodes line by line and does not reject bytes that are not UTF-8, unlike LoadSettings. In the
// GBK test such a line therefore gives a garbled value here, until a later line for the same key
// overrides it.
ReadBack ReadLikeTheReader(const QString &path)
{
    ReadBack result;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    // Empty until the first header, so a key above it would be filed under [].
    QString section;
    // Splitting on '\n' leaves any '\r' at the end of a line and gives one empty piece after a
    // final newline. Lines of another kind than the three tested below, such as comments, add
    // nothing to the result.
    for (const QByteArray &text : file.readAll().split('\n')) {
        const IniLine line = ReadIniLine(QString::fromUtf8(text));
        if (line.kind == IniLine::Kind::Section)
            section = line.name;
        else if (line.kind == IniLine::Kind::Malformed)
            result.malformed.push_back(QString::fromUtf8(text).trimmed().toStdString());
        else if (line.kind == IniLine::Kind::Setting)
            result.values[QStringLiteral("[%1] %2").arg(section, line.name).toStdString()] =
                line.value.toStdString();
    }
    return result;
}

// A file that cannot be opened gives a marker with the cause instead of an empty string, which
// would be equal to the content of an empty file.
std::string Bytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable: " + file.errorString().toStdString() + ">";
    return file.readAll().toStdString();
}

// Hidden and System are asked for so that dot files, FIFOs, device nodes and broken links are
// listed as well; without them a leftover could go unseen. Sorting by name makes two listings
// comparable.
QStringList Entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
}

// Follows symbolic links. When the call fails, the test is marked as failed and the zeroed struct
// is returned. The word struct is needed because the function stat hides the type of the same
// name.
struct stat Stat(const QString &path)
{
    struct stat info = {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info;
}

class SettingsFileTest : public testing::Test
{
protected:
    // The name may hold directories, which are created first. An existing file is truncated in
    // place, so its permission bits stay, and the QFile closes on return, so the bytes are there
    // for the save that follows.
    QString write(const QByteArray &bytes, const QString &name = QStringLiteral("zavu.conf"))
    {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(bytes);
        return path;
    }

    // Saves, then checks the exact bytes, that the reader now gets the changed values and every other
    // value and malformed line as before, and that no temporary file is left.
    void expectSaved(const QByteArray &before, const QList<SettingChange> &changes, const std::string &after)
    {
        const QString path = write(before);
        // The expectation is the state before the save with the changes laid over it in order, so
        // a key changed twice ends with its last value. It has to be read now, as the save
        // replaces the content.
        ReadBack expected = ReadLikeTheReader(path);
        for (const SettingChange &change : changes)
            expected.values[QStringLiteral("[%1] %2").arg(change.section, change.key).toStdString()] =
                change.value.toStdString();

        EXPECT_EQ(SaveSettingChanges(path, changes).toStdString(), "");
        // The exact bytes catch altered spacing, comments or line endings, which the comparison of
        // values below cannot see.
        EXPECT_EQ(Bytes(path), after);
        const ReadBack read = ReadLikeTheReader(path);
        EXPECT_EQ(read.values, expected.values);
        EXPECT_EQ(read.malformed, expected.malformed);
        // Holds for tests that put nothing else in m_dir: a temporary file left by the save would
        // be a second entry.
        EXPECT_EQ(Entries(m_dir.path()), QStringList{"zavu.conf"});
    }

    QTemporaryDir m_dir;
};

TEST_F(SettingsFileTest, RoundTripKeepsCommentsUnknownKeysAndMalformedLines)
{
    // IpLookupBaseUrl and City are replaced where they stand. ProbeUrls is new to [services] and
    // goes after the malformed line, the last one there with content, and before the blank line
    // and the comment that leads to [widget]. [network] does not exist, so a blank line and the
    // new section are added at the end.
    expectSaved("; zavu settings\n"
                "# by hand\n"
                "\n"
                "[services]\n"
                "IpLookupBaseUrl = http://127.0.0.1:8765/\n"
                "Unknown = kept\n"
                "this line is not a setting\n"
                "\n"
                "; the place\n"
                "[widget]\n"
                "City = 北京\n"
                "Province=北京\n",
                {{"services", "IpLookupBaseUrl", "http://10.0.0.1:8765"},
                 {"services", "ProbeUrls", "http://a.example/, https://b.example/"},
                 {"widget", "City", "深圳"},
                 {"network", "MaxBodyBytes", "1048576"}},
                "; zavu settings\n"
                "# by hand\n"
                "\n"
                "[services]\n"
                "IpLookupBaseUrl = http://10.0.0.1:8765\n"
                "Unknown = kept\n"
                "this line is not a setting\n"
                "ProbeUrls = http://a.example/, https://b.example/\n"
                "\n"
                "; the place\n"
                "[widget]\n"
                "City = 深圳\n"
                "Province=北京\n"
                "\n"
                "[network]\n"
                "MaxBodyBytes = 1048576\n");
}

struct EditCase
{
    const char *name;
    QByteArray before;
    QList<SettingChange> changes;
    std::string after;
};

// Two rules decide the place. An existing key is changed on its last line in the section,
// whichever block holds it. A new key goes after the last setting or malformed line of the
// section's last block, or right after that block's header when it has neither. So with [widget]
// in two blocks, City changes in the first, while RefreshIntervalSeconds lands after Province in
// the second and before the blank line leading to [gateway].
TEST_F(SettingsFileTest, PlacesEachChangeAndKeepsEveryOtherByte)
{
    // A replaced line keeps its own ending: in the mixed file City stays CRLF and Province LF. An
    // added line takes the file's ending, CRLF in the CRLF row. A missing final newline stays
    // missing when the last line is changed, but is supplied before an addition, or the new text
    // would run on from City = A.
    const QList<EditCase> cases = {
        {"in place, with the line's indentation and spacing around '='",
         "[widget]\n  City\t=  北京  \nProvince=河北\n",
         {{"widget", "City", "深圳"}, {"widget", "Province", "广东"}},
         "[widget]\n  City\t=  深圳\nProvince=广东\n"},
        {"an empty value gets one",
         "[widget]\nCity =\n",
         {{"widget", "City", "深圳"}},
         "[widget]\nCity = 深圳\n"},
        {"a value emptied", "[widget]\nCity = 北京\n", {{"widget", "City", ""}}, "[widget]\nCity =\n"},
        {"a duplicated key: the last line, the one read",
         "[widget]\nCity = A\nCity = B\n",
         {{"widget", "City", "C"}},
         "[widget]\nCity = A\nCity = C\n"},
        {"the same key in another section is left alone",
         "[a]\nk = 1\n[b]\nk = 2\n",
         {{"b", "k", "3"}},
         "[a]\nk = 1\n[b]\nk = 3\n"},
        {"a section in two blocks: found in the first, added to the last",
         "[widget]\nCity = A\n\n[network]\nMaxBodyBytes = 1\n\n[widget]\nProvince = P\n\n[gateway]\n",
         {{"widget", "City", "B"}, {"widget", "RefreshIntervalSeconds", "60"}},
         "[widget]\nCity = B\n\n[network]\nMaxBodyBytes = 1\n\n[widget]\nProvince = "
         "P\nRefreshIntervalSeconds = "
         "60\n\n[gateway]\n"},
        {"a section whose last block has no settings yet: right after that block's header",
         "[widget]\nCity = A\n\n[network]\n\n[widget]\n; to come\n",
         {{"widget", "Province", "P"}},
         "[widget]\nCity = A\n\n[network]\n\n[widget]\nProvince = P\n; to come\n"},
        {"a new key after the section's last setting, before the comment leading to the next section",
         "[widget]\nCity = A\nnot a setting\n\n; network\n[network]\nMaxBodyBytes = 1\n",
         {{"widget", "Province", "P"}},
         "[widget]\nCity = A\nnot a setting\nProvince = P\n\n; network\n[network]\nMaxBodyBytes = 1\n"},
        {"a new key in a section without settings: right after the header",
         "[widget]\n\n[network]\n",
         {{"widget", "Province", "P"}},
         "[widget]\nProvince = P\n\n[network]\n"},
        {"a new section: at the end after one blank line, its keys together",
         "[widget]\nCity = A\n",
         {{"network", "MaxBodyBytes", "2"},
          {"widget", "Province", "P"},
          {"network", "FetchSendTimeoutMs", "9"}},
         "[widget]\nCity = A\nProvince = P\n\n[network]\nMaxBodyBytes = 2\nFetchSendTimeoutMs = 9\n"},
        {"a new section after a trailing blank line: no second one",
         "[widget]\nCity = A\n\n",
         {{"network", "MaxBodyBytes", "2"}},
         "[widget]\nCity = A\n\n[network]\nMaxBodyBytes = 2\n"},
        {"an empty file", "", {{"widget", "City", "A"}}, "[widget]\nCity = A\n"},
        {"no final newline: kept when the last line is replaced",
         "[widget]\nCity = A",
         {{"widget", "City", "B"}},
         "[widget]\nCity = B"},
        {"no final newline: one added before a new key",
         "[widget]\nCity = A",
         {{"widget", "Province", "P"}},
         "[widget]\nCity = A\nProvince = P\n"},
        {"no final newline: one added before a new section",
         "[widget]\nCity = A",
         {{"network", "MaxBodyBytes", "2"}},
         "[widget]\nCity = A\n\n[network]\nMaxBodyBytes = 2\n"},
        {"CRLF: kept, and new lines get it",
         "[widget]\r\nCity = A\r\n\r\n[network]\r\n",
         {{"widget", "City", "B"},
          {"widget", "Province", "P"},
          {"gateway", "ForecastApiUrl", "https://f.example"}},
         "[widget]\r\nCity = B\r\nProvince = P\r\n\r\n[network]\r\n\r\n[gateway]\r\nForecastApiUrl = "
         "https://f.example\r\n"},
        {"mixed line endings: each line keeps its own",
         "[widget]\nCity = A\r\nProvince = P\n",
         {{"widget", "City", "B"}, {"widget", "Province", "Q"}},
         "[widget]\nCity = B\r\nProvince = Q\n"},
        {"a BOM: kept, and the header after it still counts",
         "\xEF\xBB\xBF[widget]\nCity = A\n",
         {{"widget", "City", "B"}, {"widget", "Province", "P"}},
         "\xEF\xBB\xBF[widget]\nCity = B\nProvince = P\n"},
        {"a later change of the same key wins",
         "[widget]\nCity = A\n",
         {{"widget", "City", "B"},
          {"widget", "Province", "P"},
          {"widget", "City", "C"},
          {"widget", "Province", "Q"}},
         "[widget]\nCity = C\nProvince = Q\n"},
        {"'=', ';', '#' and inner quotes in a value are written as they are",
         "[widget]\n",
         {{"widget", "CalendarPageUrl", "http://x.example/?a=1;b=\"2\"#top"}},
         "[widget]\nCalendarPageUrl = http://x.example/?a=1;b=\"2\"#top\n"},
        {"a value ending in ']' after a key starting with '[' is quoted, so the line is no header",
         "[s]\n",
         {{"s", "[k", "v]"}},
         "[s]\n[k = \"v]\"\n"},
        {"a changed key keeps its trailing comment and the spacing before it",
         "[widget]\nCity = 北京        ; with Province: the place\nProvince = 北京 # 直辖市\n",
         {{"widget", "City", "深圳"}, {"widget", "Province", "广东"}},
         "[widget]\nCity = 深圳        ; with Province: the place\nProvince = 广东 # 直辖市\n"},
        {"a value holding a comment mark after white space is quoted, the comment kept",
         "[widget]\nCity = A   ; the place\n",
         {{"widget", "City", "x ; y # z"}},
         "[widget]\nCity = \"x ; y # z\"   ; the place\n"},
        {"an empty value before a comment is written \"\", or the comment would be the value",
         "[widget]\nCity = A ; the place\n",
         {{"widget", "City", ""}},
         "[widget]\nCity = \"\" ; the place\n"},
        {"a quoted value with a comment: changed in place",
         "[widget]\nCity = \" A \" ; c\n",
         {{"widget", "City", "B"}},
         "[widget]\nCity = B ; c\n"},
        {"a comment after a section header: the header still counts",
         "[widget] ; the place\nCity = A\n",
         {{"widget", "City", "B"}, {"widget", "Province", "P"}},
         "[widget] ; the place\nCity = B\nProvince = P\n"},
        {"a value the file already has: the line stays as written",
         "[widget]\nCity =   \"A\"  \n",
         {{"widget", "City", "A"}},
         "[widget]\nCity =   \"A\"  \n"},
    };
    for (const EditCase &c : cases) {
        // The checks sit in expectSaved and report the same source lines whatever the row, so the
        // name is what tells a failing row apart.
        SCOPED_TRACE(c.name);
        expectSaved(c.before, c.changes, c.after);
    }
}

// Whatever a value holds, what is written is what the settings reader (LoadSettings) returns, on a
// line that had a trailing comment and on a new line, and the comment stays.
TEST_F(SettingsFileTest, EveryValueReadsBackThroughTheSettingsReader)
{
    // Chosen around the quoting rules: outer spaces, an empty text, a quoted text and a lone
    // quote, and comment marks at the start, after white space and inside a word.
    const QString values[] = {QStringLiteral("广东"),   QStringLiteral("a ; b"),   QStringLiteral("x\t#y"),
                              QStringLiteral(" 广东 "), QStringLiteral(""),        QStringLiteral("\"q\""),
                              QStringLiteral("#1"),     QStringLiteral("; first"), QStringLiteral("a;b#c"),
                              QStringLiteral("\""),     QStringLiteral("x \"; y")};
    for (const QString &value : values) {
        SCOPED_TRACE(value.toStdString());
        // The first text has the key with a comment behind it, so the value is replaced between
        // the two; the second lacks the key, so a whole new line is written. The empty value needs
        // "" in the first, or the comment would become the value, and nothing in the second.
        for (const QByteArray &before :
             {QByteArray("[widget]\nProvince = 北京   ; with City: the place\n"), QByteArray("[widget]\n")}) {
            const QString path = write(before);
            ASSERT_EQ(SaveSettingChanges(path, {{"widget", "Province", value}}).toStdString(), "");
            QStringList args = {QStringLiteral("--config"), path};
            // Goes through LoadSettings and not ReadLikeTheReader, so the whole way from the file
            // to the province field is checked.
            const SettingsResult read = LoadSettings(args);
            EXPECT_TRUE(read.problems.isEmpty()) << read.problems.join(u'\n').toStdString();
            EXPECT_EQ(read.settings.province.toStdString(), value.toStdString()) << Bytes(path);
            // The second text has no comment to keep. The searched string includes the three
            // spaces before the mark, so the spacing is checked too.
            if (before.contains(';')) {
                EXPECT_NE(Bytes(path).find("   ; with City: the place\n"), std::string::npos) << Bytes(path);
            }
        }
    }
    // Quotes with a comment mark between them: bare, the mark cuts the value; quoted, the inner quote
    // before it ends it. No escapes exist, so it is refused, and the file stays as it was.
    const QByteArray before = "[widget]\nProvince = 北京   ; with City: the place\n";
    const QString path = write(before);
    // The refusal must give the failed read-back as its reason; a message about some other cause
    // would leave the search at -1.
    EXPECT_NE(SaveSettingChanges(path, {{"widget", "Province", QStringLiteral("\" ; \"")}})
                  .indexOf(u"would not read back"),
              -1);
    EXPECT_EQ(Bytes(path), before.toStdString());
}

TEST_F(SettingsFileTest, QuotesValuesTheReaderWouldNotReturnAsGiven)
{
    // Quotes are added where the bare text would come back different. The reader trims white
    // space, so an outer space needs them; it strips one outer pair, so a value already in quotes
    // gets a second pair; a mark after white space starts a comment, so a ; b needs them and a;b#c
    // does not. A lone quote is no pair and stays bare, as does a mark at the very start of the
    // value.
    const struct
    {
        QString value;
        std::string line;
    } cases[] = {
        {" padded ", "k = \" padded \""},
        {"\tafter a tab", "k = \"\tafter a tab\""},
        {"before a space ", "k = \"before a space \""},
        {QStringLiteral("\u3000全角"), "k = \"\u3000全角\""}, // trimmed() drops Unicode spaces too
        {"\"quoted\"", "k = \"\"quoted\"\""},
        {"\"\"", "k = \"\"\"\""},
        {"\"", "k = \""},
        {"say \"hi\" there", "k = say \"hi\" there"},
        {"", "k ="},
        {"a ; b", "k = \"a ; b\""},
        {"a\t# b", "k = \"a\t# b\""},
        {"a;b#c", "k = a;b#c"},
        {"#ffffff", "k = #ffffff"},
        {"; first", "k = ; first"},
        {"x \"; y", "k = x \"; y"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        // expectSaved also reads the value back, so a row checks both the text of the line and its
        // meaning.
        expectSaved("[s]\n", {{"s", "k", c.value}}, "[s]\n" + c.line + "\n");
    }
}

TEST_F(SettingsFileTest, RefusesWhatCannotBeWrittenAndLeavesTheFileAlone)
{
    // The two lines end differently, so a rewrite that evened them out would show in the
    // comparison of bytes.
    const QByteArray before = "[widget]\r\nCity = A\n";
    // Most rows are stopped by a stated rule on the section, key or value. The rows with the BOM
    // and with the quote before a comment mark are refused because the line, once written, would
    // not give the same text back.
    const struct
    {
        SettingChange change;
        const char *reason;
    } cases[] = {
        {{"widget", "City", "two\nlines"}, "the value contains a line break"},
        {{"widget", "City", "carriage\rreturn"}, "the value contains a line break"},
        {{"widget", "Ci\nty", "A"}, "the key contains a line break"},
        {{"widget", "City=x", "A"}, "the key contains '='"},
        {{"widget", "", "A"}, "the key is empty"},
        {{"widget", " City", "A"}, "the key starts or ends with white space"},
        {{"widget", "; City", "A"}, "the key starts with ';' or '#'"},
        {{"widget", "#City", "A"}, "the key starts with ';' or '#'"},
        {{"widget", QStringLiteral("\uFEFFCity"), "A"}, "would not read back as given"}, // a BOM is dropped
        // Quoted, the first '"' followed by a comment would end it; bare, the comment would cut it.
        {{"widget", "City", "a\" ; b"}, "would not read back as given"},
        {{"wid\nget", "City", "A"}, "the section name contains a line break"},
        {{"wid]get", "City", "A"}, "the section name contains ']'"},
        {{"widget ", "City", "A"}, "the section name starts or ends with white space"},
        {{"", "City", "A"}, "the section name is empty"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        // Written anew for each row, so that a row does not depend on the one before having left
        // the file alone.
        const QString path = write(before);
        // A valid change first: nothing of it may be written either.
        const QString reason = SaveSettingChanges(path, {{"widget", "City", "B"}, c.change});
        EXPECT_NE(reason.indexOf(QLatin1StringView(c.reason)), -1) << reason.toStdString();
        // The key, value or section complained about may itself hold a line break, which must not
        // split the message.
        EXPECT_FALSE(reason.contains(u'\n') || reason.contains(u'\r')) << "one line";
        EXPECT_EQ(Bytes(path), before.toStdString());
    }
}

TEST_F(SettingsFileTest, FailureGivesAReasonAndKeepsTheOldFile)
{
    // Serves as a parent that cannot be a directory in the second row, and as a neighbour whose
    // content is checked after each save.
    const QString blocker = write("a regular file\n", "blocker");
    QDir(m_dir.path()).mkdir("isadir");
    // Relative targets are resolved from the directory of the link, so the two links point at each
    // other. loop2 does not exist yet when loop1 is made, which a symbolic link allows.
    QFile::link("loop2", m_dir.filePath("loop1"));
    QFile::link("loop1", m_dir.filePath("loop2"));
    const struct
    {
        const char *name;
        QString path;
    } cases[] = {
        {"the path is a directory", m_dir.filePath("isadir")},
        {"a new file whose parent is a regular file", blocker + "/zavu/zavu.conf"},
        {"a symbolic link loop", m_dir.filePath("loop1")},
    };
    // Taken after the setup and before the first save, so that a new entry and a lost one both
    // show as a difference.
    const QStringList entries = Entries(m_dir.path());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString reason = SaveSettingChanges(c.path, {{"widget", "City", "B"}});
        // The reason must name the path the caller gave, even where the cause lies in its parent
        // or in the links.
        EXPECT_TRUE(reason.contains(c.path)) << reason.toStdString();
        EXPECT_FALSE(reason.contains(u'\n'));
        EXPECT_EQ(Entries(m_dir.path()), entries);
        EXPECT_EQ(Bytes(blocker), "a regular file\n");
    }
    EXPECT_TRUE(QFileInfo(m_dir.filePath("loop1")).isSymLink())
        << "QSaveFile alone would replace it by a file";
}

// Root reads and writes whatever the permission bits say.
// A disk that fills up during the write (a file size limit stands in for it, for root too): the old
// file stays whole and nothing is left beside it.
TEST_F(SettingsFileTest, AShortWriteKeepsTheOldFile)
{
    // Already longer than 32 bytes, and the Province line would make the new file longer still, so
    // the write cannot finish under the limit.
    const QByteArray old = "[widget]\nCity = A\n; a comment long enough that the new file passes the limit\n";
    const QString path = write(old, "zavu.conf");
    const QStringList entries = Entries(m_dir.path());
    // Declared outside the block so that it outlives the limit: the checks, and whatever they
    // print, run after full is gone.
    QString reason;
    {
        const FileSizeLimit full(32);
        // Without the limit in force the save would succeed, and the test would say nothing about
        // a short write.
        ASSERT_TRUE(full.ok());
        reason = SaveSettingChanges(path, {{"widget", "Province", "广东"}});
    }
    EXPECT_TRUE(reason.contains(path)) << reason.toStdString();
    EXPECT_EQ(Bytes(path), old.toStdString());
    EXPECT_EQ(Entries(m_dir.path()), entries);
}

TEST_F(SettingsFileTest, UnreadableFileOrUnwritableDirectoryKeepsTheOldFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root ignores permission bits";
    const QByteArray before = "[widget]\nCity = A\n";
    // In the first row the old content cannot be read, so there is nothing to work the change
    // into. In the second the file itself is writable but its directory is not, so no new file can
    // be made beside it to take its place.
    const struct
    {
        const char *name;
        QFile::Permissions file;
        QFile::Permissions dir;
    } cases[] = {
        {"an unreadable file", {}, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner},
        {"a read-only directory", QFile::ReadOwner | QFile::WriteOwner, QFile::ReadOwner | QFile::ExeOwner},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(before, QStringLiteral("locked/zavu.conf"));
        const QString dir = QFileInfo(path).absolutePath();
        QFile::setPermissions(path, c.file);
        QFile::setPermissions(dir, c.dir);
        const QString reason = SaveSettingChanges(path, {{"widget", "City", "B"}});
        // The permissions are given back before the checks because Bytes has to read the file, and
        // the next round has to write it. Removing the temporary directory at the end needs them
        // too.
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        EXPECT_TRUE(reason.contains(path)) << reason.toStdString();
        EXPECT_EQ(Bytes(path), before.toStdString());
        EXPECT_EQ(Entries(dir), QStringList{"zavu.conf"}) << "no temporary file left";
    }
}

TEST_F(SettingsFileTest, SymbolicLinkStaysAndItsTargetIsReplaced)
{
    // ~/.config/zavu/zavu.conf -> a dotfiles repository, by a relative link
    const QString target = write("[widget]\nCity = A\n", QStringLiteral("dotfiles/zavu.conf"));
    ::chmod(QFile::encodeName(target).constData(), 0640);
    const QString link = m_dir.filePath("config/zavu/zavu.conf");
    QDir().mkpath(QFileInfo(link).absolutePath());
    // Resolved from config/zavu, where the link lies: two levels up, then down into dotfiles.
    // Taken from the working directory, the same text would lead elsewhere.
    ASSERT_TRUE(QFile::link("../../dotfiles/zavu.conf", link));

    EXPECT_EQ(SaveSettingChanges(link, {{"widget", "City", "B"}}).toStdString(), "");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), QFileInfo(target).absoluteFilePath());
    EXPECT_EQ(Bytes(target), "[widget]\nCity = B\n");
    // A new file takes the place of the target, so the mode 0640 set above has to be carried over
    // to it. The mask drops the file type and leaves the permission bits.
    EXPECT_EQ(Stat(target).st_mode & 07777, 0640u);
    // A temporary file could be left beside the link or beside its target, so both directories are
    // looked at.
    EXPECT_EQ(Entries(QFileInfo(link).absolutePath()), QStringList{"zavu.conf"});
    EXPECT_EQ(Entries(QFileInfo(target).absolutePath()), QStringList{"zavu.conf"});

    // A link to a file not yet in the repository, nor its directory: both are created.
    const QString dangling = m_dir.filePath("config/zavu/other.conf");
    ASSERT_TRUE(QFile::link("../../dotfiles/new/other.conf", dangling));
    // The target does not exist yet, so the save has to follow the link by the path it holds,
    // create dotfiles/new and put the file there, not in place of the link.
    EXPECT_EQ(SaveSettingChanges(dangling, {{"widget", "City", "C"}}).toStdString(), "");
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_EQ(Bytes(m_dir.filePath("dotfiles/new/other.conf")), "[widget]\nCity = C\n");
}

TEST_F(SettingsFileTest, KeepsPermissions)
{
    // 0664 is the telling one: under the common umask of 022 a newly created file gets at most
    // 0644, so the group's write bit survives a replacement only if the mode is set again.
    for (const mode_t mode : {0600u, 0640u, 0664u}) {
        const QString path = write("[widget]\nCity = A\n");
        // chmod is not subject to the umask, so the file starts with exactly the mode of this
        // round, whatever mode write left it with.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        EXPECT_EQ(SaveSettingChanges(path, {{"widget", "City", "B"}}).toStdString(), "");
        EXPECT_EQ(Bytes(path), "[widget]\nCity = B\n");
        EXPECT_EQ(Stat(path).st_mode & 07777, mode);
    }
}

TEST_F(SettingsFileTest, CreatesAMissingFileAndItsDirectory)
{
    // Neither config nor config/zavu exists, so both levels have to be made.
    const QString path = m_dir.filePath("config/zavu/zavu.conf");
    // The two widget keys are given on either side of the network one, and the output groups them:
    // sections in the order in which they first appear, keys in the order of the changes. The
    // outer spaces of Province need quotes, or the reader would trim them.
    EXPECT_EQ(SaveSettingChanges(path, {{"widget", "City", "深圳"},
                                        {"network", "MaxBodyBytes", "1048576"},
                                        {"widget", "Province", " 广东 "}})
                  .toStdString(),
              "");
    EXPECT_EQ(Bytes(path),
              "[widget]\nCity = 深圳\nProvince = \" 广东 \"\n\n[network]\nMaxBodyBytes = 1048576\n");
    EXPECT_EQ(Entries(QFileInfo(path).absolutePath()), QStringList{"zavu.conf"});
}

// The keys that differ between two settings, as the dialog writes them: in the order of their
// sections and names, whatever the order of the keys; written, they read back as the settings.
TEST_F(SettingsFileTest, ChangesBetweenTwoSettings)
{
    Settings before;
    // Equal settings give an empty list, and saving an empty list touches nothing, as
    // WithoutChangesNothingIsWritten checks.
    EXPECT_TRUE(SettingChanges(before, before).isEmpty());
    Settings after = before;
    after.opacity = 60;
    after.province = QStringLiteral("广东");
    after.city = QStringLiteral("深圳");
    after.lockPosition = true;
    after.weekStartsOn = Qt::Sunday;
    after.urls.forecastBaseUrl = QStringLiteral("http://127.0.0.1:8765");
    after.refreshInterval = Milliseconds(900'000);
    const QList<SettingChange> changes = SettingChanges(before, after);
    QStringList written;
    for (const SettingChange &change : changes)
        written << QStringLiteral("[%1] %2 = %3").arg(change.section, change.key, change.value);
    // Values are in the file's units: 900000 ms is written as 900 seconds and Qt::Sunday as 7.
    // Seven fields were changed and seven lines come out, sorted by section and then by name,
    // although Opacity was set first.
    EXPECT_EQ(written,
              QStringList({"[calendar] WeekStartsOn = 7",
                           "[services] ForecastBaseUrl = http://127.0.0.1:8765", "[widget] City = 深圳",
                           "[widget] Province = 广东", "[widget] RefreshIntervalSeconds = 900",
                           "[window] LockPosition = true", "[window] Opacity = 60"}));

    // The file has a Position that the changes do not mention, so it must still be there after the
    // save.
    const QString path = write("[window]\nPosition = 1,2\n");
    ASSERT_EQ(SaveSettingChanges(path, changes).toStdString(), "");
    QStringList args = {QStringLiteral("--config"), path};
    Settings read = LoadSettings(args).settings;
    EXPECT_EQ(read.position, QPoint(1, 2)) << "kept";
    // after has no position, so the one kept from the file would be reported as a difference. With
    // it removed, the settings read back must match after in full.
    read.position.reset();
    EXPECT_TRUE(SettingChanges(read, after).isEmpty());

    after.position = QPoint(-3, 40);
    // ChangeOf gives the entry for a single key without comparing two settings. The position is
    // written without a space after the comma, as PositionText does.
    const SettingChange position = ChangeOf(after, SettingKey::Position);
    EXPECT_EQ(position.section, u"window");
    EXPECT_EQ(position.key, u"Position");
    EXPECT_EQ(position.value, u"-3,40");
}

TEST_F(SettingsFileTest, WithoutChangesNothingIsWritten)
{
    const QString path = write("[widget]\nCity = \"A\"\n");
    // The inode identifies the file itself: a new file renamed into its place has another one,
    // even when the bytes are the same.
    const ino_t inode = Stat(path).st_ino;
    EXPECT_EQ(SaveSettingChanges(path, {}).toStdString(), "");
    // The line holds A in quotes, which reads as A, so the new value has to be compared with the
    // value read and not with the text after '='.
    EXPECT_EQ(SaveSettingChanges(path, {{"widget", "City", "A"}}).toStdString(), "");
    EXPECT_EQ(Stat(path).st_ino, inode) << "a rewrite through QSaveFile would give a new inode";

    // Without changes there is nothing to create either, so the directory must stay missing along
    // with the file.
    const QString missing = m_dir.filePath("new/zavu.conf");
    EXPECT_EQ(SaveSettingChanges(missing, {}).toStdString(), "");
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(missing).absolutePath()));
}

// The first drag's save of the place, with zavu.conf a FIFO, waited in open() for a writer for ever and
// froze the widget; a link to /dev/zero was read until memory ran out; a link to a device, for root,
// replaced the device by a plain file. Each is refused at once, says why, and stays what it was.
TEST_F(SettingsFileTest, NeverWaitsOnOrReplacesWhatIsNotARegularFile)
{
    const QString fifo = m_dir.filePath("fifo.conf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString toZero = m_dir.filePath("zero.conf");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), toZero));
    const QString toNull = m_dir.filePath("null.conf");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), toNull));
    // Recorded before the saves, so that the device number can be compared afterwards.
    const struct stat null = Stat(QStringLiteral("/dev/null"));
    const struct
    {
        QString path;
        const char *reason;
    } cases[] = {
        {fifo, "it is a FIFO (named pipe), not a regular file"},
        {toZero, "it links to /dev/zero, which is a character device, not a regular file"},
        {toNull, "it links to /dev/null, which is a character device, not a regular file"},
    };
    const QStringList entries = Entries(m_dir.path());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        // Runs the save with a limit of 10 seconds, since an open() that waits for a writer would
        // otherwise hang the whole test run. An empty result means that the save did not finish in
        // time.
        const auto reason =
            WithinSeconds(10,
                          [&] {
                              return SaveSettingChanges(c.path, {{"window", "Position", "10,20"}});
                          },
                          {fifo});
        ASSERT_TRUE(reason) << "the save blocked";
        // The message is compared whole: the path as given, then the reason, which for a link
        // names the target and its kind.
        EXPECT_EQ(reason->toStdString(),
                  (c.path + QStringLiteral(": not written: ") + c.reason).toStdString());
        EXPECT_EQ(Entries(m_dir.path()), entries);
    }
    struct stat info = {};
    // lstat does not follow links, so it reports what stands at the path itself. The FIFO must not
    // have been replaced by a file.
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_TRUE(QFileInfo(toNull).isSymLink());
    EXPECT_TRUE(S_ISCHR(Stat(QStringLiteral("/dev/null")).st_mode));
    // Being a character device is not enough, since another one could stand there: st_rdev tells
    // which device it is.
    EXPECT_EQ(Stat(QStringLiteral("/dev/null")).st_rdev, null.st_rdev);

    // A device node of its own, where one may be made (root): it stays a device.
    const QString node = m_dir.filePath("node.conf");
    // mknod fails for a process without the privilege, and this part is then skipped. Unlike the
    // rows above, the path is the device itself with no link in between, so replacing it would
    // destroy the node.
    if (::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        EXPECT_TRUE(
            SaveSettingChanges(node, {{"window", "Position", "10,20"}}).contains(u"a character device"));
        EXPECT_TRUE(S_ISCHR(Stat(node).st_mode));
        EXPECT_EQ(Stat(node).st_rdev, makedev(1, 3));
    }
}

// The reader ignores a file over 1 MiB whole: the settings that would make it so are not written (the
// dialog once said they were applied, and the next start lost every setting), and a file that is
// already over is not rewritten either.
TEST_F(SettingsFileTest, WhatTheReaderWouldNotReadIsNotWritten)
{
    // 18 bytes of text, 1048536 of filler and a newline make 1048555, which is 21 under the limit.
    // The Province line added below takes 57 bytes: 11 up to the value, 45 for fifteen characters
    // of 3 bytes, and a newline. The file is readable, but the result would not be.
    const QByteArray nearlyFull = "[widget]\nCity = A\n" + QByteArray(1024 * 1024 - 40, '#') + '\n';
    // 18 + 1048576 + 1 = 1048595 bytes, 19 over the limit before anything is changed. The reason
    // therefore speaks of the size alone and not of what would be read back.
    const QByteArray over = "[widget]\nCity = A\n" + QByteArray(1024 * 1024, '#') + '\n';
    const struct
    {
        QByteArray before;
        const char *reason;
    } cases[] = {
        {nearlyFull, "larger than the 1 MiB that is read back"},
        {over, "larger than 1 MiB"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        const QString path = write(c.before);
        const QString reason = SaveSettingChanges(
            path, {{"widget", "Province", QStringLiteral("广西壮族自治区，一个很长的名字")}});
        EXPECT_TRUE(reason.startsWith(path + u':')) << reason.toStdString();
        EXPECT_TRUE(reason.contains(QLatin1StringView(c.reason))) << reason.toStdString();
        EXPECT_EQ(Bytes(path), c.before.toStdString());
        EXPECT_EQ(Entries(m_dir.path()), QStringList{"zavu.conf"});
    }
    // Within the limit it is written as ever.
    const QString path = write(nearlyFull);
    // A and B are one byte each, so the size stays at 1048555 and the same file that refused a new
    // line takes this change.
    EXPECT_EQ(SaveSettingChanges(path, {{"widget", "City", "B"}}).toStdString(), "");
}

// A file saved as GBK: its lines stay byte for byte whatever is changed, a key found only on such a line
// goes on a new UTF-8 line after it (the reader ignores the GBK one), and the reader takes the new value.
TEST_F(SettingsFileTest, LinesThatAreNotUtf8StayByteForByte)
{
    const QByteArray gbk = "[widget]\n"
                           "; \xCE\xD2\xB5\xC4\xC9\xE8\xD6\xC3\n"             // 我的设置
                           "Province = \xB9\xE3\xB6\xAB ; \xB9\xE3\xB6\xAB\n" // 广东 ; 广东
                           "City = \xC9\xEE\xDB\xDA\n"                        // 深圳
                           "[window]\n"
                           "Opacity = 80\n";
    // chopped(3) drops the final 80 and its newline. With 90 put there instead, the rest of the
    // expected bytes is the input itself. Opacity stands on a readable line and is changed in
    // place.
    expectSaved(gbk, {{"window", "Opacity", "90"}}, gbk.chopped(3).toStdString() + "90\n");
    // expectSaved writes gbk afresh, so Opacity is 80 again. The two new lines go after the last
    // line of [widget] and before [window]. As they stand below the GBK lines, they also win in
    // ReadLikeTheReader, which does not skip those.
    expectSaved(gbk, {{"widget", "Province", "广东"}, {"widget", "City", "深圳"}},
                "[widget]\n"
                "; \xCE\xD2\xB5\xC4\xC9\xE8\xD6\xC3\n"
                "Province = \xB9\xE3\xB6\xAB ; \xB9\xE3\xB6\xAB\n"
                "City = \xC9\xEE\xDB\xDA\n"
                "Province = 广东\n"
                "City = 深圳\n"
                "[window]\n"
                "Opacity = 80\n");
    // Reads the file left by the second expectSaved, this time with LoadSettings, which does skip
    // the GBK lines.
    QStringList args = {"--config", m_dir.filePath("zavu.conf")};
    const SettingsResult r = LoadSettings(args);
    EXPECT_EQ(r.settings.province, u"广东");
    EXPECT_EQ(r.settings.city, u"深圳");
    // One each for the old Province and City lines, which are still in the file. The GBK comment
    // line gives none.
    EXPECT_EQ(r.problems.size(), 2) << "the GBK lines are still named: "
                                    << r.problems.join(u'\n').toStdString();
}

} // namespace
