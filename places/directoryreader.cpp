/*
 * Reads the XML file in one streaming pass into a list of provinces with their cities, passing no
 * judgement on names or codes. ReadCityDirectory tracks the nesting depth, which decides whether a
 * start tag becomes a province, a city or nothing, and whether text is stray. Problems are
 * returned in the status, together with whatever was read before a fault.
 */
#include "directoryreader.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace {

// nullopt means the attribute is absent; one that is present but empty gives an empty string, so
// callers can tell the two apart.
std::optional<QString> Attribute(const QXmlStreamAttributes &attributes, QLatin1StringView name)
{
    if (!attributes.hasAttribute(name))
        return std::nullopt;
    return attributes.value(name).toString();
}

DirectoryProvince ProvinceAt(const QXmlStreamReader &xml)
{
    const QXmlStreamAttributes attributes = xml.attributes();
    DirectoryProvince province;
    province.element = xml.name().toString();
    province.name = Attribute(attributes, QLatin1StringView("Name"));
    province.line = xml.lineNumber();
    return province;
}

DirectoryCity CityAt(const QXmlStreamReader &xml)
{
    const QXmlStreamAttributes attributes = xml.attributes();
    DirectoryCity city;
    city.element = xml.name().toString();
    city.name = Attribute(attributes, QLatin1StringView("Name"));
    city.id = Attribute(attributes, QLatin1StringView("ID"));
    city.pinyin = attributes.value(QLatin1StringView("Pinyin")).toString();
    city.initials = attributes.value(QLatin1StringView("Initials")).toString();
    city.level = attributes.value(QLatin1StringView("Level")).toString();
    city.latitude = attributes.value(QLatin1StringView("Latitude")).toString();
    city.longitude = attributes.value(QLatin1StringView("Longitude")).toString();
    city.line = xml.lineNumber();
    return city;
}

} // namespace

CityDirectoryContents ReadCityDirectory(const QString &file)
{
    CityDirectoryContents contents;
    const QFileInfo info(file);
    if (!info.exists()) {
        contents.status = DirectoryStatus::Missing;
        contents.problem = QStringLiteral("no such file");
        return contents;
    }
    QFile device(file);
    if (info.isDir() || !device.open(QIODevice::ReadOnly)) {
        contents.status = DirectoryStatus::Unreadable;
        // For a directory open() was not called, so device has no error to quote.
        contents.problem = info.isDir() ? QStringLiteral("is a directory") : device.errorString();
        return contents;
    }

    QXmlStreamReader xml(&device);
    QList<DirectoryProvince> &provinces = contents.provinces;
    bool rooted = false;
    int depth = 0; // 1 in the document element, 2 in a province, 3 in a city
    // atEnd() also turns true on a parse error, so the loop ends at the fault.
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            // Depth 3 is reached only through a depth-2 element, which has appended its province,
            // so last() exists there.
            if (depth == 1)
                rooted = true;
            else if (depth == 2)
                provinces.append(ProvinceAt(xml));
            else if (depth == 3)
                provinces.last().cities.append(CityAt(xml));
            break;
        case QXmlStreamReader::EndElement:
            // An empty-element tag yields an end event too, so the count stays balanced.
            --depth;
            break;
        case QXmlStreamReader::Characters:
            if (xml.isWhitespace())
                break;
            // Only the first text under each parent is kept. After two provinces its position is
            // 2: the text stands ahead of index 2.
            if (depth == 1 && !contents.strayText)
                contents.strayText = StrayText{provinces.size(), xml.lineNumber()};
            else if (depth == 2 && !provinces.last().strayText)
                provinces.last().strayText = StrayText{provinces.last().cities.size(), xml.lineNumber()};
            break;
        default:
            break;
        }
    }
    contents.endLine = xml.lineNumber();
    if (xml.hasError()) {
        contents.status = DirectoryStatus::Broken;
        contents.problem = xml.errorString();
    } else if (!rooted) {
        contents.status = DirectoryStatus::Broken;
        contents.problem = QStringLiteral("no document element");
    }
    return contents;
}
