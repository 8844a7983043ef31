/*
 * Reads the city directory's XML into a flat list of places and picks from such a list the one
 * nearest to a point. The two functions share no state. The search returns a pointer into the
 * caller's list, so that list must outlive the pointer and stay unchanged meanwhile.
 */
#include "places.h"

#include <QFile>
#include <QXmlStreamReader>

#include <cmath>
#include <numbers>

QList<Place> LoadPlaces(const QString &cityDirectoryFile)
{
    QList<Place> places;
    QFile file(cityDirectoryFile);
    if (!file.open(QIODevice::ReadOnly))
        return places;
    QXmlStreamReader xml(&file);
    QString province;
    // Counts the open elements: the root is 1, a province 2, a city 3. The province name holds for
    // the cities inside it, and deeper elements are passed over.
    int depth = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QXmlStreamAttributes attributes = xml.attributes();
            if (depth == 2) {
                province = attributes.value(QLatin1StringView("Name")).toString();
            } else if (depth == 3) {
                bool latitudeOk = false;
                bool longitudeOk = false;
                Place place{province, attributes.value(QLatin1StringView("Name")).toString(),
                            attributes.value(QLatin1StringView("ID")).toString(),
                            attributes.value(QLatin1StringView("Latitude")).toDouble(&latitudeOk),
                            attributes.value(QLatin1StringView("Longitude")).toDouble(&longitudeOk)};
                // Without this check a missing coordinate would put the place at 0 degrees.
                if (latitudeOk && longitudeOk && !place.code.isEmpty() && !place.city.isEmpty())
                    places.append(place);
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    // A parse error discards the places already read too, so a damaged file never yields part of a
    // list.
    return xml.hasError() ? QList<Place>() : places;
}

const Place *NearestPlace(const QList<Place> &places, double latitude, double longitude)
{
    constexpr double kRadians = std::numbers::pi / 180;
    const Place *nearest = nullptr;
    double best = 0;
    for (const Place &place : places) {
        // Haversine, without the constant factors: only the order matters.
        const double dLat = (place.latitude - latitude) * kRadians;
        const double dLon = (place.longitude - longitude) * kRadians;
        const double a = std::pow(std::sin(dLat / 2), 2) + std::cos(latitude * kRadians) *
                                                               std::cos(place.latitude * kRadians) *
                                                               std::pow(std::sin(dLon / 2), 2);
        // The strict comparison lets the first listed of equally near places win.
        if (!nearest || a < best) {
            nearest = &place;
            best = a;
        }
    }
    return nearest;
}
