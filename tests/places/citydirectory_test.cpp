/*
 * Checks FindCityID, which looks up a city's ID in an XML directory by province and city name.
 * Tables of names go through ExpectLookups, which makes one search per row and compares whether a
 * city was found and its ID. Tests on bad files also call FindCityID directly to check the status
 * and the problem text. The directory comes from a fixture, from the source tree, or from a file
 * written to a temporary folder.
 */
#include "places/citydirectory.h"

#include "support/messageboxrecorder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// ZAVU_TEST_DATA has to expand to a string literal, because it is joined to "/" at compile time.
QString Fixture(const char *name)
{
    return QStringLiteral(ZAVU_TEST_DATA "/") + QString::fromUtf8(name);
}

struct Lookup
{
    const char16_t *province;
    const char16_t *city;
    const char *expected; // nullptr: nothing found
};

// Usable for files that cannot be parsed or opened as well: a row with a null expected then states
// that the search fails quietly, with found false and no ID.
void ExpectLookups(const QString &file, std::initializer_list<Lookup> lookups)
{
    for (const Lookup &l : lookups) {
        const QString province = QString::fromUtf16(l.province);
        const QString city = QString::fromUtf16(l.city);
        SCOPED_TRACE((province + QStringLiteral(" + ") + city).toStdString());
        const CityDirectorySearch search = FindCityID(file, province, city);
        // Only Missing is ruled out. A mistyped fixture name would otherwise satisfy every row
        // that expects nothing.
        EXPECT_NE(search.status, CityDirectorySearch::Status::Missing);
        EXPECT_EQ(search.found, l.expected != nullptr);
        // A failed search has to leave the ID empty too, so a caller that ignores found does not
        // pick up another city's ID.
        EXPECT_EQ(search.cityId, l.expected ? QString::fromUtf8(l.expected) : QString());
    }
}

TEST(FindCityID, MatchingRules)
{
    // A stored name matches when it begins with the wanted one. 广东 fits both 广东省 and 广东; 佛山 is not
    // in the first, so the search goes on to the second and gives 101280800. A matching province
    // without the city therefore does not end the search.
    ExpectLookups(Fixture("cities-small.xml"),
                  {
                      {u"北京", u"北京", "101010100"},
                      {u"北京市", u"海淀", "101010200"},
                      {u"广东省", u"深圳市", "101280601"},
                      {u"广东省", u"深圳", "101280601"}, // earlier of two matching cities
                      {u"广东", u"佛山", "101280800"},   // only the later province has it
                      {u"广东", u"", nullptr},           // an empty name matches nothing
                      {u"", u"深圳", nullptr},
                      {u"广东", u"广州", "101280101"},
                      {u"广东省份", u"深圳", nullptr}, // wanted longer than stored never matches
                      {u"东", u"深圳", nullptr},       // not a beginning
                      {u"广东省", u"深圳市南山", nullptr},
                      {u"ab", u"X", nullptr}, // case-sensitive
                      {u"AB", u"X", "1"},
                      {u"", u"", nullptr}, // a failed location: no place, not the last listed one
                      {u"上海", u"上海", nullptr},
                  });
}

TEST(FindCityID, ShippedDirectory)
{
    // These rows depend on the data in the source tree, so editing that list can fail them without
    // any change to the search.
    ExpectLookups(CityDirectoryFile(QStringLiteral(ZAVU_SOURCE_DIR)),
                  {
                      {u"广东", u"深圳", "101280601"},
                      {u"广东省", u"深圳市", "101280601"},
                      {u"北京", u"北京", "101010100"},
                      {u"北京市", u"北京市", "101010100"},
                      {u"上海", u"上海", "101020100"},
                      {u"广东省", u"广州市", "101280101"},
                      {u"广东", u"番禺", "101280102"},
                      {u"新疆维吾尔自治区", u"乌鲁木齐市", "101130101"},
                      {u"内蒙古", u"锡林郭勒盟", "101080902"},
                      {u"河北省", u"承德市", "101090402"},
                      {u"台湾", u"台北", nullptr},
                      {u"", u"", nullptr}, // matched 海口 once: a wrong city's weather
                  });
}

TEST(FindCityID, GbkDeclaredFile)
{
    // The wanted names are UTF-16, so they match only if the file's bytes were decoded by the
    // encoding it declares.
    ExpectLookups(Fixture("cities-gbk.xml"), {{u"广东", u"深圳", "101280601"}});
}

TEST(FindCityID, CommentsInstructionsAndDeeperLevelsAreNotRead)
{
    ExpectLookups(Fixture("cities-lenient.xml"), {{u"广东", u"深圳", "101280601"}, {u"上海", u"", nullptr}});
}

TEST(FindCityID, MalformedFilesMatchNothing)
{
    // cities-truncated.xml lists 深圳市 before it breaks off, yet the search must find nothing: a
    // match does not count unless the whole file can be read.
    for (const char *name : {"cities-truncated.xml", "cities-no-name.xml", "cities-no-id.xml",
                             "cities-text.xml", "cities-empty.xml"}) {
        SCOPED_TRACE(name);
        ExpectLookups(Fixture(name), {{u"广东", u"深圳", nullptr}});
        const CityDirectorySearch search = FindCityID(Fixture(name), u"广东", u"深圳");
        EXPECT_EQ(search.status, CityDirectorySearch::Status::Malformed);
        EXPECT_FALSE(search.found);
        // Only the beginning is compared here, as the line number and the fault differ from file
        // to file.
        EXPECT_TRUE(search.problem.startsWith(u"line ")) << search.problem.toStdString();
    }
}

// zavu city prints the problem: which fault, and where, is part of what it says.
TEST(FindCityID, MalformedFilesSayWhatAndWhere)
{
    const struct
    {
        const char *xml;
        const char16_t *province;
        const char16_t *city;
        const char *problem;
    } cases[] = {
        {"<r>\n<p Name=\"P\">\n<c ID=\"1\"/></p></r>", u"P", u"C", "line 3: <c> without attribute Name"},
        {"<r><p Name=\"P\"><c Name=\"C\"/></p></r>", u"P", u"C", "line 1: <c> without attribute ID"},
        {"<r>\n<p Name=\"Q\"/>\n<q/></r>", u"P", u"C", "line 3: <q> without attribute Name"},
        // Among the cities of the province searched: where the text is.
        {"<r><p Name=\"P\">\nx<c Name=\"C\" ID=\"1\"/></p>\n</r>", u"P", u"C",
         "line 2: text where an element belongs"},
        {"<r><p Name=\"P\"><c Name=\"D\" ID=\"1\"/>\nx</p>\n</r>", u"P", u"C",
         "line 2: text where an element belongs"},
        // Among the provinces: found once the file has been read through, at its end.
        {"<r>x\n<p Name=\"P\"><c Name=\"C\" ID=\"1\"/></p>\n</r>\n", u"P", u"C",
         "line 4: text where an element belongs"},
        {"<r><p Name=\"P\"><c Name=\"C\" ID=\"1\"/></p>x\n\n</r>", u"P", u"C",
         "line 3: text where an element belongs"},
        // A fault the search reaches comes before a later break in the XML.
        {"<r><p Name=\"P\"><c/></p>\n\n<p", u"P", u"C", "line 1: <c> without attribute Name"},
        {"<r><p Name=\"P\"><c Name=\"C\" ID=\"1\"/></p>\n\n<p", u"P", u"C",
         "line 3: Premature end of document."},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // All cases share this path, so each one replaces the content the previous one left.
    const QString file = dir.filePath(QStringLiteral("CityID.xml"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.xml);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.xml);
        // Closing flushes the buffered text. Without it the search could read an empty file, since
        // f lives until the end of the loop body.
        f.close();
        const CityDirectorySearch search = FindCityID(file, c.province, c.city);
        EXPECT_EQ(search.status, CityDirectorySearch::Status::Malformed);
        EXPECT_FALSE(search.found);
        EXPECT_EQ(search.problem, QString::fromUtf8(c.problem));
    }
}

// The caller decides what the user sees: the weather cycle tells of it, zavu city prints it.
TEST(FindCityID, MissingFileIsReportedWithoutMessageBox)
{
    // Created before the search so that a box shown during it would be recorded.
    MessageBoxRecorder boxes;
    const CityDirectorySearch search = FindCityID(Fixture("no-such-file.xml"), u"广东", u"深圳");
    EXPECT_EQ(search.status, CityDirectorySearch::Status::Missing);
    EXPECT_FALSE(search.found);
    EXPECT_TRUE(search.cityId.isEmpty());
    EXPECT_EQ(search.problem, u"no such file");
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST(FindCityID, UnreadableFileIsSearchedWithoutMatch)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MessageBoxRecorder boxes;
    // A directory where the file should be cannot be read as one.
    ExpectLookups(dir.path(), {{u"广东", u"深圳", nullptr}});
    // Even with both names empty the file is tried: the status has to be Unreadable, not a plain
    // failure to match.
    const CityDirectorySearch search = FindCityID(dir.path(), u"", u"");
    EXPECT_EQ(search.status, CityDirectorySearch::Status::Unreadable);
    EXPECT_EQ(search.problem, u"is a directory");
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST(FindCityID, EditedFileTakesEffectAtNextCall)
{
    // Both versions have the same path and the same length and differ only in the ID, so a result
    // remembered from the first call would still say 1 and fail the second lookup.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("CityID.xml"));
    // The QFile is closed when the lambda returns, so the text is on disk before the next lookup.
    // A failed ASSERT leaves only the lambda, not the test.
    const auto write = [&](const char *xml) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(xml);
    };
    write(R"(<c><p Name="P"><c Name="C" ID="1"/></p></c>)");
    ExpectLookups(file, {{u"P", u"C", "1"}});
    write(R"(<c><p Name="P"><c Name="C" ID="2"/></p></c>)");
    ExpectLookups(file, {{u"P", u"C", "2"}});
}

} // namespace
