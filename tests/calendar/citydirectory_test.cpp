#include "calendar/citydirectory.h"

#include "support/messageboxrecorder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString Fixture(const char *name)
{
    return QStringLiteral(ZAVU_TEST_DATA "/") + QString::fromUtf8(name);
}

struct Lookup
{
    const char16_t *province;
    const char16_t *city;
    const char *expected; // nullptr: the caller's value stays
};

void ExpectLookups(const QString &file, std::initializer_list<Lookup> lookups)
{
    for (const Lookup &l : lookups) {
        const QString province = QString::fromUtf16(l.province);
        const QString city = QString::fromUtf16(l.city);
        SCOPED_TRACE((province + QStringLiteral(" + ") + city).toStdString());
        QString cityId = QStringLiteral("unchanged");
        EXPECT_TRUE(FindCityID(province, city, cityId, file));
        EXPECT_EQ(cityId, l.expected ? QString::fromUtf8(l.expected) : QStringLiteral("unchanged"));
    }
}

TEST(FindCityID, MatchingRules)
{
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
    ExpectLookups(Fixture("cities-gbk.xml"), {{u"广东", u"深圳", "101280601"}});
}

TEST(FindCityID, CommentsInstructionsAndDeeperLevelsAreNotRead)
{
    ExpectLookups(Fixture("cities-lenient.xml"), {{u"广东", u"深圳", "101280601"}, {u"上海", u"", nullptr}});
}

TEST(FindCityID, MalformedFilesMatchNothing)
{
    for (const char *name : {"cities-truncated.xml", "cities-no-name.xml", "cities-no-id.xml",
                             "cities-text.xml", "cities-empty.xml"}) {
        SCOPED_TRACE(name);
        ExpectLookups(Fixture(name), {{u"广东", u"深圳", nullptr}});
        const CityDirectorySearch search = SearchCityDirectory(Fixture(name), u"广东", u"深圳");
        EXPECT_EQ(search.status, CityDirectorySearch::Malformed);
        EXPECT_FALSE(search.found);
        EXPECT_TRUE(search.problem.startsWith(u"line ")) << search.problem.toStdString();
    }
}

TEST(FindCityID, MissingFileShowsMessageBoxAndReturnsFalse)
{
    MessageBoxRecorder boxes;
    QString cityId = QStringLiteral("unchanged");
    EXPECT_FALSE(
        FindCityID(QStringLiteral("广东"), QStringLiteral("深圳"), cityId, Fixture("no-such-file.xml")));
    EXPECT_EQ(cityId, u"unchanged");
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("更新标志文件不存在！")});
}

TEST(FindCityID, UnreadableFileIsSearchedWithoutMatch)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MessageBoxRecorder boxes;
    // A directory where the file should be cannot be read as one.
    ExpectLookups(dir.path(), {{u"广东", u"深圳", nullptr}});
    EXPECT_EQ(SearchCityDirectory(dir.path(), u"", u"").status, CityDirectorySearch::Unreadable);
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST(FindCityID, EditedFileTakesEffectAtNextCall)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("CityID.xml"));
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
