#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Finding a place of the city directory (see directoryreader.h) by what a user types: its Chinese name,
// its pinyin or the initials of its pinyin ("深圳", "shenzhen" or "sz" for 深圳市). The directory's
// cities may carry the attributes Pinyin (lower-case letters, "shenzhen") and Initials (a letter a
// character, "sz"); the generator leaves both out where it could not spell a name, and such a place is
// found by its Chinese name only. A prefecture seat is stored under the prefecture's full name but
// spelled by its own (深圳市 as "shenzhen"), so a name longer than its initials is a seat's.

// A place's administrative rank, highest first: the directory's attribute Level on a prefecture's seat
// (municipality, sub-provincial, capital, prefecture); a place without it ranks as a county.
enum class PlaceLevel { Municipality, SubProvincial, Capital, Prefecture, County };

struct PlaceEntry
{
    QString province;
    QString city;
    QString code; // the weather service's city code
    QString pinyin;
    QString initials;
    PlaceLevel level = PlaceLevel::County;
};

// The cities of the directory file in its order. A malformed file gives the cities read before the
// fault; a missing or unreadable one gives none. Elements without the attributes a province (Name) or a
// city (Name and ID) needs are passed over, and so are stray text and anything deeper than a city.
QList<PlaceEntry> LoadPlaceEntries(const QString &cityDirectoryFile);

// The places matching query, which is trimmed and compared without regard to case; spaces and
// apostrophes in it are ignored for the pinyin ("xi'an", "shen zhen"). A place matches when its name
// contains the query, or its pinyin or initials begin with it. First come the exact matches (the name,
// or the name without its 市, the pinyin or the initials is the query), then those beginning with it,
// then those containing it. Within each, the places people mean come first: by administrative rank
// (municipalities, the sub-provincial cities, the provincial capitals, the other prefecture-level
// cities, then counties and districts: "sz" gives 深圳市 before 朔州市, 苏州市 and the county 石柱; "xian"
// 西安市 before the districts called 西安), then in the directory's order. At most limit places; none
// for an empty query.
// The pointers are into places, valid while it is unchanged.
QList<const PlaceEntry *> SearchPlaces(const QList<PlaceEntry> &places, const QString &query, int limit = 50);

// The provinces in the directory's order, each once.
QStringList Provinces(const QList<PlaceEntry> &places);

// The places of a province (its name as stored) in the directory's order.
QList<const PlaceEntry *> CitiesOf(const QList<PlaceEntry> &places, const QString &province);
