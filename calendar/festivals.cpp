/*
 * Turns the text of a festival list into Festival values and finds which of them fall on a given
 * day. ParseFestivals walks the lines, remembers the current section and hands each WHEN and NAME
 * to ParseLine, which gives back either a festival or the text of a problem. ReadFestivals adds
 * the file access and puts the path before each problem. FestivalsOn tests each festival with
 * FallsOn against a FestivalDay that the caller has already filled in, so no calendar conversion
 * happens here.
 */
#include "festivals.h"

#include "solarterms.h"

#include "core/smallfile.h"

#include <QRegularExpression>

#include <variant>

namespace {

// A parsed month and day, where day is Festival::kLastDay for "last".
struct Date
{
    int month = 0;
    int day = 0;
};

// "MM-DD" with a day of at most maxDay, or "MM-last" where allowed.
std::optional<Date> ParseMonthDay(QStringView text, int maxDay, bool lastAllowed)
{
    static const QRegularExpression kForm(QStringLiteral("^(\\d\\d)-(\\d\\d|last)$"));
    const QRegularExpressionMatch match = kForm.match(text.toString());
    if (!match.hasMatch())
        return std::nullopt;
    const int month = match.capturedView(1).toInt();
    const bool last = match.capturedView(2) == u"last";
    const int day = last ? Festival::kLastDay : match.capturedView(2).toInt();
    // kLastDay is 0, so a written "00" must be refused here or it would pass for the last day of
    // the month.
    if (month < 1 || month > 12 || (last && !lastAllowed) || (!last && (day < 1 || day > maxDay)))
        return std::nullopt;
    return Date{month, day};
}

// One line under a section; the problem with it otherwise.
std::variant<Festival, QString> ParseLine(Festival::Kind kind, QStringView when, const QString &name)
{
    Festival festival;
    festival.kind = kind;
    festival.name = name;
    switch (kind) {
    case Festival::Kind::Lunar: {
        const qsizetype slash = when.indexOf(u'/');
        const auto date = ParseMonthDay(slash < 0 ? when : when.left(slash), 30, true);
        // Without a slash this repeats the first result, so the one check below covers both forms.
        // A bad date on either side of the slash rejects the whole line.
        const auto southern = slash < 0 ? date : ParseMonthDay(when.mid(slash + 1), 30, true);
        if (!date || !southern)
            return QStringLiteral("'%1' is not a lunar MM-DD (DD 01-30 or last), optionally /MM-DD")
                .arg(when);
        festival.month = date->month;
        festival.day = date->day;
        // Left at 0 when there is no slash; FallsOn reads a southernMonth of 0 as having no
        // separate southern date.
        if (slash >= 0) {
            festival.southernMonth = southern->month;
            festival.southernDay = southern->day;
        }
        return festival;
    }
    case Festival::Kind::Gregorian: {
        static const QRegularExpression kNthSunday(QStringLiteral("^(\\d\\d)-Sun([1-5])$"));
        // A text such as 13-Sun2 matches the pattern but fails the month check and drops to the
        // message below. For plain dates ParseMonthDay allows days up to 31 in any month, and
        // QDate then refuses 02-30 or 04-31.
        if (const QRegularExpressionMatch match = kNthSunday.match(when.toString()); match.hasMatch()) {
            festival.month = match.capturedView(1).toInt();
            festival.sunday = match.capturedView(2).toInt();
            if (festival.month >= 1 && festival.month <= 12)
                return festival;
        } else if (const auto date = ParseMonthDay(when, 31, false);
                   date && QDate(2000, date->month, date->day).isValid()) { // 2000 has a 29 February
            festival.month = date->month;
            festival.day = date->day;
            return festival;
        }
        return QStringLiteral("'%1' is not a Gregorian MM-DD or MM-SunN").arg(when);
    }
    case Festival::Kind::Term:
        if (const auto term = SolarTermIndex(when)) {
            festival.term = *term;
            return festival;
        }
        return QStringLiteral("'%1' is not the name of a solar term").arg(when);
    }
    return QString();
}

bool IsNthSunday(QDate date, int n)
{
    // Days 1 to 7 hold the first Sunday, 8 to 14 the second: for the 14th, 13 / 7 + 1 = 2.
    return date.dayOfWeek() == Qt::Sunday && (date.day() - 1) / 7 + 1 == n;
}

bool FallsOn(const Festival &festival, const FestivalDay &day)
{
    switch (festival.kind) {
    case Festival::Kind::Lunar: {
        if (!day.lunar || day.lunar->leap)
            return false;
        // The southern date replaces the general one: with 12-23/12-24 a southern day matches on
        // the 24th and no longer on the 23rd.
        const bool southern = day.southern && festival.southernMonth != 0;
        const int month = southern ? festival.southernMonth : festival.month;
        const int dayOfMonth = southern ? festival.southernDay : festival.day;
        if (day.lunar->month != month)
            return false;
        return dayOfMonth == Festival::kLastDay ? day.lastLunarDay : day.lunar->day == dayOfMonth;
    }
    case Festival::Kind::Gregorian:
        if (day.date.month() != festival.month)
            return false;
        return festival.sunday ? IsNthSunday(day.date, festival.sunday) : day.date.day() == festival.day;
    case Festival::Kind::Term:
        // Both indexes default to -1, so without the first test a day with no term would match a
        // festival whose term was not set.
        return day.term >= 0 && day.term == festival.term;
    }
    return false;
}

} // namespace

FestivalFile ParseFestivals(const QByteArray &text)
{
    FestivalFile file;
    Festival::Kind kind = Festival::Kind::Lunar;
    bool inSection = false;
    // Empty lines stay in the list, which keeps i + 1 equal to the line number in the file. A
    // carriage return left before the newline goes with trimmed().
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto problem = [&](const QString &what) {
            file.problems << QStringLiteral("line %1: %2").arg(i + 1).arg(what);
        };
        const QString line = QString::fromUtf8(lines[i]).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inSection = true;
            if (line == u"[lunar]")
                kind = Festival::Kind::Lunar;
            else if (line == u"[gregorian]")
                kind = Festival::Kind::Gregorian;
            else if (line == u"[term]")
                kind = Festival::Kind::Term;
            else {
                // Keeps the lines that follow from being read under the previous section's kind;
                // they are reported until a known header comes.
                inSection = false;
                problem(QStringLiteral("unknown section %1 (lunar, gregorian or term); its lines are skipped")
                            .arg(line));
            }
            continue;
        }
        // A name cannot contain spaces, since a third word makes the line fail the count below.
        const QStringList words = line.simplified().split(u' '); // WHEN and NAME, however spaced
        if (words.size() != 2) {
            problem(QStringLiteral("'%1' is not WHEN NAME").arg(line));
            continue;
        }
        if (!inSection) {
            problem(QStringLiteral("'%1' stands under no section").arg(line));
            continue;
        }
        auto parsed = ParseLine(kind, words[0], words[1]);
        if (auto *festival = std::get_if<Festival>(&parsed))
            file.festivals.push_back(std::move(*festival));
        else
            problem(std::get<QString>(parsed));
    }
    return file;
}

FestivalFile ReadFestivals(const QString &path)
{
    const SmallFile file = ReadSmallFile(path);
    // Any failure gives an empty list with one problem. A missing file gets its message here,
    // other failures bring theirs in file.problem.
    if (file.status != SmallFile::Status::Read) {
        FestivalFile none;
        none.problems << (file.status == SmallFile::Status::Missing ? path + QStringLiteral(": no such file")
                                                                    : file.problem);
        return none;
    }
    FestivalFile read = ParseFestivals(file.bytes);
    for (QString &problem : read.problems)
        problem = path + QStringLiteral(": ") + problem;
    return read;
}

QStringList FestivalsOn(const std::vector<Festival> &festivals, const FestivalDay &day)
{
    QStringList names;
    for (const Festival &festival : festivals) {
        // A name reached through two entries, such as a date and a term on the same day, is kept
        // once, at its earlier place in the list.
        if (FallsOn(festival, day) && !names.contains(festival.name))
            names << festival.name;
    }
    return names;
}
