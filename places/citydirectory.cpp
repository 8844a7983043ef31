/*
 * Looks up a city code by walking the contents ReadCityDirectory returns and deciding which
 * irregularities count. FindCityID checks items in file order, so a fault inside a province is
 * reported only if the walk reaches it, and the first one reached ends the search. A missing or
 * unopenable file is answered before the walk, a file broken part-way after it.
 */
#include "citydirectory.h"

#include "directoryreader.h"

namespace {

using Status = CityDirectorySearch::Status;

// An empty name matches nothing: a location that failed must not fall on some listed place.
bool NameMatches(QStringView stored, QStringView wanted)
{
    // startsWith holds for an empty prefix, hence the test for emptiness.
    return !wanted.isEmpty() && stored.startsWith(wanted);
}

// True when the recorded text stands right ahead of the item with index before, counted from 0;
// given the item count, it means text after the last one.
bool TextAt(const std::optional<StrayText> &text, qsizetype before)
{
    return text && text->before == before;
}

CityDirectorySearch Malformed(qint64 line, const QString &problem)
{
    return {Status::Malformed, false, {}, QStringLiteral("line %1: %2").arg(line).arg(problem)};
}

QString WithoutAttribute(const QString &element, const char *attribute)
{
    return QStringLiteral("<%1> without attribute %2").arg(element, QLatin1StringView(attribute));
}

} // namespace

QString CityDirectoryFile(const QString &appDir)
{
    return appDir + QStringLiteral("/res/CityID.xml");
}

CityDirectorySearch FindCityID(const QString &directoryFile, QStringView province, QStringView city)
{
    const CityDirectoryContents contents = ReadCityDirectory(directoryFile);
    if (contents.status == DirectoryStatus::Missing)
        return {Status::Missing, false, {}, contents.problem};
    if (contents.status == DirectoryStatus::Unreadable)
        return {Status::Unreadable, false, {}, contents.problem};

    const QString textProblem = QStringLiteral("text where an element belongs");
    CityDirectorySearch result;
    for (qsizetype p = 0; p < contents.provinces.size(); ++p) {
        const DirectoryProvince &stored = contents.provinces[p];
        // Text among the provinces is found once the whole file has been read through.
        if (TextAt(contents.strayText, p))
            return Malformed(contents.endLine, textProblem);
        if (!stored.name)
            return Malformed(stored.line, WithoutAttribute(stored.element, "Name"));
        if (!NameMatches(*stored.name, province))
            continue;
        // Kept per province, unlike result.found: it ends the scan of this province's cities,
        // while the outer loop goes on and a later match overwrites cityId.
        bool matched = false;
        for (qsizetype c = 0; c < stored.cities.size() && !matched; ++c) {
            const DirectoryCity &listed = stored.cities[c];
            if (TextAt(stored.strayText, c))
                return Malformed(stored.strayText->line, textProblem);
            if (!listed.name)
                return Malformed(listed.line, WithoutAttribute(listed.element, "Name"));
            if (NameMatches(*listed.name, city)) {
                if (!listed.id)
                    return Malformed(listed.line, WithoutAttribute(listed.element, "ID"));
                result.found = true;
                result.cityId = *listed.id;
                matched = true;
            }
        }
        // Text after the last city has a position equal to the city count, an index the loop never
        // reaches. It counts only without a match, as what follows a match is not looked at.
        if (!matched && TextAt(stored.strayText, stored.cities.size()))
            return Malformed(stored.strayText->line, textProblem);
    }
    if (TextAt(contents.strayText, contents.provinces.size()))
        return Malformed(contents.endLine, textProblem);
    // The whole document must be well-formed for any of it to count.
    if (contents.status == DirectoryStatus::Broken)
        return Malformed(contents.endLine, contents.problem);
    return result;
}
