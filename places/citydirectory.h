#pragma once

#include <QString>
#include <QStringView>

// The city directory maps a province and city name to the weather service's city code (the file:
// directoryreader.h). A stored name matches a wanted one when it begins with it (so 深圳 finds
// 深圳市); an empty name matches nothing. The code comes from the last matching province that has a
// matching city, and within it from the first matching city.

// What the weather cycle tells the user when the directory file is missing.
inline constexpr auto kCityDirectoryMissingText = u"更新标志文件不存在！";

// res/CityID.xml under the given application directory.
QString CityDirectoryFile(const QString &appDir);

struct CityDirectorySearch
{
    enum class Status {
        Searched,   // the whole file was read
        Missing,    // no file at that path
        Unreadable, // the file exists but cannot be opened
        Malformed,  // not well-formed XML, or not a tree of provinces and cities; nothing is found
    };
    Status status = Status::Searched;
    bool found = false; // a city matched; its code is cityId
    QString cityId;
    QString problem; // what was wrong, with the line for Malformed
};

// The code of (province, city) in directoryFile. The search is strict where it looks: every
// province must have a name, and so must the cities of a matching province up to the one that
// matches, which must have a code; text where a province or such a city belongs, or a file that is
// not well-formed to its end, spoils the whole search. What it does not look at (the cities of other
// provinces, those after the match, anything inside a city) may be anything well-formed.
CityDirectorySearch FindCityID(const QString &directoryFile, QStringView province, QStringView city);
