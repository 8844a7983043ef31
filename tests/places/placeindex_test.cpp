#include "places/placeindex.h"

#include "places/citydirectory.h"
#include "places/pinyin.h"

#include <gtest/gtest.h>

namespace {

QString Fixture(const char *name)
{
    return QStringLiteral(ZAVU_TEST_DATA "/") + QString::fromUtf8(name);
}

QStringList Names(const QList<Place> &places)
{
    QStringList names;
    for (const Place &place : places)
        names.append(place.province + u'/' + place.city);
    return names;
}

// A place needs a name, a code and both coordinates as numbers; its province's name may be missing.
TEST(LoadPlaces, TakesPlacesWithNameCodeAndCoordinates)
{
    const QList<Place> places = LoadPlaces(Fixture("cities-coordinates.xml"));
    EXPECT_EQ(Names(places), (QStringList{QStringLiteral("北京市/北京市"), QStringLiteral("北京市/海淀"),
                                          QStringLiteral("/无省名"), QStringLiteral("广东省/深圳市")}));
    ASSERT_EQ(places.size(), 4);
    EXPECT_EQ(places[3].code, u"101280601");
    EXPECT_DOUBLE_EQ(places[3].latitude, 22.5431);
    EXPECT_DOUBLE_EQ(places[3].longitude, 114.0579);
    EXPECT_EQ(places.capacity(), places.size()); // kept for the gateway's life
}

// Unlike the place search, the gateway takes nothing from a file that is not whole.
TEST(LoadPlaces, BrokenOrMissingFilesGiveNothing)
{
    for (const char *name : {"cities-truncated.xml", "cities-empty.xml", "no-such-file.xml"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(LoadPlaces(Fixture(name)).isEmpty());
    }
    EXPECT_TRUE(LoadPlaces(QStringLiteral(ZAVU_TEST_DATA)).isEmpty()); // a directory
    // Whole, but without coordinates.
    EXPECT_TRUE(LoadPlaces(Fixture("cities-small.xml")).isEmpty());
}

TEST(DistanceKm, GreatCircle)
{
    EXPECT_DOUBLE_EQ(DistanceKm(39.9, 116.4, 39.9, 116.4), 0);
    // Beijing to Shanghai, about 1,068 km; a quarter of the equator, about 10,008 km.
    EXPECT_NEAR(DistanceKm(39.9050, 116.4053, 31.2304, 121.4737), 1068, 2);
    EXPECT_NEAR(DistanceKm(0, 0, 0, 90), 10007.5, 1);
    EXPECT_NEAR(DistanceKm(0, 0, 0, 180), DistanceKm(90, 0, -90, 0), 1e-6);
    EXPECT_DOUBLE_EQ(DistanceKm(22.5, 114.0, 39.9, 116.4), DistanceKm(39.9, 116.4, 22.5, 114.0));
}

TEST(NearestPlace, ByDistanceFirstListedOnATie)
{
    EXPECT_EQ(NearestPlace({}, 39.9, 116.4), nullptr);
    const QList<Place> places = LoadPlaces(Fixture("cities-coordinates.xml"));
    EXPECT_EQ(NearestPlace(places, 39.96, 116.30)->city, u"海淀");
    EXPECT_EQ(NearestPlace(places, 39.91, 116.41)->city, u"北京市");
    EXPECT_EQ(NearestPlace(places, 22.0, 113.0)->city, u"深圳市");
    const QList<Place> twice{places[0], places[0]};
    EXPECT_EQ(NearestPlace(twice, 0, 0), &twice[0]);
}

// Every place can be found by the pinyin the widget sends for it: its listed name's, or that of
// the short name a person types (北京 for 北京市), which the city directory matches too.
TEST(PlaceIndex, FindsEveryPlaceByThePinyinTheWidgetSends)
{
    const PlaceIndex index(LoadPlaces(CityDirectoryFile(QStringLiteral(ZAVU_SOURCE_DIR))));
    ASSERT_GT(index.places().size(), 3000);
    for (const Place &place : index.places()) {
        for (qsizetype length = 1; length <= place.city.size(); ++length) {
            const QString pinyin = QString::fromLatin1(HanziToPinyin(place.city.left(length)));
            if (pinyin.isEmpty())
                continue;
            ASSERT_EQ(index.withPinyin(pinyin, place.code), &place) << place.city.toStdString();
            ASSERT_NE(index.withPinyin(pinyin), nullptr);
        }
        ASSERT_EQ(index.withCode(place.code)->code, place.code);
    }
    const struct
    {
        const char *pinyin;
        const char *city;
    } firstListed[] = {{"beijing", "北京市"},
                       {"beijingshi", "北京市"},
                       {"chaoyang", "朝阳"},
                       {"guangzhou", "广州市"},
                       {"wulumuqi", "乌鲁木齐市"}};
    for (const auto &c : firstListed)
        EXPECT_EQ(index.withPinyin(QString::fromLatin1(c.pinyin))->city, QString::fromUtf8(c.city))
            << c.pinyin;
    EXPECT_EQ(index.withPinyin(QStringLiteral("nowhere")), nullptr);
    EXPECT_EQ(index.withPinyin(QString()), nullptr);
}

TEST(PlaceIndex, ByCodeAndPreferredAmongNamesakes)
{
    const PlaceIndex index(LoadPlaces(Fixture("cities-coordinates.xml")));
    EXPECT_EQ(index.withCode(QStringLiteral("101010200"))->city, u"海淀");
    EXPECT_EQ(index.withCode(QStringLiteral("101010300")), nullptr); // listed without a longitude
    EXPECT_EQ(index.withCode(QString()), nullptr);
    // 北京市 and 北 (any beginning of a name) share "bei"; 海淀 has its own.
    EXPECT_EQ(index.withPinyin(QStringLiteral("bei"))->code, u"101010100");
    EXPECT_EQ(index.withPinyin(QStringLiteral("haidian"), QStringLiteral("101280601"))->city, u"海淀");
    EXPECT_EQ(index.withPinyin(QStringLiteral("shen"), QStringLiteral("101280601"))->city, u"深圳市");
}

} // namespace
