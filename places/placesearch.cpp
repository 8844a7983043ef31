/*
 * Ranks the directory's places against typed text and lists them by province. LoadPlaceEntries
 * makes the list that the other functions read. SearchPlaces gets a match rank for each place from
 * RankOf, files the place in a group by rank and administrative level, and then reads the groups
 * in order up to the limit. Results point into the caller's list, so that list must outlive them.
 */
#include "placesearch.h"

#include "directoryreader.h"

#include <array>

namespace {

// Best first and NoMatch last: SearchPlaces uses the value as an index and NoMatch as the number
// of real ranks.
enum class Rank { Exact, Prefix, Contains, NoMatch };

// spelled is the query without the spaces and apostrophes that may part its syllables ("xi'an").
Rank RankOf(const PlaceEntry &place, const QString &query, const QString &spelled)
{
    // Without the check for empty text, a query of apostrophes alone, which leaves spelled empty,
    // would match exactly each place that has no pinyin.
    const auto is = [](const QString &stored, const QString &wanted) {
        return !wanted.isEmpty() && stored.compare(wanted, Qt::CaseInsensitive) == 0;
    };
    const auto begins = [](const QString &stored, const QString &wanted) {
        return !wanted.isEmpty() && stored.startsWith(wanted, Qt::CaseInsensitive);
    };
    // 深圳 names 深圳市 as exactly as 深圳市 does.
    if (is(place.city, query) || is(place.city, query + u'市') || is(place.pinyin, spelled) ||
        is(place.initials, spelled))
        return Rank::Exact;
    if (begins(place.city, query) || begins(place.pinyin, spelled) || begins(place.initials, spelled))
        return Rank::Prefix;
    if (place.city.contains(query, Qt::CaseInsensitive))
        return Rank::Contains;
    return Rank::NoMatch;
}

PlaceLevel LevelOf(QStringView attribute)
{
    if (attribute == u"municipality")
        return PlaceLevel::Municipality;
    if (attribute == u"sub-provincial")
        return PlaceLevel::SubProvincial;
    if (attribute == u"capital")
        return PlaceLevel::Capital;
    if (attribute == u"prefecture")
        return PlaceLevel::Prefecture;
    // A missing or unknown Level ends here.
    return PlaceLevel::County;
}

} // namespace

QList<PlaceEntry> LoadPlaceEntries(const QString &cityDirectoryFile)
{
    // What a broken file held before its fault is still worth offering.
    QList<PlaceEntry> places;
    for (const DirectoryProvince &province : ReadCityDirectory(cityDirectoryFile).provinces) {
        if (!province.name)
            continue;
        for (const DirectoryCity &city : province.cities) {
            if (city.name && city.id)
                places.append(PlaceEntry{*province.name, *city.name, *city.id, city.pinyin, city.initials,
                                         LevelOf(city.level)});
        }
    }
    return places;
}

QList<const PlaceEntry *> SearchPlaces(const QList<PlaceEntry> &places, const QString &query, int limit)
{
    const QString wanted = query.trimmed();
    QString spelled = wanted;
    // Only the pinyin and initials are compared with this; the Chinese name is compared with
    // wanted, inner spaces kept.
    spelled.remove(u' ').remove(u'\'');
    QList<const PlaceEntry *> found;
    if (wanted.isEmpty() || limit <= 0)
        return found;
    // For each match, the places of each administrative rank, each in the directory's order.
    constexpr std::size_t kLevels = std::size_t(PlaceLevel::County) + 1;
    // Three ranks of five levels make 15 groups; a Prefix match on a Capital goes to 5 * 1 + 2 =
    // 7, after the Exact groups 0 to 4.
    std::array<QList<const PlaceEntry *>, kLevels * std::size_t(Rank::NoMatch)> ranked;
    for (const PlaceEntry &place : places) {
        const Rank rank = RankOf(place, wanted, spelled);
        if (rank != Rank::NoMatch)
            ranked[kLevels * std::size_t(rank) + std::size_t(place.level)].append(&place);
    }
    for (const QList<const PlaceEntry *> &group : ranked) {
        for (const PlaceEntry *place : group) {
            if (found.size() == limit)
                return found;
            found.append(place);
        }
    }
    return found;
}

QStringList Provinces(const QList<PlaceEntry> &places)
{
    QStringList provinces;
    for (const PlaceEntry &place : places) {
        // Keeps the place of the first occurrence, even if a province's entries are not adjacent.
        if (!provinces.contains(place.province))
            provinces.append(place.province);
    }
    return provinces;
}

QList<const PlaceEntry *> CitiesOf(const QList<PlaceEntry> &places, const QString &province)
{
    QList<const PlaceEntry *> cities;
    for (const PlaceEntry &place : places) {
        if (place.province == province)
            cities.append(&place);
    }
    return cities;
}
