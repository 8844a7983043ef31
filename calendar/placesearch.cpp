/*
 * Reads a directory of places from XML into a flat list and answers queries on it.
 * LoadPlaceEntries fills the list once; the other functions take it as an argument, and
 * SearchPlaces and CitiesOf return pointers into it, so the list must outlive their results
 * unchanged. A search ranks each place by how well it matches, then by administrative level, then
 * by its position in the file.
 */
#include "placesearch.h"

#include <QFile>
#include <QXmlStreamReader>

#include <array>

namespace {

// The order matters: SearchPlaces uses the values as indices, best match first, and NoMatch, being
// last, as the number of real ranks.
enum Rank { Exact, Prefix, Contains, NoMatch };

// spelled is the query without the spaces and apostrophes that may part its syllables ("xi'an").
Rank RankOf(const PlaceEntry &place, const QString &query, const QString &spelled)
{
    // An empty text must match nothing: a query of a lone apostrophe leaves spelled empty, which
    // would equal a missing Pinyin and be a prefix of every name.
    const auto is = [](const QString &stored, const QString &wanted) {
        return !wanted.isEmpty() && stored.compare(wanted, Qt::CaseInsensitive) == 0;
    };
    const auto begins = [](const QString &stored, const QString &wanted) {
        return !wanted.isEmpty() && stored.startsWith(wanted, Qt::CaseInsensitive);
    };
    // 深圳 names 深圳市 as exactly as 深圳市 does.
    if (is(place.city, query) || is(place.city, query + u'市') || is(place.pinyin, spelled) ||
        is(place.initials, spelled))
        return Exact;
    if (begins(place.city, query) || begins(place.pinyin, spelled) || begins(place.initials, spelled))
        return Prefix;
    // Only the name is searched inside, so 圳 finds 深圳市 but "zhen" does not find "shenzhen". The
    // query is not empty here, as SearchPlaces has returned by then.
    if (place.city.contains(query, Qt::CaseInsensitive))
        return Contains;
    return NoMatch;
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
    // A missing or unknown level counts as a county, the last group within each rank.
    return PlaceLevel::County;
}

} // namespace

QList<PlaceEntry> LoadPlaceEntries(const QString &cityDirectoryFile)
{
    QList<PlaceEntry> places;
    QFile file(cityDirectoryFile);
    if (!file.open(QIODevice::ReadOnly))
        return places;
    QXmlStreamReader xml(&file);
    if (!xml.readNextStartElement()) // the document element
        return places;
    const QString name = QStringLiteral("Name"), id = QStringLiteral("ID");
    // Each loop ends at its element's end or at a fault, after which the reader reads nothing more.
    while (xml.readNextStartElement()) {
        if (!xml.attributes().hasAttribute(name)) {
            // Without the skip, the next read would enter this element and take its children for
            // provinces.
            xml.skipCurrentElement();
            continue;
        }
        const QString province = xml.attributes().value(name).toString();
        while (xml.readNextStartElement()) {
            const QXmlStreamAttributes city = xml.attributes();
            if (city.hasAttribute(name) && city.hasAttribute(id)) {
                places.append(PlaceEntry{province, city.value(name).toString(), city.value(id).toString(),
                                         city.value(QStringLiteral("Pinyin")).toString(),
                                         city.value(QStringLiteral("Initials")).toString(),
                                         LevelOf(city.value(QStringLiteral("Level")))});
            }
            // Moves to the end of this city, whether it was kept or not. Otherwise the next read
            // would stop at that end, and the loop would finish after the first city.
            xml.skipCurrentElement();
        }
    }
    return places;
}

QList<const PlaceEntry *> SearchPlaces(const QList<PlaceEntry> &places, const QString &query, int limit)
{
    const QString wanted = query.trimmed();
    QString spelled = wanted;
    // Only the spelling loses its inner spaces and apostrophes; names are still compared with the
    // trimmed query.
    spelled.remove(u' ').remove(u'\'');
    QList<const PlaceEntry *> found;
    if (wanted.isEmpty() || limit <= 0)
        return found;
    // For each match, the places of each administrative rank, each in the directory's order.
    constexpr std::size_t kLevels = std::size_t(PlaceLevel::County) + 1;
    // One list for each pair of rank and level, at index rank * kLevels + level, so County must
    // stay the highest PlaceLevel. Walking the array in order puts an exact county before a
    // municipality that matches only by prefix.
    std::array<QList<const PlaceEntry *>, kLevels * std::size_t(NoMatch)> ranked;
    for (const PlaceEntry &place : places) {
        const Rank rank = RankOf(place, wanted, spelled);
        if (rank != NoMatch)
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
        // Keeps the order of first appearance, even if a province occurs in several elements.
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
