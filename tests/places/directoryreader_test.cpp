/*
 * Checks ReadCityDirectory, which turns an XML file into provinces with their cities and reports a
 * status, a problem text, the first stray text and the line where reading ended. Input is either a
 * fixture or a string that Written stores in its own temporary folder. A file that breaks midway
 * still yields what was begun before the fault, so the tests check the tree as well as the status.
 */
#include "places/directoryreader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString Fixture(const char *name)
{
    return QStringLiteral(ZAVU_TEST_DATA "/") + QString::fromUtf8(name);
}

// The directory written to a file of its own, read back.
class Written
{
public:
    // Members are built before this body runs, so path() is already usable. EXPECT is used because
    // ASSERT returns from the function, which a constructor does not allow. The file is closed on
    // leaving, before a test reads it.
    explicit Written(const char *xml)
    {
        QFile file(path());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(xml);
    }
    QString path() const { return m_dir.filePath(QStringLiteral("CityID.xml")); }

private:
    // Removes the folder when destroyed, so a Written has to outlive each read of its path.
    QTemporaryDir m_dir;
};

TEST(ReadCityDirectory, KeepsTheTreeAsWritten)
{
    const CityDirectoryContents contents = ReadCityDirectory(Fixture("cities-small.xml"));
    EXPECT_EQ(contents.status, DirectoryStatus::Read);
    EXPECT_TRUE(contents.problem.isEmpty());
    EXPECT_FALSE(contents.strayText);
    // This and the line checks below depend on the fixture's layout; adding or removing a line
    // there shifts them.
    EXPECT_EQ(contents.endLine, 19);
    QStringList provinces;
    for (const DirectoryProvince &province : contents.provinces) {
        // The name may be absent, so it is tested before it is dereferenced.
        ASSERT_TRUE(province.name);
        EXPECT_EQ(province.element, u"Province");
        provinces << *province.name;
    }
    EXPECT_EQ(provinces,
              (QStringList{QStringLiteral("北京市"), QStringLiteral("广东省"), QStringLiteral("广东"),
                           QStringLiteral("AB"), QStringLiteral("Empty")}));
    // A province without cities stays in the list.
    EXPECT_TRUE(contents.provinces.last().cities.isEmpty());
    const DirectoryProvince &guangdong = contents.provinces[1];
    EXPECT_EQ(guangdong.line, 8);
    ASSERT_EQ(guangdong.cities.size(), 3);
    const DirectoryCity &shenzhen = guangdong.cities[1];
    EXPECT_EQ(shenzhen.element, u"City");
    EXPECT_EQ(shenzhen.name, QStringLiteral("深圳市"));
    EXPECT_EQ(shenzhen.id, QStringLiteral("101280601"));
    EXPECT_EQ(shenzhen.line, 10);
    // Unlike name and id, these are tested as plain strings, so the check does not tell an absent
    // attribute from an empty one.
    EXPECT_TRUE(shenzhen.pinyin.isEmpty());
    EXPECT_TRUE(shenzhen.latitude.isEmpty());
}

TEST(ReadCityDirectory, AbsentAttributesDifferFromEmptyOnes)
{
    // The two provinces and the two cities are opposites: the first province has no Name and the
    // second an empty one, while the first city has an empty Name and no ID and the second the
    // reverse.
    const Written file(R"(<r><p><c Name="" Pinyin="shenzhen" Initials="sz" Level="capital" Latitude=" 22.5"
                          Longitude="x"/></p><p Name=""><c ID=""/></p></r>)");
    const CityDirectoryContents contents = ReadCityDirectory(file.path());
    ASSERT_EQ(contents.provinces.size(), 2);
    EXPECT_FALSE(contents.provinces[0].name);
    // An absent name compares unequal to QString(), so this holds only for an attribute that is
    // present and empty.
    EXPECT_EQ(contents.provinces[1].name, QString());
    // value(0) gives a default city if the list is empty, so a failure shows up in the checks
    // below instead of as an access out of range.
    const DirectoryCity &first = contents.provinces[0].cities.value(0);
    EXPECT_EQ(first.name, QString());
    EXPECT_FALSE(first.id);
    EXPECT_EQ(first.pinyin, u"shenzhen");
    EXPECT_EQ(first.initials, u"sz");
    EXPECT_EQ(first.level, u"capital");
    EXPECT_EQ(first.latitude, u" 22.5"); // as written: reading the number is the caller's
    EXPECT_EQ(first.longitude, u"x");
    EXPECT_EQ(first.line, 2); // where the start tag ends
    const DirectoryCity &second = contents.provinces[1].cities.value(0);
    EXPECT_FALSE(second.name);
    EXPECT_EQ(second.id, QString());
}

// Only the first stray text of each level is kept, with how many elements came before it; text
// inside a city, comments, instructions, CDATA of white space and deeper elements are no part of it.
TEST(ReadCityDirectory, StrayTextIsPlacedAmongItsSiblings)
{
    // Among the provinces "top" follows only A, so before is 1, and "later" is dropped as the
    // second text. Inside B, "in B" follows cities 1 and 2, so before is 2, and "again" is
    // dropped.
    const Written file("<r><!-- c --><?pi x?>\n<p Name=\"A\"/>\n top <p Name=\"B\"><c Name=\"1\"/>\n"
                       "<c Name=\"2\">inside<d Name=\"3\"/></c>in B<c Name=\"4\"/>again</p>"
                       "<![CDATA[ ]]>later</r>");
    const CityDirectoryContents contents = ReadCityDirectory(file.path());
    EXPECT_EQ(contents.status, DirectoryStatus::Read);
    ASSERT_TRUE(contents.strayText);
    EXPECT_EQ(contents.strayText->before, 1);
    EXPECT_EQ(contents.strayText->line, 3);
    ASSERT_EQ(contents.provinces.size(), 2);
    EXPECT_FALSE(contents.provinces[0].strayText);
    const DirectoryProvince &b = contents.provinces[1];
    // Cities 1, 2 and 4; the nested <d> with Name 3 is not counted as a city.
    ASSERT_EQ(b.cities.size(), 3);
    EXPECT_EQ(b.cities[2].name, QStringLiteral("4"));
    ASSERT_TRUE(b.strayText);
    EXPECT_EQ(b.strayText->before, 2);
    EXPECT_EQ(b.strayText->line, 4);
}

TEST(ReadCityDirectory, BrokenFileStopsAtTheFault)
{
    const CityDirectoryContents truncated = ReadCityDirectory(Fixture("cities-truncated.xml"));
    EXPECT_EQ(truncated.status, DirectoryStatus::Broken);
    EXPECT_EQ(truncated.problem, u"Premature end of document.");
    EXPECT_EQ(truncated.endLine, 7);
    // Both provinces were begun: the second has no cities yet.
    ASSERT_EQ(truncated.provinces.size(), 2);
    EXPECT_EQ(truncated.provinces[0].cities.size(), 1);
    EXPECT_TRUE(truncated.provinces[1].cities.isEmpty());

    const Written badTag("<r><p Name=\"P\"><c Name=\"C\" ID=\"1\"/>\n<c Name=\"D\" ID=\"2\"></p>\n"
                         "<p Name=\"Q\"><c Name=\"E\" ID=\"3\"/></p></r>");
    const CityDirectoryContents mismatch = ReadCityDirectory(badTag.path());
    EXPECT_EQ(mismatch.status, DirectoryStatus::Broken);
    EXPECT_EQ(mismatch.problem, u"Opening and ending tag mismatch.");
    EXPECT_EQ(mismatch.endLine, 2);
    ASSERT_EQ(mismatch.provinces.size(), 1);
    EXPECT_EQ(mismatch.provinces[0].cities.size(), 2); // the city whose end is wrong was begun

    // Neither text has a root element, which counts as broken and not as a directory with no
    // provinces.
    for (const char *xml : {"", "<?xml version=\"1.0\"?>\n<!-- nothing -->\n"}) {
        SCOPED_TRACE(xml);
        const Written empty(xml);
        const CityDirectoryContents none = ReadCityDirectory(empty.path());
        EXPECT_EQ(none.status, DirectoryStatus::Broken);
        EXPECT_FALSE(none.problem.isEmpty());
        EXPECT_TRUE(none.provinces.isEmpty());
    }
}

TEST(ReadCityDirectory, MissingAndUnreadableFiles)
{
    const CityDirectoryContents missing = ReadCityDirectory(Fixture("no-such-file.xml"));
    EXPECT_EQ(missing.status, DirectoryStatus::Missing);
    EXPECT_EQ(missing.problem, u"no such file");

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const CityDirectoryContents directory = ReadCityDirectory(dir.path());
    EXPECT_EQ(directory.status, DirectoryStatus::Unreadable);
    EXPECT_EQ(directory.problem, u"is a directory");

    const Written locked("<r/>");
    ASSERT_TRUE(QFile::setPermissions(locked.path(), QFileDevice::Permissions{}));
    // A user such as root can open the file despite its permissions, and the case could not be
    // produced. Skipping only here keeps the checks above in force.
    QFile probe(locked.path());
    if (probe.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "running as a user whom permissions do not stop";
    const CityDirectoryContents unreadable = ReadCityDirectory(locked.path());
    EXPECT_EQ(unreadable.status, DirectoryStatus::Unreadable);
    // The exact wording is left open here, unlike in the two cases above.
    EXPECT_FALSE(unreadable.problem.isEmpty());
    EXPECT_TRUE(unreadable.provinces.isEmpty());
}

TEST(ReadCityDirectory, DeclaredEncodingIsDecoded)
{
    // The names are compared after decoding, so GBK bytes read as UTF-8 would fail here.
    const CityDirectoryContents contents = ReadCityDirectory(Fixture("cities-gbk.xml"));
    EXPECT_EQ(contents.status, DirectoryStatus::Read);
    ASSERT_EQ(contents.provinces.size(), 1);
    EXPECT_EQ(contents.provinces[0].name, QStringLiteral("广东省"));
    ASSERT_EQ(contents.provinces[0].cities.size(), 1);
    EXPECT_EQ(contents.provinces[0].cities[0].name, QStringLiteral("深圳市"));
}

} // namespace
