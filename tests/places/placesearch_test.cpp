#include "places/placesearch.h"

#include "places/citydirectory.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

namespace {

QString Fixture(const char *name)
{
    return QStringLiteral(ZAVU_TEST_DATA "/") + QString::fromUtf8(name);
}

const QList<PlaceEntry> &Shipped()
{
    static const QList<PlaceEntry> places =
        LoadPlaceEntries(CityDirectoryFile(QStringLiteral(ZAVU_SOURCE_DIR)));
    return places;
}

QStringList Names(const QList<const PlaceEntry *> &found)
{
    QStringList names;
    for (const PlaceEntry *place : found)
        names.append(place->province + u'/' + place->city);
    return names;
}

TEST(PlaceSearch, ShippedDirectoryIsSpelled)
{
    const QList<PlaceEntry> &places = Shipped();
    // 3,184 places in the weather service's list for the mainland, 31 provincial divisions.
    ASSERT_EQ(places.size(), 3184);
    EXPECT_EQ(Provinces(places).size(), 31);
    const auto shenzhen = std::find_if(places.begin(), places.end(),
                                       [](const PlaceEntry &p) { return p.code == u"101280601"; });
    ASSERT_NE(shenzhen, places.end());
    EXPECT_EQ(shenzhen->province, u"广东省");
    EXPECT_EQ(shenzhen->city, u"深圳市");
    EXPECT_EQ(shenzhen->pinyin, u"shenzhen");
    EXPECT_EQ(shenzhen->initials, u"sz");
    EXPECT_EQ(shenzhen->level, PlaceLevel::SubProvincial);

    // The ranks from the list's division codes: 4 municipalities, 15 sub-provincial cities (10 of
    // them capitals), the 17 other capitals, and every other prefecture's seat.
    std::map<PlaceLevel, int> levels;
    for (const PlaceEntry &place : places)
        ++levels[place.level];
    EXPECT_EQ(levels[PlaceLevel::Municipality], 4);
    EXPECT_EQ(levels[PlaceLevel::SubProvincial], 15);
    EXPECT_EQ(levels[PlaceLevel::Capital], 17);
    EXPECT_EQ(levels[PlaceLevel::Prefecture], 302);
    const auto levelOf = [&](const char16_t *city) {
        const auto found = std::find_if(places.begin(), places.end(), [&](const PlaceEntry &p) {
            return p.city == QString::fromUtf16(city);
        });
        return found == places.end() ? std::optional<PlaceLevel>() : found->level;
    };
    EXPECT_EQ(levelOf(u"北京市"), PlaceLevel::Municipality);
    EXPECT_EQ(levelOf(u"石家庄市"), PlaceLevel::Capital);
    EXPECT_EQ(levelOf(u"苏州市"), PlaceLevel::Prefecture);
    EXPECT_EQ(levelOf(u"海淀"), PlaceLevel::County);
    EXPECT_EQ(levelOf(u"东方市"), PlaceLevel::County) << "administered by its province directly";
}

struct FirstResult
{
    const char16_t *query;
    const char16_t *province;
    const char16_t *city;
};

// Places and provinces as the weather service's city list has them; where several places match
// equally, the highest administrative rank wins, then the list's order.
TEST(PlaceSearch, FirstResultInShippedDirectory)
{
    const FirstResult cases[] = {
        {u"shenzhen", u"广东省", u"深圳市"},
        {u"ShenZhen", u"广东省", u"深圳市"},
        {u"shenz", u"广东省", u"深圳市"},
        {u"深圳", u"广东省", u"深圳市"},
        {u"深圳市", u"广东省", u"深圳市"},
        {u"圳", u"广东省", u"深圳市"},
        {u"  shenzhen\t", u"广东省", u"深圳市"},
        {u"sz", u"广东省", u"深圳市"}, // sub-provincial, before the prefecture-level 朔州, 苏州, 随州, 宿州
        {u"SZ", u"广东省", u"深圳市"},
        {u"bj", u"北京市", u"北京市"},
        {u"beijing", u"北京市", u"北京市"},
        {u"xian", u"陕西省", u"西安市"}, // before the districts of that name in 黑龙江 and 吉林
        {u"xi'an", u"陕西省", u"西安市"},
        {u"xa", u"陕西省", u"西安市"},
        {u"西安", u"陕西省", u"西安市"},
        {u"gz", u"广东省", u"广州市"}, // before 赣州市 (江西 is listed before 广东) and 贵州's places
        {u"nj", u"江苏省", u"南京市"},
        {u"dl", u"辽宁省", u"大连市"}, // sub-provincial, before 东丽 (天津), a district
        {u"tj", u"天津市", u"天津市"},
        {u"hf", u"安徽省", u"合肥市"}, // a capital
        {u"guangzhou", u"广东省", u"广州市"},
        {u"shen zhen", u"广东省", u"深圳市"},
        {u"zhongxian", u"重庆市", u"忠县"},
        {u"zx", u"重庆市", u"忠县"},
        {u"haidian", u"北京市", u"海淀"},
        {u"淀", u"北京市", u"海淀"},
        {u"阳", u"山西省", u"阳泉市"}, // beginning with it before containing it (沈阳市, listed earlier)
        {u"chongqing", u"重庆市", u"重庆市"},
        {u"乌鲁木齐", u"新疆维吾尔自治区", u"乌鲁木齐市"}, // not spelled: found by its Chinese name
    };
    for (const FirstResult &c : cases) {
        const QString query = QString::fromUtf16(c.query);
        SCOPED_TRACE(query.toStdString());
        const QList<const PlaceEntry *> found = SearchPlaces(Shipped(), query);
        ASSERT_FALSE(found.isEmpty());
        EXPECT_EQ(found.first()->province, QString::fromUtf16(c.province));
        EXPECT_EQ(found.first()->city, QString::fromUtf16(c.city));
    }
}

TEST(PlaceSearch, RanksExactThenPrefixThenContains)
{
    // Exact pinyin (西安市, then the districts 西安 in the list's order) before the pinyin beginning
    // with it (咸阳市, 献县).
    const QStringList xian = Names(SearchPlaces(Shipped(), QStringLiteral("xian")));
    ASSERT_GE(xian.size(), 5);
    EXPECT_EQ(xian.mid(0, 3), (QStringList{QStringLiteral("陕西省/西安市"), QStringLiteral("黑龙江省/西安"),
                                           QStringLiteral("吉林省/西安")}));
    EXPECT_TRUE(xian.contains(QStringLiteral("陕西省/咸阳市")));
    EXPECT_TRUE(xian.contains(QStringLiteral("河北省/献县")));

    // The cities matching sz by rank: 深圳 (sub-provincial), then the prefecture-level cities in the
    // list's order, then counties and districts such as 石柱 (重庆) in theirs.
    const QStringList sz = Names(SearchPlaces(Shipped(), QStringLiteral("sz")));
    ASSERT_GE(sz.size(), 6);
    EXPECT_EQ(sz.mid(0, 6), (QStringList{QStringLiteral("广东省/深圳市"), QStringLiteral("山西省/朔州市"),
                                         QStringLiteral("江苏省/苏州市"), QStringLiteral("湖北省/随州市"),
                                         QStringLiteral("安徽省/宿州市"), QStringLiteral("重庆市/石柱")}));
    // The same place whichever way it is typed.
    for (const char16_t *query : {u"深圳", u"shenzhen", u"深圳市", u"sz"})
        EXPECT_EQ(Names(SearchPlaces(Shipped(), QString::fromUtf16(query), 1)),
                  QStringList{QStringLiteral("广东省/深圳市")})
            << QString::fromUtf16(query).toStdString();
    // bj: the municipality before the prefecture-level 宝鸡 and 毕节 and the counties.
    const QStringList bj = Names(SearchPlaces(Shipped(), QStringLiteral("bj")));
    ASSERT_GE(bj.size(), 3);
    EXPECT_EQ(bj.front(), QStringLiteral("北京市/北京市"));
    EXPECT_LT(bj.indexOf(QStringLiteral("陕西省/宝鸡市")), bj.indexOf(QStringLiteral("贵州省/毕节市")));

    // A Chinese name: the name itself or with 市 (the seat first), then the names beginning with it.
    const QStringList chaoyang = Names(SearchPlaces(Shipped(), QStringLiteral("朝阳")));
    EXPECT_EQ(chaoyang.mid(0, 4),
              (QStringList{QStringLiteral("辽宁省/朝阳市"), QStringLiteral("北京市/朝阳"),
                           QStringLiteral("吉林省/朝阳"), QStringLiteral("辽宁省/朝阳县")}));
}

TEST(PlaceSearch, NothingFoundAndLimits)
{
    for (const char16_t *query : {u"", u"   ", u"\t\n", u"qqqq", u"台北", u"urumqi", u"'"}) {
        SCOPED_TRACE(QString::fromUtf16(query).toStdString());
        EXPECT_TRUE(SearchPlaces(Shipped(), QString::fromUtf16(query)).isEmpty());
    }
    EXPECT_EQ(SearchPlaces(Shipped(), QStringLiteral("s")).size(), 50);
    EXPECT_EQ(SearchPlaces(Shipped(), QStringLiteral("s"), 3).size(), 3);
    EXPECT_EQ(SearchPlaces(Shipped(), QStringLiteral("sz"), 1).size(), 1);
    EXPECT_TRUE(SearchPlaces(Shipped(), QStringLiteral("s"), 0).isEmpty());
    EXPECT_TRUE(SearchPlaces({}, QStringLiteral("sz")).isEmpty());
}

// Whatever the generator made of a name, its spelling must fit the Chinese name: one initial a
// character, the pinyin beginning with the same letter and holding the initials in order.
TEST(PlaceSearch, ShippedSpellingsFitTheirNames)
{
    static const QRegularExpression letters(QStringLiteral("^[a-z]+$"));
    int spelled = 0;
    for (const PlaceEntry &place : Shipped()) {
        SCOPED_TRACE((place.city + u' ' + place.pinyin + u' ' + place.initials).toStdString());
        EXPECT_EQ(place.pinyin.isEmpty(), place.initials.isEmpty());
        if (place.pinyin.isEmpty())
            continue;
        ++spelled;
        EXPECT_TRUE(letters.match(place.pinyin).hasMatch());
        EXPECT_TRUE(letters.match(place.initials).hasMatch());
        EXPECT_EQ(place.pinyin.front(), place.initials.front());
        qsizetype at = 0;
        for (const QChar initial : place.initials) {
            at = place.pinyin.indexOf(initial, at);
            ASSERT_GE(at, 0);
            ++at;
        }
        if (place.initials.size() != place.city.size()) {
            // A prefecture seat, stored under the prefecture's full name (深圳市, 大理白族自治州,
            // 临高县 for a county of Hainan) and spelled by its own shorter one.
            EXPECT_LT(place.initials.size(), place.city.size());
            EXPECT_TRUE(QStringLiteral("市州区县").contains(place.city.back()));
        }
    }
    // Most of the list's English names are the pinyin of the Chinese ones.
    EXPECT_GT(spelled, 2800);
}

struct FixtureFile
{
    const char *file;
    QStringList codes;
};

TEST(PlaceSearch, FaultyFilesGiveWhatWasReadBeforeTheFault)
{
    const FixtureFile cases[] = {
        {"cities-truncated.xml", {QStringLiteral("101280601")}},
        {"cities-no-name.xml", {QStringLiteral("101280601")}}, // the province without a name is passed over
        {"cities-no-id.xml", {}},
        {"cities-text.xml", {QStringLiteral("101280601")}},
        {"cities-lenient.xml", {QStringLiteral("101280601")}},
        {"cities-gbk.xml", {QStringLiteral("101280601")}},
        {"cities-empty.xml", {}},
        {"no-such-file.xml", {}},
    };
    for (const FixtureFile &c : cases) {
        SCOPED_TRACE(c.file);
        const QList<PlaceEntry> places = LoadPlaceEntries(Fixture(c.file));
        QStringList codes;
        for (const PlaceEntry &place : places)
            codes.append(place.code);
        EXPECT_EQ(codes, c.codes);
        for (const PlaceEntry &place : places) {
            EXPECT_EQ(place.province, u"广东省");
            EXPECT_TRUE(place.city.startsWith(u"深圳"));
            EXPECT_TRUE(place.pinyin.isEmpty());
        }
    }
    // A directory where the file should be.
    EXPECT_TRUE(LoadPlaceEntries(QStringLiteral(ZAVU_TEST_DATA)).isEmpty());
    // Found by name, though not spelled.
    EXPECT_EQ(Names(SearchPlaces(LoadPlaceEntries(Fixture("cities-truncated.xml")), QStringLiteral("深圳"))),
              QStringList{QStringLiteral("广东省/深圳市")});
}

TEST(PlaceSearch, ProvincesAndTheirCities)
{
    const QList<PlaceEntry> small = LoadPlaceEntries(Fixture("cities-small.xml"));
    // Provinces with places, in order; 广东 and 广东省 are two.
    EXPECT_EQ(Provinces(small), (QStringList{QStringLiteral("北京市"), QStringLiteral("广东省"),
                                             QStringLiteral("广东"), QStringLiteral("AB")}));
    EXPECT_EQ(Names(CitiesOf(small, QStringLiteral("广东省"))),
              (QStringList{QStringLiteral("广东省/广州市"), QStringLiteral("广东省/深圳市"),
                           QStringLiteral("广东省/深圳湾")}));
    EXPECT_EQ(Names(CitiesOf(small, QStringLiteral("广东"))), QStringList{QStringLiteral("广东/佛山市")});
    EXPECT_TRUE(CitiesOf(small, QStringLiteral("Empty")).isEmpty());
    EXPECT_TRUE(CitiesOf(small, QStringLiteral("广")).isEmpty());

    const QStringList provinces = Provinces(Shipped());
    EXPECT_EQ(provinces.first(), u"北京市");
    EXPECT_TRUE(provinces.contains(QStringLiteral("广东省")));
    const QList<const PlaceEntry *> guangdong = CitiesOf(Shipped(), QStringLiteral("广东省"));
    ASSERT_FALSE(guangdong.isEmpty());
    EXPECT_EQ(guangdong.first()->city, u"广州市"); // the province's capital heads the list
    int total = 0;
    for (const QString &province : provinces)
        total += int(CitiesOf(Shipped(), province).size());
    EXPECT_EQ(total, Shipped().size());
}

} // namespace
