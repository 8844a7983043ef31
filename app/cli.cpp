/*
 * Runs one command of the command line and gives its exit code. RunCommandLine refuses a settings
 * option without a value, hands over to RunCommand, which picks the handler by the command word,
 * and then flushes the output so that a failed write changes the exit code. The handlers check
 * their arguments before they do any work and write to the streams they are given. Those that use
 * the web set the process-wide HTTP defaults from the settings first, then call InitHttp, and
 * create an application object after that if their work needs one.
 */
#include "cli.h"

#include "autostart.h"
#include "calendar/almanac.h"
#include "calendar/lunar.h"
#include "calendar/sexagenary.h"
#include "core/appdir.h"
#include "core/messagebox.h"
#include "doctor.h"
#include "eventcommands.h"
#include "gateway/gateway.h"
#include "net/fetch.h"
#include "net/http.h"
#include "offscreen.h"
#include "output.h"
#include "places/citydirectory.h"
#include "places/pinyin.h"
#include "settings/settings.h"
#include "weather/cyclecommand.h"
#include "weather/cyclesettings.h"

#include <QCoreApplication>
#include <QDate>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <variant>

namespace {

// The exit code for a command line that can't be used; City also returns it when its directory
// file can't be read. Failures while a command runs give 1.
constexpr int kExitUsage = 2;

// The text ends with a heading because RunCommand prints the keys from SettingsKeys() right below
// it. The date and year limits named here are also written out in the messages of DateRange and
// Terms, so a change of range has to reach all of them.
const char kUsage[] =
    "Usage:\n"
    "  zavu                                      run the calendar widget\n"
    "  zavu lunar DATE [LAST]                    lunar date of each day DATE to LAST\n"
    "                                            (YYYY-MM-DD, 1900-01-31 to 2101-01-28):\n"
    "                                            DATE, month name, day name, leap (1/0)\n"
    "  zavu almanac DATE [LAST]                  the almanac of each day DATE to LAST (the same\n"
    "                                            range), tab-separated: DATE, lunar month, lunar\n"
    "                                            day, leap (1/0), solar term, festivals (comma-\n"
    "                                            separated, most celebrated first), 休 or 班,\n"
    "                                            holiday, year, month and day in the sexagenary\n"
    "                                            cycle, zodiac animal. The year and the animal\n"
    "                                            change at 春节, as people name years; the month\n"
    "                                            changes at its 节 (立春 starts 寅月) and its stem\n"
    "                                            follows the year that changes at 立春\n"
    "  zavu terms YEAR [LAST]                    the 24 solar terms of each year (1900-2100):\n"
    "                                            name, instant in Beijing time, date\n"
    "  zavu pinyin [TEXT]                        pinyin of TEXT, or of each input line\n"
    "  zavu city PROVINCE CITY [--directory FILE]\n"
    "                                            weather-service code of a city\n"
    "  zavu fetch URL [--stop MARKER]            a web page as the widget reads it\n"
    "  zavu cycle [--for-widget]                 one weather cycle, its reports as JSON lines;\n"
    "                                            --for-widget: as the widget runs each cycle\n"
    "  zavu serve [--port N] [--address A] [--allow-remote]\n"
    "                                            the built-in gateway alone (127.0.0.1 unless\n"
    "                                            an address is named); with ZAVU_GATEWAY_SECRET\n"
    "                                            set, it serves only paths under /SECRET/; an\n"
    "                                            address beyond loopback needs --allow-remote\n"
    "                                            and ZAVU_GATEWAY_SECRET\n"
    "  zavu events [--days N] [--from DATE] [--file FILE]\n"
    "                                            the user's dates in the N days (30 unless\n"
    "                                            given) from DATE (today), tab-separated: date,\n"
    "                                            name, kind, repeat, age; FILE instead of\n"
    "                                            $XDG_DATA_HOME/zavu/events.ics\n"
    "  zavu ics [--years FIRST[-LAST]] [--almanac] [--output FILE.ics] [--file FILE]\n"
    "                                            the dates as a calendar other programs import\n"
    "                                            (every occurrence a plain all-day event; this\n"
    "                                            year and the ten after it unless given), with\n"
    "                                            --almanac the 休/班 days, the terms and the\n"
    "                                            festivals too; on standard output or FILE.ics\n"
    "  zavu ics --import FILE.ics [--file FILE]  merges a calendar into the user's dates: the\n"
    "                                            same UID updates, lunar rules stay rules\n"
    "  zavu doctor                               why there is no weather: settings, live sources,\n"
    "                                            place and pages, with a verdict for each\n"
    "  zavu --snapshot FILE.png [--preset FIELD=VALUE ...]\n"
    "                                            the window as a picture, without showing it;\n"
    "                                            presets fill its weather line, for example\n"
    "                                            weather=多云 temperature=8℃~2℃ wind=微风\n"
    "                                            airQuality=良 iconCode=1; date=YYYY-MM-DD\n"
    "                                            draws that day instead of today\n"
    "  zavu --snapshot FILE.png --month [YYYY-MM]\n"
    "                                            the month view (of that month) as a picture\n"
    "  zavu --snapshot FILE.png --settings       the settings dialog as a picture\n"
    "  zavu --autostart on|off                   start zavu with the session, or no longer\n"
    "  zavu --help                               this text\n"
    "  zavu --version                            the version\n"
    "\n"
    "Options for every command:\n"
    "  --config FILE                             the settings file (default\n"
    "                                            $XDG_CONFIG_HOME/zavu/zavu.conf)\n"
    "  --verbose                                 every exchange with the web services, and the\n"
    "                                            end of each weather cycle, on standard error\n"
    "\n"
    "Without service URLs the widget asks its built-in gateway, which reads live sources:\n"
    "Weather data by Open-Meteo.com (CC BY 4.0; air quality from CAMS), location by ip-api.com.\n"
    "Their free tiers are for non-commercial use.\n"
    "\n"
    "Settings keys:\n";

// Returns the exit code so that a handler can report and leave in one return statement.
int UsageError(std::FILE *err, const QString &message)
{
    Write(err, QStringLiteral("zavu: %1\nTry 'zavu --help'.\n").arg(message));
    return kExitUsage;
}

// The pattern demands the digit counts, and isValid then demands a real day: 2024-2-9 fails the
// first check, 2023-02-29 passes it and fails the second.
std::optional<QDate> ParseDate(const QString &text)
{
    static const QRegularExpression kForm(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const QRegularExpressionMatch match = kForm.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    return date.isValid() ? std::optional(date) : std::nullopt;
}

// Takes "--name VALUE" out of args; false when the option is there without a value.
bool TakeOption(QStringList &args, const QString &name, QString &value)
{
    // Finds the first occurrence. A repeated option stays in args, where the caller's check of the
    // remaining arguments meets it.
    const qsizetype at = args.indexOf(name);
    // An absent option is no error and leaves value alone, so callers put their default into it
    // beforehand.
    if (at < 0)
        return true;
    if (at + 1 >= args.size())
        return false;
    // Whatever follows is taken as the value, even if it looks like another option.
    value = args[at + 1];
    args.remove(at, 2);
    return true;
}

// The days DATE [LAST] of a command over the almanac's range; the exit code of a usage error otherwise.
std::variant<std::array<QDate, 2>, int> DateRange(const QString &command, const QStringList &args,
                                                  std::FILE *err)
{
    if (args.isEmpty() || args.size() > 2)
        return UsageError(err, QStringLiteral("%1 takes DATE and an optional LAST").arg(command));
    std::array<QDate, 2> range;
    for (qsizetype i = 0; i < 2; ++i) {
        // Without LAST both rounds read DATE, so the range is that single day.
        const QString &text = args.value(i, args.front());
        const auto date = ParseDate(text);
        if (!date)
            return UsageError(
                err, QStringLiteral("%1: '%2' is not a date of the form YYYY-MM-DD").arg(command, text));
        // The callers dereference the lunar and almanac lookups for each day of the range without
        // checking them, and this test is what lets them do so.
        if (*date < kFirstAlmanacDay || *date > kLastAlmanacDay)
            return UsageError(err,
                              QStringLiteral("%1: %2 is outside the lunar table (1900-01-31 to 2101-01-28)")
                                  .arg(command, text));
        range[std::size_t(i)] = *date;
    }
    // args[1] exists here: with a single argument both ends are equal and the comparison is false.
    if (range[1] < range[0])
        return UsageError(err,
                          QStringLiteral("%1: LAST %2 comes before DATE %3").arg(command, args[1], args[0]));
    return range;
}

// Writes buffer out once it is large, and at the end.
void Flush(QByteArray &buffer, std::FILE *out, bool last = false)
{
    // The shift binds tighter than the comparison, so the limit is 65536 bytes. A long range is
    // thus written in pieces instead of being held in memory whole; the call with last set writes
    // the remainder, however small.
    if (last || buffer.size() > 1 << 16) {
        WriteBytes(out, buffer);
        buffer.clear();
    }
}

// Ten characters and the terminator fit the 16 bytes, since the callers' dates have four-digit
// years.
void AppendDate(QByteArray &buffer, QDate date)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year(), date.month(), date.day());
    buffer += text;
}

// Prints one line per day. The day range comes back as a variant that holds either the two dates
// or the exit code of an error DateRange has already reported.
int Lunar(const QStringList &args, std::FILE *out, std::FILE *err)
{
    const auto range = DateRange(QStringLiteral("lunar"), args, err);
    if (const int *code = std::get_if<int>(&range))
        return *code;
    const auto [first, last] = std::get<std::array<QDate, 2>>(range);

    // Index 0 stays unused so that month and day numbers serve as indexes directly. The names are
    // converted to UTF-8 once here rather than for each day, of which the full range has more than
    // 73,000.
    std::array<QByteArray, 13> monthNames;
    std::array<QByteArray, 31> dayNames;
    for (int m = 1; m <= 12; ++m)
        monthNames[std::size_t(m)] = LunarMonthName(m).toUtf8();
    for (int d = 1; d <= 30; ++d)
        dayNames[std::size_t(d)] = LunarDayName(d).toUtf8();

    QByteArray buffer;
    for (QDate date = first; date <= last; date = date.addDays(1)) {
        // Holds a value for each day here because DateRange has confined both ends to the table.
        const auto lunar = GregorianToLunar(date.year(), date.month(), date.day());
        AppendDate(buffer, date);
        buffer += '\t';
        buffer += monthNames[std::size_t(lunar->month)];
        buffer += '\t';
        buffer += dayNames[std::size_t(lunar->day)];
        buffer += lunar->leap ? "\t1\n" : "\t0\n";
        Flush(buffer, out);
    }
    Flush(buffer, out, true);
    return 0;
}

// "1900-1999, 2028": ascending years as runs.
QString YearRanges(const QList<int> &years)
{
    // For 1900, 1901, 1902, 2028 the first run grows to end = 2 and gives "1900-1902"; the next
    // starts at index 3 and gives "2028". A repeated year would break a run, so the list must be
    // strictly ascending.
    QStringList runs;
    for (qsizetype i = 0; i < years.size();) {
        qsizetype end = i;
        while (end + 1 < years.size() && years[end + 1] == years[end] + 1)
            ++end;
        runs << (end == i ? QString::number(years[i])
                          : QStringLiteral("%1-%2").arg(years[i]).arg(years[end]));
        i = end + 1;
    }
    return runs.join(QStringLiteral(", "));
}

// Takes args by value because UseSettings removes the settings options from it. That has to happen
// before DateRange, which would otherwise count them as dates.
int AlmanacDays(QStringList args, std::FILE *out, std::FILE *err)
{
    const Settings settings = UseSettings(args, err);
    const auto range = DateRange(QStringLiteral("almanac"), args, err);
    if (const int *code = std::get_if<int>(&range))
        return *code;
    const auto [first, last] = std::get<std::array<QDate, 2>>(range);
    const AlmanacLoad load = LoadAlmanac(ExecutableDir(), {settings.southernCustoms});
    // Problems with the almanac's data are told and the days are still printed from what did load.
    for (const QString &problem : load.problems)
        Write(err, QStringLiteral("zavu: %1\n").arg(problem));

    QByteArray buffer;
    QList<int> unscheduled; // years of the range without a holiday schedule
    for (QDate date = first; date <= last; date = date.addDays(1)) {
        const AlmanacDay day = *load.almanac.day(date);
        // The days ascend, so comparing with the last year noted is enough to list each year once.
        if (!day.holiday.scheduled && (unscheduled.isEmpty() || unscheduled.back() != date.year()))
            unscheduled << date.year();
        const char *mark = day.holiday.mark == HolidayMark::Rest   ? "休"
                           : day.holiday.mark == HolidayMark::Work ? "班"
                                                                   : "";
        AppendDate(buffer, date);
        // Eleven fields follow the date, each with a tab before it. A day without a term, festival
        // or holiday gets empty fields, not fewer, so a reader can rely on twelve columns in this
        // order.
        const QStringList fields = {
            LunarMonthName(day.lunar.month),
            LunarDayName(day.lunar.day),
            day.lunar.leap ? QStringLiteral("1") : QStringLiteral("0"),
            day.term ? SolarTermName(day.term->index) : QString(),
            day.festivals.join(u','),
            QString::fromUtf8(mark),
            day.holiday.name,
            SexagenaryName(day.yearName),
            SexagenaryName(day.monthName),
            SexagenaryName(day.dayName),
            ZodiacName(day.yearName),
        };
        for (const QString &field : fields) {
            buffer += '\t';
            buffer += field.toUtf8();
        }
        buffer += '\n';
        Flush(buffer, out);
    }
    Flush(buffer, out, true);
    // Told once after the days and on the error stream, so the table itself stays free of notes.
    if (!unscheduled.isEmpty())
        Write(err, QStringLiteral("zavu: no holiday schedule for %1, so those days have no 休/班 marks (a "
                                  "published one can be added as %2)\n")
                       .arg(YearRanges(unscheduled), UserHolidayFile()));
    return 0;
}

// Prints the terms of each year in index order. With one argument, YEAR also serves as LAST, as in
// DateRange.
int Terms(const QStringList &args, std::FILE *out, std::FILE *err)
{
    if (args.isEmpty() || args.size() > 2)
        return UsageError(err, QStringLiteral("terms takes YEAR and an optional LAST"));
    std::array<int, 2> years{};
    for (qsizetype i = 0; i < 2; ++i) {
        const QString &text = args.value(i, args.front());
        static const QRegularExpression kYear(QStringLiteral("^\\d{4}$"));
        const int year = text.toInt();
        // The pattern is needed beside the number: toInt alone would accept "+1900" or a year with
        // spaces around it. The range check in turn lets the loop below dereference SolarTermOf
        // unchecked.
        if (!kYear.match(text).hasMatch() || year < kFirstSolarTermYear || year > kLastSolarTermYear - 1)
            return UsageError(err, QStringLiteral("terms: '%1' is not a year from 1900 to 2100").arg(text));
        years[std::size_t(i)] = year;
    }
    if (years[1] < years[0])
        return UsageError(err, QStringLiteral("terms: LAST %1 comes before YEAR %2").arg(args[1], args[0]));

    QByteArray buffer;
    for (int year = years[0]; year <= years[1]; ++year) {
        for (int index = 0; index < kSolarTermCount; ++index) {
            const SolarTerm term = *SolarTermOf(year, index);
            // To the nearest minute, as almanacs publish it; the date is the exact instant's.
            const QDateTime beijing = QDateTime::fromSecsSinceEpoch(term.minute, QTimeZone(8 * 3600));
            buffer += SolarTermName(index).toUtf8();
            buffer += '\t';
            buffer += beijing.toString(QStringLiteral("yyyy-MM-ddTHH:mm+08:00")).toUtf8();
            buffer += '\t';
            // Rounding can carry the printed time into the next day while the date stays: an
            // instant at 23:59:40 is shown as 00:00 of the following day, next to the date of the
            // day it fell on.
            AppendDate(buffer, term.date);
            buffer += '\n';
        }
        Flush(buffer, out);
    }
    Flush(buffer, out, true);
    return 0;
}

// Converts its one argument, or else the input line by line. Bytes are gathered up to the line end
// before they are decoded, so a character of several bytes isn't cut apart.
int Pinyin(const QStringList &args, std::FILE *in, std::FILE *out, std::FILE *err)
{
    if (args.size() > 1)
        return UsageError(err, QStringLiteral("pinyin takes one TEXT (quote it if it has spaces)"));
    if (args.size() == 1) {
        WriteBytes(out, HanziToPinyin(args.front()) + '\n');
        return 0;
    }
    std::string line;
    for (int c = std::fgetc(in);; c = std::fgetc(in)) {
        // Ends the loop when the input is empty or its last line had a line end. Text after the
        // last line end still goes through the conversion below, so "a\nb" gives two lines, and so
        // does "a\nb\n".
        if (c == EOF && line.empty())
            break;
        if (c != '\n' && c != EOF) {
            line += char(c);
            continue;
        }
        // Drops the carriage return of a CRLF line end, which would otherwise end up inside the
        // output line.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        WriteBytes(out, HanziToPinyin(QString::fromStdString(line)) + '\n');
        line.clear();
        if (c == EOF || std::ferror(out))
            break; // with nowhere to write, the rest of the input is not read
    }
    return 0;
}

int City(QStringList args, std::FILE *out, std::FILE *err)
{
    // The default that stays in force when --directory is absent.
    QString file = CityDirectoryFile(ExecutableDir());
    if (!TakeOption(args, QStringLiteral("--directory"), file))
        return UsageError(err, QStringLiteral("city: --directory needs a FILE"));
    if (args.size() != 2)
        return UsageError(err, QStringLiteral("city takes PROVINCE and CITY"));

    const CityDirectorySearch search = FindCityID(file, args[0], args[1]);
    switch (search.status) {
    case CityDirectorySearch::Status::Missing:
    case CityDirectorySearch::Status::Unreadable:
        Write(err, QStringLiteral("zavu: city directory %1: %2\n").arg(file, search.problem));
        // Without a readable directory no search took place, which the exit code tells apart from
        // a search without a match.
        return kExitUsage;
    case CityDirectorySearch::Status::Malformed:
        Write(err, QStringLiteral("zavu: city directory %1 is malformed (%2); nothing matches\n")
                       .arg(file, search.problem));
        return 0;
    case CityDirectorySearch::Status::Searched:
        // No match prints nothing and still exits with 0, so a script has to test for empty
        // output.
        if (search.found)
            Write(out, search.cityId + u'\n');
        return 0;
    }
    return 0;
}

int Fetch(QStringList args, std::FILE *out, std::FILE *err)
{
    // Called for its effects: it takes the settings options out of args, so that one URL is left
    // to count, and sets the defaults that DefaultFetchOptions() returns below.
    UseSettings(args, err);
    QString stopMarker;
    if (!TakeOption(args, QStringLiteral("--stop"), stopMarker))
        return UsageError(err, QStringLiteral("fetch: --stop needs a MARKER"));
    if (args.size() != 1)
        return UsageError(err, QStringLiteral("fetch takes one URL"));
    InitHttp();
    QString text;
    FetchReport report;
    const bool fetched = FetchUrlText(args[0], text, stopMarker, DefaultFetchOptions(), &report);
    // Looked at apart from the result of the fetch, so the message is shown whether or not text
    // came back.
    if (report.accessDenied)
        ShowMessageBox(QString::fromUtf16(kAccessDeniedText));
    if (!fetched) {
        Write(err, QStringLiteral("zavu: fetch %1: %2\n").arg(args[0], report.error));
        return 1;
    }
    Write(out, text);
    return 0;
}

// The application object of a command whose threads run event loops (the built-in gateway's).
class CommandApplication
{
public:
    int exec() { return QCoreApplication::exec(); }

private:
    // QCoreApplication goes on using argc and argv after its constructor, so they live here as
    // members as long as it does. The name array holds four letters and the terminator, and the
    // list ends with a null pointer as argv must.
    int m_argc = 1;
    char m_name[5] = "zavu";
    char *m_argv[2] = {m_name, nullptr};
    QCoreApplication m_app{m_argc, m_argv}; // keeps a reference to m_argc: declared after it
};

// Checks everything that could expose the gateway before anything is started: the port, the
// address, the form of the secret, and for an address beyond loopback both the option and the
// secret. The call then stays in the event loop while the gateway serves.
int Serve(QStringList args, std::FILE *out, std::FILE *err)
{
    const Settings settings = UseSettings(args, err);
    // Port 0 leaves the choice of a free port to the system, which is why the address printed
    // below comes from the gateway's answer and not from the options.
    QString port = QStringLiteral("0");
    QString address = QStringLiteral("127.0.0.1");
    // Takes out every occurrence, so a repeated flag isn't reported as unexpected.
    const bool allowRemote = args.removeAll(QStringLiteral("--allow-remote")) > 0;
    if (!TakeOption(args, QStringLiteral("--port"), port) ||
        !TakeOption(args, QStringLiteral("--address"), address))
        return UsageError(err, QStringLiteral("serve: --port needs a NUMBER, --address an ADDRESS"));
    if (!args.isEmpty())
        return UsageError(err, QStringLiteral("serve: unexpected '%1'").arg(args.front()));
    bool portOk = false;
    const uint portNumber = port.toUInt(&portOk);
    // The upper limit guards the cast to quint16 below, where 65536 would turn into 0. toUInt
    // itself refuses negative numbers and text.
    if (!portOk || portNumber > 65535)
        return UsageError(err, QStringLiteral("serve: '%1' is not a port number").arg(port));
    if (!Gateway::IsIpAddress(address))
        return UsageError(err, QStringLiteral("serve: '%1' is not an IP address").arg(address));
    // From the environment, not an option: other users can read a process's arguments.
    const QByteArray secret = qgetenv("ZAVU_GATEWAY_SECRET");
    // An empty variable is treated like an unset one.
    if (!secret.isEmpty() && !Gateway::IsValidSecret(secret))
        return UsageError(err, QStringLiteral("serve: ZAVU_GATEWAY_SECRET may hold only letters, digits "
                                              "and - . _ ~ (at most 256 of them)"));
    // Beyond loopback, other machines reach the gateway, and through it the place it finds and the
    // live sources: only when asked for by name, and only for those given the secret.
    if (!Gateway::IsLoopbackAddress(address)) {
        // Both conditions are needed, and they are asked for one after the other: with neither
        // met, the message names both, and with the option given, just the secret is still
        // missing.
        if (!allowRemote)
            return UsageError(err, QStringLiteral("serve: %1 is not a loopback address, so other machines "
                                                  "could reach the gateway; to listen there, add "
                                                  "--allow-remote and set ZAVU_GATEWAY_SECRET")
                                       .arg(address));
        if (secret.isEmpty())
            return UsageError(err, QStringLiteral("serve: listening on %1 needs ZAVU_GATEWAY_SECRET set, "
                                                  "so that only those given it are served")
                                       .arg(address));
    }
    InitHttp();
    CommandApplication app;
    Gateway gateway(settings.upstream, CityDirectoryFile(ExecutableDir()));
    // Set before start, so that no request can arrive while the gateway doesn't yet ask for the
    // secret.
    if (!secret.isEmpty())
        gateway.requireSecret(secret);
    QString error;
    const QString base = gateway.start(address, quint16(portNumber), &error);
    if (base.isEmpty()) {
        Write(err, QStringLiteral("zavu: serve: %1\n").arg(error));
        return 1;
    }
    // The secret is not printed: it is named.
    Write(out, QStringLiteral("zavu: gateway listening on %1\n")
                   .arg(secret.isEmpty() ? base
                                         : QUrl(base).adjusted(QUrl::RemovePath).toString() +
                                               QStringLiteral("/$ZAVU_GATEWAY_SECRET")));
    // The event loop keeps the process here, and the flush in RunCommandLine comes after it.
    // Without this one, a program reading the line through a pipe would wait for the address until
    // the gateway ends.
    std::fflush(out);
    return app.exec();
}

// A line of in, without its line end; empty at its end.
QByteArray ReadInputLine(std::FILE *in)
{
    // An empty line and the end of the input give the same empty result; Cycle takes both to mean
    // that no settings were sent.
    QByteArray line;
    for (int c = std::fgetc(in); c != EOF && c != '\n'; c = std::fgetc(in))
        line.append(char(c));
    return line;
}

int Cycle(QStringList args, std::FILE *in, std::FILE *out, std::FILE *err)
{
    // For the widget, which runs each cycle as this command: its input brings the state of the last
    // cycle's gateway, then the settings in force (when it does not, they are read as by hand, and
    // their problems were told at the widget's start). Messages are passed on without waiting for the
    // user.
    CycleRun run;
    run.forWidget = args.removeAll(QStringLiteral("--for-widget")) > 0;
    if (run.forWidget) {
        // Looks at a copy without the settings options, because args must keep them until it is
        // known whether settings come on the input.
        if (const QStringList rest = WithoutSettingsOptions(args); !rest.isEmpty())
            return UsageError(err, QStringLiteral("cycle: unexpected '%1'").arg(rest.front()));
    }
    std::optional<Settings> settings;
    if (!run.forWidget) {
        // By hand, the settings are read and their problems told at once, and what remains in args
        // is an error. The widget's path puts this off until the input has been read.
        settings = UseSettings(args, err);
        if (!args.isEmpty())
            return UsageError(err, QStringLiteral("cycle: unexpected '%1'").arg(args.front()));
    }
    if (const QString why = RaiseOpenFilesLimit(); !why.isEmpty()) {
        Write(err, QStringLiteral("zavu: cycle: %1\n").arg(why));
        return 1;
    }
    if (run.forWidget) {
        // The order of the two lines is fixed: state first, settings second. A first line that
        // isn't a JSON object gives an empty state, not an error.
        run.gatewayState = QJsonDocument::fromJson(ReadInputLine(in)).object();
        const QByteArray given = ReadInputLine(in);
        if (given.isEmpty()) {
            // The null stream keeps the problems silent; the options on the command line still
            // apply on this path.
            settings = UseSettings(args, nullptr);
        } else {
            // Settings on the input are complete, so an option beside them is refused rather than
            // dropped without a word.
            if (!OnlySettingsOptions(args).isEmpty())
                return UsageError(err, QStringLiteral("cycle: the settings came on the input; '%1' would "
                                                      "change them")
                                           .arg(args.front()));
            const CycleSettingsRead read = ReadCycleSettings(given);
            // There is no falling back to the settings file here: the cycle would then run with
            // other settings than the widget sent.
            if (!read.settings) {
                Write(err, QStringLiteral("zavu: cycle: the settings on the input are not usable: %1\n")
                               .arg(read.problem));
                return 1;
            }
            settings = read.settings;
            // UseSettings does this on the other paths; here the settings didn't pass through it,
            // so the defaults have to be set by hand.
            SetDefaultFetchOptions(settings->fetch);
            SetDefaultDownloadOptions(settings->download);
        }
    }
    InitHttp();
    const CommandApplication app;
    // Flushes after each line so that a program reading through a pipe gets a report when it is
    // made, not when the cycle ends.
    const auto writeLine = [out](const QByteArray &line) {
        WriteBytes(out, line);
        std::fflush(out);
    };
    // Each path that gets here has filled settings, which makes the dereference valid; they are
    // moved out and must not be read afterwards.
    RunCycle(*std::move(settings), ExecutableDir(), run, writeLine, ShowMessageBox);
    return 0;
}

int Doctor(QStringList args, std::FILE *out, std::FILE *err)
{
    QString file = DefaultSettingsFile();
    // A copy, because LoadSettings must still find --config in args. TakeOption's result can go
    // unread: if the option is absent, file keeps the default path.
    QStringList named = args;
    TakeOption(named, QStringLiteral("--config"), file);
    // Uses LoadSettings and not UseSettings, so that the problems become part of the doctor's own
    // account instead of separate lines on the error stream.
    SettingsResult loaded = LoadSettings(args);
    if (!args.isEmpty())
        return UsageError(err, QStringLiteral("doctor: unexpected '%1'").arg(args.front()));
    SetDefaultDownloadOptions(loaded.settings.download);
    InitHttp();
    const CommandApplication app;
    return RunDoctor(std::move(loaded.settings), file, loaded.problems, out);
}

int Autostart(const QStringList &args, std::FILE *out, std::FILE *err)
{
    if (args.size() != 1 || (args[0] != u"on" && args[0] != u"off"))
        return UsageError(err, QStringLiteral("--autostart takes on or off"));
    QString error;
    if (args[0] == u"on") {
        // The entry stores this path as it is now, so after the program is moved, "on" has to be
        // run again to correct it.
        if (!EnableAutostart(ExecutableDir() + QStringLiteral("/zavu"), &error)) {
            Write(err, QStringLiteral("zavu: cannot write %1: %2\n").arg(AutostartFile(), error));
            return 1;
        }
        Write(out, QStringLiteral("zavu: starts with your session now (%1)\n").arg(AutostartFile()));
        return 0;
    }
    // Chooses between the two messages; the exit code is 0 in both cases.
    bool existed = false;
    if (!DisableAutostart(&existed, &error)) {
        Write(err, QStringLiteral("zavu: cannot remove %1: %2\n").arg(AutostartFile(), error));
        return 1;
    }
    Write(
        out,
        existed
            ? QStringLiteral("zavu: no longer starts with your session (removed %1)\n").arg(AutostartFile())
            : QStringLiteral("zavu: was not set to start with your session (no %1)\n").arg(AutostartFile()));
    return 0;
}

} // namespace

// Reads the settings (file, then options taken out of args), reports problems on err and makes
// the HTTP options the process's defaults.
Settings UseSettings(QStringList &args, std::FILE *err, QString *file)
{
    // LoadSettings removes the options it understands from args, so callers can treat what is left
    // as their own arguments.
    const SettingsResult loaded = LoadSettings(args);
    if (file)
        *file = loaded.file;
    // A null err drops the problems without stopping: the settings that were loaded are used
    // either way.
    for (const QString &problem : loaded.problems) {
        if (err)
            Write(err, QStringLiteral("zavu: %1\n").arg(problem));
    }
    SetDefaultFetchOptions(loaded.settings.fetch);
    SetDefaultDownloadOptions(loaded.settings.download);
    return loaded.settings;
}

// Gives the first settings option that ends the command line, or an empty string. The word after
// such an option is skipped as its value, so with "--config --config" the second word is a value
// and nothing is reported.
QString OptionWithoutValue(const QStringList &args)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (!IsSettingsOption(args[i]))
            continue;
        if (i + 1 == args.size())
            return args[i];
        ++i; // its value
    }
    return {};
}

// A negative index means that args contain no command.
bool IsCommandLine(const QStringList &args)
{
    return CommandIndex(args) >= 0;
}

namespace {

int RunCommand(const QStringList &args, std::FILE *in, std::FILE *out, std::FILE *err)
{
    // Settings options may stand before the command; the commands that read settings take them
    // from the rest, the others ignore them.
    const qsizetype at = CommandIndex(args);
    const QString command = args.value(at);
    QStringList rest = args;
    rest.remove(at);
    // Names the commands whose handlers take settings options themselves. A new command that calls
    // UseSettings or LoadSettings has to be added here, or its options are removed before it sees
    // them and have no effect.
    if (command != u"fetch" && command != u"cycle" && command != u"serve" && command != u"doctor" &&
        command != u"almanac" && command != u"ics" && command != u"--snapshot" && command != u"--once")
        rest = WithoutSettingsOptions(rest);
    if (command == u"--help" || command == u"-h") {
        WriteBytes(out, kUsage);
        // Taken from the settings code, so the help lists a new key without a change here.
        for (const QString &key : SettingsKeys())
            Write(out, QStringLiteral("  %1\n").arg(key));
        return 0;
    }
    if (command == u"--version") {
        WriteBytes(out, QByteArrayView("zavu " ZAVU_VERSION "\n"));
        return 0;
    }
    if (command == u"lunar")
        return Lunar(rest, out, err);
    if (command == u"almanac")
        return AlmanacDays(rest, out, err);
    if (command == u"terms")
        return Terms(rest, out, err);
    if (command == u"pinyin")
        return Pinyin(rest, in, out, err);
    if (command == u"city")
        return City(rest, out, err);
    if (command == u"fetch")
        return Fetch(rest, out, err);
    if (command == u"cycle")
        return Cycle(rest, in, out, err);
    if (command == u"serve")
        return Serve(rest, out, err);
    if (command == u"doctor")
        return Doctor(rest, out, err);
    if (command == u"events")
        return EventsCommand(rest, out, err);
    if (command == u"ics")
        return IcsCommand(rest, out, err);
    if (command == u"--autostart")
        return Autostart(rest, out, err);
    if (command == u"--snapshot" || command == u"--once") {
        // Starts from args, not rest, because RunOffscreen needs the command word as well;
        // UseSettings takes just the settings options out.
        QStringList forms = args;
        const Settings settings = UseSettings(forms, err);
        return RunOffscreen(forms, settings, out, err);
    }
    if (at < 0)
        return UsageError(err, QStringLiteral("no command"));
    return UsageError(err, QStringLiteral("unknown command '%1'").arg(command));
}

} // namespace

int RunCommandLine(const QStringList &args, std::FILE *in, std::FILE *out, std::FILE *err)
{
    // Refused before any command reads its settings: it would take what follows as the value.
    if (const QString option = OptionWithoutValue(args); !option.isEmpty())
        return UsageError(err, QStringLiteral("%1 needs a value").arg(option));
    const int code = RunCommand(args, in, out, err);
    // What was written but is still buffered goes now: a full disk or a closed pipe shows here, or
    // already showed as the stream's error.
    errno = 0;
    // errno was cleared above so that a leftover value from earlier work isn't given as the reason
    // for a failed flush.
    const bool flushed = std::fflush(out) == 0;
    // A failure recorded during the command comes first, since it is the original cause; errno
    // covers a failure that shows up in this flush.
    const int why = WriteError(out) ? WriteError(out) : errno;
    // Both tests are needed: after an earlier failed write the buffer may be empty, and the flush
    // then succeeds although output was lost.
    if (flushed && !std::ferror(out))
        return code;
    Write(err, QStringLiteral("zavu: cannot write the output: %1\n")
                   .arg(why ? QString::fromLocal8Bit(std::strerror(why)) : QStringLiteral("write error")));
    // A command that had succeeded now fails with 1, while one that already failed keeps its own
    // code, such as 2 for a usage error.
    return code == 0 ? 1 : code;
}
