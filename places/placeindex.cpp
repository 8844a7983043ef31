/*
 * Loads the city directory into a list of places and finds one of them by coordinates, code or
 * pinyin. LoadPlaces hands out the list by value and NearestPlace scans it in order. PlaceIndex
 * takes a list over and builds two maps of pointers into it, so its list must stay unchanged after
 * the constructor. Pointers handed out live as long as the list they point into.
 */
#include "placeindex.h"

#include "directoryreader.h"
#include "pinyin.h"

#include <algorithm>
#include <cmath>
#include <numbers>

QList<Place> LoadPlaces(const QString &cityDirectoryFile)
{
    // The gateway answers for a place by its coordinates: a broken file gives none rather than a part.
    const CityDirectoryContents contents = ReadCityDirectory(cityDirectoryFile);
    if (contents.status != DirectoryStatus::Read)
        return {};
    QList<Place> places;
    for (const DirectoryProvince &province : contents.provinces) {
        for (const DirectoryCity &city : province.cities) {
            bool latitudeOk = false;
            bool longitudeOk = false;
            Place place{province.name.value_or(QString()), city.name.value_or(QString()),
                        city.id.value_or(QString()), city.latitude.toDouble(&latitudeOk),
                        city.longitude.toDouble(&longitudeOk)};
            // A missing or non-numeric coordinate clears its flag and drops the city, since its 0
            // would otherwise pass for a real latitude or longitude.
            if (latitudeOk && longitudeOk && !place.code.isEmpty() && !place.city.isEmpty())
                places.append(place);
        }
    }
    places.squeeze(); // kept for the gateway's life: not the growth's spare room
    return places;
}

double DistanceKm(double latitude1, double longitude1, double latitude2, double longitude2)
{
    constexpr double kRadians = std::numbers::pi / 180;
    constexpr double kEarthRadiusKm = 6371.0088;
    const double dLat = (latitude2 - latitude1) * kRadians;
    const double dLon = (longitude2 - longitude1) * kRadians;
    const double a = std::pow(std::sin(dLat / 2), 2) + std::cos(latitude1 * kRadians) *
                                                           std::cos(latitude2 * kRadians) *
                                                           std::pow(std::sin(dLon / 2), 2);
    // Rounding may lift a just above 1, where asin gives NaN; at 1 the points are opposite and the
    // result is half the circumference, about 20015 km.
    return 2 * kEarthRadiusKm * std::asin(std::sqrt(std::min(1.0, a)));
}

const Place *NearestPlace(const QList<Place> &places, double latitude, double longitude)
{
    const Place *nearest = nullptr;
    double best = 0;
    for (const Place &place : places) {
        const double distance = DistanceKm(latitude, longitude, place.latitude, place.longitude);
        if (!nearest || distance < best) {
            nearest = &place;
            best = distance;
        }
    }
    return nearest;
}

PlaceIndex::PlaceIndex(QList<Place> places) : m_places(std::move(places))
{
    for (const Place &place : m_places) {
        // emplace keeps the first place listed with a code.
        m_byCode.emplace(place.code, &place);
        // Files 北京市 under bei, beijing and beijingshi.
        for (qsizetype length = 1; length <= place.city.size(); ++length) {
            const QString pinyin = QString::fromLatin1(HanziToPinyin(place.city.left(length)));
            QList<const Place *> &named = m_byPinyin[pinyin];
            // A symbol adds no letters, so two beginnings may spell alike; the place is still
            // listed once.
            if (!named.contains(&place))
                named.append(&place);
        }
    }
    m_byPinyin.erase(QString()); // names that have no pinyin
}

const Place *PlaceIndex::withCode(const QString &code) const
{
    const auto found = m_byCode.find(code);
    return found == m_byCode.end() ? nullptr : found->second;
}

const Place *PlaceIndex::withPinyin(const QString &pinyin, const QString &preferred) const
{
    const auto found = m_byPinyin.find(pinyin);
    if (found == m_byPinyin.end())
        return nullptr;
    for (const Place *place : found->second) {
        if (place->code == preferred)
            return place;
    }
    // A key is made only together with its first place, so the list is not empty.
    return found->second.first();
}
