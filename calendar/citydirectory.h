#pragma once

#include <QString>
#include <QStringView>

// The city directory maps a province and city name to the weather service's city code. It is an XML
// file: the document element holds one element per province (attribute Name), each holding one
// element per city (attributes Name and ID); element names are not read. A stored name matches a
// wanted one when it begins with it (so 深圳 finds 深圳市); an empty name matches nothing.
// The code comes from the last matching province that has a matching city, and within it from the
// first matching city.

inline constexpr auto kCityDirectoryMissingText = u"更新标志文件不存在！";

// res/CityID.xml under the given application directory.
QString CityDirectoryFile(const QString &appDir);

struct CityDirectorySearch
{
    enum Status {
        Searched,   // the whole file was read
        Missing,    // no file at that path
        Unreadable, // the file exists but cannot be opened
        Malformed,  // not well-formed XML, or not a tree of provinces and cities; nothing is found
    };
    Status status = Searched;
    bool found = false; // a city matched; its code is cityId
    QString cityId;
    QString problem; // what was wrong, with the line, for Unreadable and Malformed
};

CityDirectorySearch SearchCityDirectory(const QString &file, QStringView province, QStringView city);

// Stores the code of (province, city) from directoryFile in cityId, which keeps its value when
// nothing matches or the file cannot be read. Returns false, after a message box, when the file does
// not exist; true when it was searched, whatever the outcome.
bool FindCityID(QString province, QString city, QString &cityId, const QString &directoryFile);
