/*
 * Lists coming events as tab-separated lines and carries events between the user's events file and
 * iCalendar data. Both commands first take the options they know out of their copy of the
 * arguments and reject whatever is left, so a mistyped option stops them before any event is read.
 * They then load the events through ReadEvents, with results going to out and complaints to err.
 * The exit code is 2 for wrong usage, 1 for a file that cannot be read or written and 0 otherwise.
 */
#include "eventcommands.h"

#include "calendar/almanac.h"
#include "cli.h"
#include "core/appdir.h"
#include "core/safewrite.h"
#include "core/smallfile.h"
#include "events/eventfile.h"
#include "events/icsexport.h"
#include "output.h"
#include "settings/settings.h"

#include <QDate>
#include <QRegularExpression>

namespace {

constexpr int kExitUsage = 2;
constexpr int kDefaultDays = 30;
constexpr int kDefaultExportYears = 10; // this year and the ten after it

// Returns the exit code as well as writing the message, so that a caller can report and leave in
// one statement.
int UsageError(std::FILE *err, const QString &message)
{
    Write(err, QStringLiteral("zavu: %1\nTry 'zavu --help'.\n").arg(message));
    return kExitUsage;
}

// Takes "--name VALUE" out of args; false when the option is there without a value.
bool TakeOption(QStringList &args, const QString &name, QString &value)
{
    // An absent option leaves value untouched, which is how the callers' defaults survive. Only
    // the first occurrence is taken: with "--days 5 --days 7" the value is 5, and the second
    // "--days" stays behind to be rejected as unexpected.
    const qsizetype at = args.indexOf(name);
    if (at < 0)
        return true;
    if (at + 1 >= args.size())
        return false;
    value = args[at + 1];
    args.remove(at, 2);
    return true;
}

// Reads the events file, its problems on err; nothing when it cannot be read.
std::optional<EventFile> ReadEvents(const QString &path, std::FILE *err)
{
    EventFile file;
    // An empty path is not an error: reading is skipped and the result has no events. Problems
    // within a file that could be read are reported below but do not fail the command.
    if (!path.isEmpty() && !file.read(path)) {
        Write(err, QStringLiteral("zavu: %1\n").arg(file.error()));
        return std::nullopt;
    }
    for (const QString &problem : file.problems())
        Write(err, QStringLiteral("zavu: %1: %2\n").arg(path, problem));
    return file;
}

} // namespace

int EventsCommand(QStringList args, std::FILE *out, std::FILE *err)
{
    QString path = UserEventFile(), daysText, fromText;
    if (!TakeOption(args, QStringLiteral("--file"), path) ||
        !TakeOption(args, QStringLiteral("--days"), daysText) ||
        !TakeOption(args, QStringLiteral("--from"), fromText))
        return UsageError(err, QStringLiteral("events: --file, --days and --from need a value"));
    if (!args.isEmpty())
        return UsageError(err, QStringLiteral("events: unexpected '%1'").arg(args.front()));
    int days = kDefaultDays;
    if (!daysText.isEmpty()) {
        bool ok = false;
        days = daysText.toInt(&ok);
        // The upper bound is 366 * 200 = 73200, the number in the message; change both together.
        if (!ok || days < 1 || days > 366 * 200)
            return UsageError(
                err, QStringLiteral("events: --days takes a number of days from 1 to 73200, not '%1'")
                         .arg(daysText));
    }
    QDate from = QDate::currentDate();
    if (!fromText.isEmpty()) {
        // Both tests are needed. The pattern insists on the digits and dashes, and the conversion
        // rejects dates that do not exist, such as 30 February.
        static const QRegularExpression kForm(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
        from = QDate::fromString(fromText, QStringLiteral("yyyy-MM-dd"));
        if (!kForm.match(fromText).hasMatch() || !from.isValid())
            return UsageError(
                err, QStringLiteral("events: '%1' is not a date of the form YYYY-MM-DD").arg(fromText));
    }
    const auto file = ReadEvents(path, err);
    if (!file)
        return 1;
    const QList<Event> events = file->events();
    // The last day is part of the range, hence the minus one: with --days 1 it runs from the first
    // day to that same day.
    for (const Occurrence &occurrence : ExpandEvents(events, from, from.addDays(days - 1))) {
        // The occurrence holds an index, so it has to be used on the very list that was given to
        // ExpandEvents.
        const Event &event = events[occurrence.event];
        const auto age = AgeOn(event, occurrence.date);
        // The five texts are filled in by one call, so a percent sign in an event's name is not
        // taken for a placeholder. An event without an age keeps its last column, empty, so each
        // line has four tabs.
        Write(out, QStringLiteral("%1\t%2\t%3\t%4\t%5\n")
                       .arg(occurrence.date.toString(QStringLiteral("yyyy-MM-dd")), event.name,
                            KindName(event.kind), RuleText(event), age ? AgeText(event, *age) : QString()));
    }
    return 0;
}

int IcsCommand(QStringList args, std::FILE *out, std::FILE *err)
{
    // Comes first because it takes the settings options out of args; left in, they would be
    // rejected as unexpected further down.
    const Settings settings = UseSettings(args, err);
    QString path = UserEventFile(), importFile, output, yearsText;
    if (!TakeOption(args, QStringLiteral("--file"), path) ||
        !TakeOption(args, QStringLiteral("--import"), importFile) ||
        !TakeOption(args, QStringLiteral("--output"), output) ||
        !TakeOption(args, QStringLiteral("--years"), yearsText))
        return UsageError(err, QStringLiteral("ics: --file, --import, --output and --years need a value"));
    // Removes every occurrence, so giving the flag twice is the same as giving it once.
    const bool withAlmanac = args.removeAll(QStringLiteral("--almanac")) > 0;
    if (!args.isEmpty())
        return UsageError(err, QStringLiteral("ics: unexpected '%1'").arg(args.front()));

    if (!importFile.isEmpty()) {
        if (withAlmanac || !output.isEmpty() || !yearsText.isEmpty())
            return UsageError(err, QStringLiteral("ics: --import takes only --file"));
        // The source is read before the user's events, and a missing, oversized or unreadable one
        // ends the command with nothing changed.
        const SmallFile source = ReadSmallFile(importFile, kEventFileLimit);
        if (source.status != SmallFile::Status::Read) {
            Write(err, QStringLiteral("zavu: %1\n")
                           .arg(source.status == SmallFile::Status::Missing
                                    ? QStringLiteral("%1: no such file").arg(importFile)
                                    : source.problem));
            return 1;
        }
        auto file = ReadEvents(path, err);
        if (!file)
            return 1;
        // Merges into the events held in memory; the file on disk changes only with the write
        // below. Problems with single entries are reported and the rest is still imported.
        const ImportCount count = file->import(source.bytes);
        for (const QString &problem : count.problems)
            Write(err, QStringLiteral("zavu: %1: %2\n").arg(importFile, problem));
        // Importing the same source again, with everything unchanged, leaves the events file
        // unwritten.
        if (count.added + count.updated > 0) {
            const QString problem = file->write(path);
            if (!problem.isEmpty()) {
                Write(err, QStringLiteral("zavu: %1\n").arg(problem));
                return 1;
            }
        }
        Write(out, QStringLiteral("zavu: %1 into %2: %3 added, %4 updated, %5 unchanged, %6 other components "
                                  "not imported\n")
                       .arg(importFile, path)
                       .arg(count.added)
                       .arg(count.updated)
                       .arg(count.unchanged)
                       .arg(count.ignored));
        return 0;
    }

    int first = QDate::currentDate().year();
    int last = first + kDefaultExportYears;
    if (!yearsText.isEmpty()) {
        // A single year stands for both ends, so "2024" exports just that year. Text that does not
        // match gives empty captures and zeros, which the check below turns into the usage error,
        // as it does for a range that runs backwards.
        static const QRegularExpression kYears(QStringLiteral("^(\\d{4})(?:-(\\d{4}))?$"));
        const QRegularExpressionMatch match = kYears.match(yearsText);
        first = match.captured(1).toInt();
        last = match.captured(2).isEmpty() ? first : match.captured(2).toInt();
        if (!match.hasMatch() || first < 1900 || last > 2100 || last < first)
            return UsageError(
                err, QStringLiteral("ics: --years takes FIRST or FIRST-LAST from 1900 to 2100, not '%1'")
                         .arg(yearsText));
    }
    const auto file = ReadEvents(path, err);
    if (!file)
        return 1;
    // Declared outside the block because the export takes a pointer into it; without --almanac
    // that pointer is null. Problems in loading are reported, and the export goes on with what was
    // loaded.
    std::optional<AlmanacLoad> almanac;
    if (withAlmanac) {
        almanac = LoadAlmanac(ExecutableDir(), {settings.southernCustoms});
        for (const QString &problem : almanac->problems)
            Write(err, QStringLiteral("zavu: %1\n").arg(problem));
    }
    const QByteArray calendar =
        ExportCalendar(file->events(), first, last, almanac ? &almanac->almanac : nullptr);
    // Without --output the calendar goes to out as the bytes it was made of, with no conversion to
    // text in between.
    if (output.isEmpty()) {
        WriteBytes(out, calendar);
        return 0;
    }
    const QString problem = WriteUserFile(output, calendar, {.createDirectory = true});
    if (!problem.isEmpty()) {
        Write(err, QStringLiteral("zavu: %1\n").arg(problem));
        return 1;
    }
    return 0;
}
