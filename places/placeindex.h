#pragma once

#include <QList>
#include <QString>

#include <map>

// The places of the shipped city directory, with where they lie, for the gateway's lookups.
struct Place
{
    QString province; // as the directory names it (北京市, 广东省)
    QString city;     // 北京市, 深圳市, 海淀
    QString code;     // the weather service's city code
    double latitude = 0;
    double longitude = 0;
};

// Every place of the directory file that has a name, a code and coordinates, under its province's name
// (empty where the province has none); empty when the file is missing, unreadable or not well-formed.
QList<Place> LoadPlaces(const QString &cityDirectoryFile);

// The great-circle distance between two points, in km.
double DistanceKm(double latitude1, double longitude1, double latitude2, double longitude2);

// The place nearest to a point (great-circle distance); null for an empty list.
const Place *NearestPlace(const QList<Place> &places, double latitude, double longitude);

// The places by code, and by the pinyin the widget sends for a place: that of the name it found the
// place by, which is the listed name (北京市) or, set by hand, any beginning of it (北京).
class PlaceIndex
{
public:
    explicit PlaceIndex(QList<Place> places);
    PlaceIndex(const PlaceIndex &) = delete; // the index points into its own list
    PlaceIndex &operator=(const PlaceIndex &) = delete;

    const QList<Place> &places() const { return m_places; }
    const Place *withCode(const QString &code) const;
    // Of the places that share the pinyin: preferred (a code) when it is one of them, else the first
    // listed (a prefecture's seat comes first in it); null when no place has it.
    const Place *withPinyin(const QString &pinyin, const QString &preferred = {}) const;

private:
    QList<Place> m_places;
    std::map<QString, const Place *> m_byCode;
    std::map<QString, QList<const Place *>> m_byPinyin;
};
