#include "citydirectory.h"

#include "core/messagebox.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace {

// An empty name matches nothing: a location that failed must not fall on some listed place.
bool NameMatches(QStringView stored, QStringView wanted)
{
    return !wanted.isEmpty() && stored.startsWith(wanted);
}

class DirectoryReader
{
public:
    explicit DirectoryReader(QIODevice *device) : m_xml(device) {}

    CityDirectorySearch search(QStringView province, QStringView city)
    {
        CityDirectorySearch result;
        if (!enterDocumentElement())
            return malformed();
        while (nextChild()) {
            QString name;
            if (!attribute(QStringLiteral("Name"), name))
                return malformed();
            if (!NameMatches(name, province)) {
                m_xml.skipCurrentElement();
                continue;
            }
            while (nextChild()) {
                if (!attribute(QStringLiteral("Name"), name))
                    return malformed();
                if (NameMatches(name, city)) {
                    if (!attribute(QStringLiteral("ID"), result.cityId))
                        return malformed();
                    result.found = true;
                    m_xml.skipCurrentElement(); // this city
                    m_xml.skipCurrentElement(); // the rest of its province
                    break;
                }
                m_xml.skipCurrentElement();
            }
            if (!m_problem.isEmpty())
                return malformed();
        }
        // The whole document must be well-formed for any of it to count.
        while (!m_xml.atEnd())
            m_xml.readNext();
        if (!m_problem.isEmpty() || m_xml.hasError())
            return malformed();
        return result;
    }

private:
    CityDirectorySearch malformed()
    {
        CityDirectorySearch result;
        result.status = CityDirectorySearch::Malformed;
        if (m_problem.isEmpty())
            m_problem = m_xml.hasError() ? m_xml.errorString() : QStringLiteral("unexpected content");
        result.problem = QStringLiteral("line %1: %2").arg(m_xml.lineNumber()).arg(m_problem);
        return result;
    }

    bool enterDocumentElement()
    {
        while (!m_xml.atEnd()) {
            if (m_xml.readNext() == QXmlStreamReader::StartElement)
                return true;
        }
        if (!m_xml.hasError())
            m_problem = QStringLiteral("no document element");
        return false;
    }

    // Moves to the next child element of the current element: true at its start, false at the end of
    // the current element or on an error. Comments, processing instructions and white space between
    // elements are not children; other text is a fault.
    bool nextChild()
    {
        while (m_problem.isEmpty() && !m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::EndElement:
                return false;
            case QXmlStreamReader::Characters:
                if (!m_xml.isWhitespace())
                    m_problem = QStringLiteral("text where an element belongs");
                break;
            default:
                break;
            }
        }
        return false;
    }

    bool attribute(const QString &name, QString &value)
    {
        const QXmlStreamAttributes attributes = m_xml.attributes();
        if (!attributes.hasAttribute(name)) {
            m_problem = QStringLiteral("<%1> without attribute %2").arg(m_xml.name(), name);
            return false;
        }
        value = attributes.value(name).toString();
        return true;
    }

    QXmlStreamReader m_xml;
    QString m_problem;
};

} // namespace

QString CityDirectoryFile(const QString &appDir)
{
    return appDir + QStringLiteral("/res/CityID.xml");
}

CityDirectorySearch SearchCityDirectory(const QString &file, QStringView province, QStringView city)
{
    if (!QFileInfo::exists(file))
        return {CityDirectorySearch::Missing, false, {}, QStringLiteral("no such file")};
    QFile device(file);
    if (QFileInfo(file).isDir() || !device.open(QIODevice::ReadOnly))
        return {CityDirectorySearch::Unreadable,
                false,
                {},
                QFileInfo(file).isDir() ? QStringLiteral("is a directory") : device.errorString()};
    return DirectoryReader(&device).search(province, city);
}

// The names are taken by value so that cityId may be one of them.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
bool FindCityID(QString province, QString city, QString &cityId, const QString &directoryFile)
{
    const CityDirectorySearch search = SearchCityDirectory(directoryFile, province, city);
    if (search.status == CityDirectorySearch::Missing) {
        ShowMessageBox(QString::fromUtf16(kCityDirectoryMissingText));
        return false;
    }
    if (search.status == CityDirectorySearch::Searched && search.found)
        cityId = search.cityId;
    return true;
}
