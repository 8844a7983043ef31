#pragma once

#include <QList>
#include <QString>

#include <optional>

// The one reader of the city directory file, CityID.xml: the document element holds one element per
// province (attribute Name), each holding one element per city (attributes Name and ID, and where the
// generator knew them Pinyin, Initials, Level, Latitude and Longitude). Element names are not read;
// comments, processing instructions and white space between elements are not content, and nothing
// inside a city is read. The reader keeps what it finds as written, absent attributes included, and
// stops where the file stops being well-formed XML. What to make of a province without a name, a city
// without a code, stray text or a broken file is each caller's rule.

// Text other than white space where a province or a city belongs.
struct StrayText
{
    qsizetype before = 0; // how many provinces (or cities of its province) come before it
    qint64 line = 0;      // where the text ends
};

struct DirectoryCity
{
    QString element; // the element's name, for messages
    std::optional<QString> name;
    std::optional<QString> id; // the weather service's city code
    // Empty where absent.
    QString pinyin;
    QString initials;
    QString level;
    QString latitude;
    QString longitude;
    qint64 line = 0; // where its start tag ends
};

struct DirectoryProvince
{
    QString element;
    std::optional<QString> name;
    qint64 line = 0;
    QList<DirectoryCity> cities;
    std::optional<StrayText> strayText; // the first among its cities
};

enum class DirectoryStatus {
    Read,       // well-formed to its end
    Missing,    // no file at that path
    Unreadable, // it exists but cannot be opened as a file
    Broken,     // not well-formed XML, or no document element: read up to the fault
};

struct CityDirectoryContents
{
    DirectoryStatus status = DirectoryStatus::Read;
    // In the file's order; for a broken file, those begun before the fault.
    QList<DirectoryProvince> provinces;
    std::optional<StrayText> strayText; // the first among the provinces
    // Missing and Unreadable: why; Broken: what was wrong at endLine.
    QString problem;
    qint64 endLine = 0; // where reading ended: the fault, or the end of the document
};

CityDirectoryContents ReadCityDirectory(const QString &file);
