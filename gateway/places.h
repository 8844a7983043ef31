#pragma once

#include <QList>
#include <QString>

// The places of the shipped city directory, with where they lie, for the gateway's lookups.
struct Place
{
    QString province; // as the directory names it (北京市, 广东省)
    QString city;     // 北京市, 深圳市, 海淀
    QString code;     // the weather service's city code
    double latitude = 0;
    double longitude = 0;
};

// Every place of the directory file that has a code and coordinates; empty when it cannot be read.
QList<Place> LoadPlaces(const QString &cityDirectoryFile);

// The place nearest to a point (great-circle distance); null for an empty list.
const Place *NearestPlace(const QList<Place> &places, double latitude, double longitude);
