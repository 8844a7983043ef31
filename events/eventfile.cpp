/*
 * Holds a calendar file as libical's component tree and translates between that tree and Event
 * values. The tree is the only store: events are read out of it on request, and an edit changes
 * just the properties that differ, so what zavu does not model stays as it was. Parsing also
 * compares the text with the tree and notes whatever libical dropped or mended; that state, with
 * the UIDs and component count read, decides later whether a write may go ahead. The usual order
 * is read, then edits or an import, then write, which parses its own output again before handing
 * it over.
 */
#include "eventfile.h"

#include "calendar/lunar.h"
#include "core/appdir.h"
#include "core/smallfile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QUuid>

#include <libical/ical.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The properties zavu owns besides the standard ones.
constexpr char kBirthYear[] = "X-ZAVU-BIRTH-YEAR";
// Written only as NOMINAL; completed years are the default and are stored by leaving the property
// out.
constexpr char kAgeCount[] = "X-ZAVU-AGE";

// libical's getters return null for a property that is absent, and that becomes a null QString
// here, so callers need only test isEmpty().
QString Text(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// The _r form returns a heap buffer that belongs to the caller, so it is copied and then freed.
// The same text serves for writing and for telling whether two events are equal on import.
QByteArray AsText(icalcomponent *component)
{
    char *text = icalcomponent_as_ical_string_r(component);
    QByteArray bytes(text ? text : "");
    std::free(text);
    return bytes;
}

// Only the calendar date survives; time of day and zone are dropped without conversion.
// 20240501T230000Z gives 1 May 2024 whatever the local zone is.
QDate DateOf(icaltimetype time)
{
    if (icaltime_is_null_time(time))
        return {};
    return QDate(time.year, time.month, time.day);
}

// Starting from the null date rather than the null time marks the value as a date, so it prints as
// eight digits with no time part. The properties made from it also get VALUE=DATE, because their
// default type is a date with time.
icaltimetype DateTime(QDate date)
{
    icaltimetype time = icaltime_null_date();
    time.year = date.year();
    time.month = date.month();
    time.day = date.day();
    return time;
}

QString ZoneId(icalcomponent *zone)
{
    icalproperty *id = icalcomponent_get_first_property(zone, ICAL_TZID_PROPERTY);
    return id ? Text(icalproperty_get_tzid(id)) : QString();
}

// Collects the children before anyone acts on them. libical keeps its iteration position inside
// the parent, so removing a child or starting a second walk over the same parent would disturb a
// loop that used first/next directly. Callers do remove components while looping over this list.
QList<icalcomponent *> Children(icalcomponent *parent, icalcomponent_kind kind)
{
    QList<icalcomponent *> children;
    for (icalcomponent *c = icalcomponent_get_first_component(parent, kind); c;
         c = icalcomponent_get_next_component(parent, kind))
        children << c;
    return children;
}

// A snapshot for the same reason as Children: the property iterator lives in the component, and
// RemoveProperties frees the properties as it goes.
QList<icalproperty *> Properties(icalcomponent *component, icalproperty_kind kind)
{
    QList<icalproperty *> properties;
    for (icalproperty *p = icalcomponent_get_first_property(component, kind); p;
         p = icalcomponent_get_next_property(component, kind))
        properties << p;
    return properties;
}

// Property names are case-insensitive in iCalendar, hence qstricmp. The first match is returned
// and still belongs to the component; null means there is none.
icalproperty *XProperty(icalcomponent *component, const char *name)
{
    for (icalproperty *p : Properties(component, ICAL_X_PROPERTY))
        if (qstricmp(icalproperty_get_x_name(p), name) == 0)
            return p;
    return nullptr;
}

// The calendars of a parsed text: the root itself, or each VCALENDAR under an XROOT.
QList<icalcomponent *> Calendars(icalcomponent *root)
{
    // A null root is an ordinary case here: parse passes one for blank text, and a failed parse
    // gives one too.
    if (!root)
        return {};
    if (icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT)
        return {root};
    return Children(root, ICAL_VCALENDAR_COMPONENT);
}

// The unfolded lines of a text with the number of the line each starts on.
struct TextLine
{
    int number;
    QByteArray text;
};

QList<TextLine> UnfoldedLines(const QByteArray &bytes)
{
    // Line numbers count physical lines from 1. "SUMMARY:Long" followed by " er" becomes the
    // single entry "SUMMARY:Longer" with number 1, and the line after it has number 3. Just one
    // leading blank is cut, since further ones belong to the value. Text ending in a newline
    // yields a last empty entry, which the checks skip.
    QList<TextLine> lines;
    int number = 0;
    for (QByteArray line : bytes.split('\n')) {
        ++number;
        if (line.endsWith('\r'))
            line.chop(1);
        if (!lines.isEmpty() && (line.startsWith(' ') || line.startsWith('\t')))
            lines.back().text += line.mid(1);
        else
            lines.append({number, line});
    }
    return lines;
}

// "line N: libical's message; skipped" for each property libical put in place of a line it could
// not read, in file order.
QStringList ParseErrors(icalcomponent *component, const QList<TextLine> &lines, qsizetype &cursor)
{
    // Finds the line by the text after the last ": " of the message. The cursor is shared through
    // the recursion and moves past each match, so two identical bad lines, say 5 and 9, are
    // reported as 5 and 9 rather than 5 twice. Without lines, as when write calls this, or without
    // a match, the message carries no number.
    QStringList errors;
    for (icalproperty *p : Properties(component, ICAL_XLICERROR_PROPERTY)) {
        const QString message = Text(icalproperty_get_xlicerror(p));
        const qsizetype colon = message.lastIndexOf(QStringLiteral(": "));
        const QByteArray fragment = colon < 0 ? QByteArray() : message.mid(colon + 2).toUtf8();
        int number = 0;
        for (qsizetype i = cursor; i < lines.size() && !fragment.isEmpty(); ++i) {
            if (lines[i].text.contains(fragment)) {
                number = lines[i].number;
                cursor = i + 1;
                break;
            }
        }
        errors << (number ? QStringLiteral("line %1: %2; skipped").arg(number).arg(message)
                          : QStringLiteral("%1; skipped").arg(message));
    }
    for (icalcomponent *child = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT); child;
         child = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT))
        errors << ParseErrors(child, lines, cursor);
    return errors;
}

// What the lines' BEGIN and END say that libical may not: an END that closes another component,
// a BEGIN never closed, text after the calendar. libical mends these silently, so without this a
// write could drop a line.
QStringList StructureProblems(const QList<TextLine> &lines)
{
    QStringList problems;
    QList<std::pair<QByteArray, int>> open; // names begun and their lines
    bool ended = false;
    for (const TextLine &line : lines) {
        const QByteArray text = line.text.trimmed();
        if (text.isEmpty())
            continue;
        const QByteArray upper = text.toUpper();
        // Once the stack has emptied, the first further line that is not blank is reported and the
        // scan stops. A second calendar in the same file ends up here too.
        if (ended) {
            problems << QStringLiteral("line %1: text after the end of the calendar").arg(line.number);
            break;
        }
        if (upper.startsWith("BEGIN:")) {
            open.append({upper.mid(6), line.number});
        } else if (upper.startsWith("END:")) {
            const QByteArray name = upper.mid(4);
            if (open.isEmpty() || open.back().first != name) {
                problems << (open.isEmpty()
                                 ? QStringLiteral("line %1: %2 without a BEGIN")
                                       .arg(line.number)
                                       .arg(QString::fromUtf8(text))
                                 : QStringLiteral("line %1: %2 does not close the BEGIN:%3 of line %4")
                                       .arg(line.number)
                                       .arg(QString::fromUtf8(text), QString::fromUtf8(open.back().first))
                                       .arg(open.back().second));
                // Stop at the first mismatch: the stack no longer fits the text, so the ENDs that
                // follow would only give misleading reports.
                return problems;
            }
            open.removeLast();
            ended = open.isEmpty();
        }
    }
    if (!open.isEmpty())
        problems << QStringLiteral("line %1: BEGIN:%2 is never closed")
                        .arg(open.back().second)
                        .arg(QString::fromUtf8(open.back().first));
    return problems;
}

// Every property and component of a tree, as lines: 2 for a component (its BEGIN and END), 1 for
// a property (libical puts an error property in place of a line it skips).
int LineCount(icalcomponent *component)
{
    // A calendar with VERSION and PRODID that holds one event with UID and DTSTART counts 2 + 2 +
    // 2 + 2 = 8, the number of unfolded lines it takes as text.
    int count = 2 + icalcomponent_count_properties(component, ICAL_ANY_PROPERTY);
    for (icalcomponent *child = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT); child;
         child = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT))
        count += LineCount(child);
    return count;
}

// Reads an RRULE value into event; false (and unsupportedRule set) for one zavu does not expand.
bool ReadRule(const QString &rule, Event &event)
{
    // Set before anything is parsed so that every early return leaves the rule marked as
    // unsupported; only the end of the function clears it. After a failure other fields may
    // already hold values from the rule, so callers must look at unsupportedRule first.
    event.unsupportedRule = rule;
    bool lunar = false, rscale = false;
    std::optional<Repeat> repeat;
    QString month;
    QList<int> days;
    std::optional<Skip> skip;
    for (const QString &part : rule.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype equals = part.indexOf(u'=');
        if (equals < 0)
            return false;
        const QString key = part.left(equals).toUpper();
        const QString value = part.mid(equals + 1).toUpper();
        bool ok = true;
        if (key == u"RSCALE") {
            rscale = true;
            if (value == u"CHINESE")
                lunar = true;
            else if (value != u"GREGORIAN")
                return false;
        } else if (key == u"FREQ") {
            if (value == u"YEARLY")
                repeat = Repeat::Yearly;
            else if (value == u"MONTHLY")
                repeat = Repeat::Monthly;
            else
                return false;
        } else if (key == u"INTERVAL") {
            event.interval = value.toInt(&ok);
            ok = ok && event.interval > 0;
        } else if (key == u"COUNT") {
            event.count = value.toInt(&ok);
            ok = ok && *event.count > 0;
        } else if (key == u"UNTIL") {
            // Only the eight date digits are used: 20301231T160000Z becomes 31 December 2030,
            // since occurrences here are whole days.
            event.until = QDate::fromString(value.left(8), QStringLiteral("yyyyMMdd"));
            ok = event.until.isValid();
        } else if (key == u"BYMONTH") {
            month = value;
        } else if (key == u"BYMONTHDAY") {
            // Days counted from the end of the month, such as -1, fall outside 1 to 31 and make
            // the rule unsupported. An empty element, as in "1,,15", fails the conversion and does
            // the same.
            for (const QString &day : value.split(u',')) {
                days << day.toInt(&ok);
                if (!ok || days.back() < 1 || days.back() > 31)
                    return false;
            }
        } else if (key == u"SKIP") {
            if (value == u"OMIT")
                skip = Skip::Omit;
            else if (value == u"BACKWARD")
                skip = Skip::Backward;
            else if (value == u"FORWARD")
                skip = Skip::Forward;
            else
                return false;
        } else if (key != u"WKST") {
            return false; // BYDAY, BYWEEKNO, BYSETPOS, ... and what no standard names
        }
        if (!ok)
            return false;
    }
    // A rule needs FREQ, and RFC 7529 allows SKIP only together with RSCALE. This can be tested
    // only after the loop because the parts may come in any order.
    if (!repeat || (skip && !rscale))
        return false;
    // RFC 7529: without SKIP a day or leap month that does not exist is omitted, as in RFC 5545.
    event.skip = skip.value_or(Skip::Omit);
    event.lunar = lunar;
    event.repeat = *repeat;
    // DTSTART supplies the month and day the rule leaves out: FREQ=YEARLY starting on 2020-03-08
    // repeats on 8 March. For a lunar rule the start is converted first. BYMONTH and BYMONTHDAY
    // below replace these values, so this has to come before them.
    if (event.lunar && event.start.isValid()) {
        const auto start = GregorianToLunar(event.start.year(), event.start.month(), event.start.day());
        if (start) {
            event.month = start->month;
            event.leapMonth = start->leap;
            event.day = start->day;
        }
    } else if (event.start.isValid()) {
        event.month = event.start.month();
        event.day = event.start.day();
    }
    if (!month.isEmpty()) {
        if (event.repeat != Repeat::Yearly)
            return false;
        // RFC 7529 marks a leap month with a trailing L: "4L" is month 4 with leapMonth set, valid
        // only with the Chinese scale. A list such as "3,9" does not convert to a number, so a
        // rule with several months stays unsupported.
        const bool leap = month.endsWith(u'L');
        bool ok = false;
        const int number = (leap ? month.chopped(1) : month).toInt(&ok);
        if (!ok || number < 1 || number > 12 || (leap && !lunar))
            return false;
        event.month = number;
        event.leapMonth = leap;
    } else if (event.repeat == Repeat::Yearly && event.lunar && !event.start.isValid()) {
        return false;
    }
    if (days.size() > 1 && event.repeat != Repeat::Monthly)
        return false;
    // day holds the first value even when there are several, and monthDays is filled only then:
    // "1,15" gives day 1 and monthDays {1, 15}, while "15" gives day 15 and an empty list.
    // RuleValue relies on this when it chooses which of the two to write.
    if (!days.isEmpty()) {
        event.day = days.front();
        if (days.size() > 1)
            event.monthDays = days;
    }
    if (event.day > (lunar ? 30 : 31) || (!event.start.isValid() && days.isEmpty()))
        return false;
    event.unsupportedRule.clear();
    return true;
}

// Builds an Event afresh from the tree. setEvent also uses it to learn the state before an edit,
// so a field read differently here changes what setEvent considers modified.
Event ReadEvent(icalcomponent *component)
{
    Event event;
    event.uid = Text(icalcomponent_get_uid(component));
    event.name = Text(icalcomponent_get_summary(component));
    for (icalproperty *p : Properties(component, ICAL_CATEGORIES_PROPERTY)) {
        for (const QString &name : Text(icalproperty_get_categories(p)).split(u',')) {
            // The break leaves only the inner loop. Within one CATEGORIES property the first known
            // name counts; among several properties a later one with a known name replaces an
            // earlier one. With none the kind stays Other.
            if (const auto kind = KindFromName(name)) {
                event.kind = *kind;
                break;
            }
        }
    }
    if (icalcomponent_get_first_property(component, ICAL_DTSTART_PROPERTY))
        event.start = DateOf(icalcomponent_get_dtstart(component));
    const QList<icalproperty *> rules = Properties(component, ICAL_RRULE_PROPERTY);
    // Event's own default is Yearly, so a component without RRULE has to be set to Once here.
    // ReadRule overwrites it when it gets as far as the repeat.
    event.repeat = Repeat::Once;
    if (rules.size() == 1) {
        ReadRule(Text(icalproperty_get_value_as_string(rules.front())), event);
    } else if (rules.size() > 1) {
        QStringList texts;
        for (icalproperty *p : rules)
            texts << Text(icalproperty_get_value_as_string(p));
        event.unsupportedRule = texts.join(QStringLiteral(" | "));
    }
    // Extra dates from RDATE are not expanded, so the whole event is marked as unsupported instead
    // of being shown with dates left out. The text of a rule already found unsupported takes
    // precedence.
    if (!Properties(component, ICAL_RDATE_PROPERTY).isEmpty() && event.unsupportedRule.isEmpty())
        event.unsupportedRule = QStringLiteral("RDATE");
    for (icalproperty *p : Properties(component, ICAL_EXDATE_PROPERTY))
        event.exceptions << DateOf(icalproperty_get_exdate(p));
    if (icalproperty *p = XProperty(component, kBirthYear)) {
        bool ok = false;
        const int year = Text(icalproperty_get_x(p)).trimmed().toInt(&ok);
        // A value that is no number or lies outside 1 to 9999 is treated as no birth year.
        if (ok && year > 0 && year < 10000)
            event.birthYear = year;
    }
    if (icalproperty *p = XProperty(component, kAgeCount))
        event.ageCount = Text(icalproperty_get_x(p)).trimmed().compare(u"NOMINAL", Qt::CaseInsensitive) == 0
                             ? AgeCount::Nominal
                             : AgeCount::Completed;
    for (icalcomponent *alarm : Children(component, ICAL_VALARM_COMPONENT)) {
        icalproperty *trigger = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
        if (!trigger || icalproperty_get_first_parameter(trigger, ICAL_RELATED_PARAMETER))
            continue; // at an instant, or from the end: kept in the file, not a reminder zavu sets
        const icaltriggertype value = icalproperty_get_trigger(trigger);
        if (!icaltime_is_null_time(value.time))
            continue;
        event.reminders << Reminder{icaldurationtype_as_int(value.duration)};
    }
    return event;
}

// The inverse of ReadRule, for a repeating event; the caller must leave out Once, which would come
// out as monthly. The 15th of lunar month 8 with Skip::Backward gives
// RSCALE=CHINESE;FREQ=YEARLY;BYMONTH=8;BYMONTHDAY=15;SKIP=BACKWARD.
QString RuleValue(const Event &event)
{
    QStringList parts;
    // A Gregorian rule needs RSCALE as soon as it has a SKIP other than Omit, since ReadRule
    // refuses SKIP without RSCALE. With Omit, the default, both are left out and the rule remains
    // plain RFC 5545 that other calendars understand.
    const bool scaled = event.lunar || event.skip != Skip::Omit;
    if (scaled)
        parts << (event.lunar ? QStringLiteral("RSCALE=CHINESE") : QStringLiteral("RSCALE=GREGORIAN"));
    parts << (event.repeat == Repeat::Yearly ? QStringLiteral("FREQ=YEARLY")
                                             : QStringLiteral("FREQ=MONTHLY"));
    if (event.interval > 1)
        parts << QStringLiteral("INTERVAL=%1").arg(event.interval);
    if (event.count)
        parts << QStringLiteral("COUNT=%1").arg(*event.count);
    if (event.until.isValid())
        parts << QStringLiteral("UNTIL=%1").arg(event.until.toString(QStringLiteral("yyyyMMdd")));
    if (event.repeat == Repeat::Yearly)
        parts << QStringLiteral("BYMONTH=%1%2").arg(event.month).arg(event.leapMonth ? "L" : "");
    QStringList days;
    for (int day : event.monthDays.isEmpty() ? QList<int>{event.day} : event.monthDays)
        days << QString::number(day);
    parts << QStringLiteral("BYMONTHDAY=") + days.join(u',');
    if (scaled)
        parts << (event.skip == Skip::Backward  ? QStringLiteral("SKIP=BACKWARD")
                  : event.skip == Skip::Forward ? QStringLiteral("SKIP=FORWARD")
                                                : QStringLiteral("SKIP=OMIT"));
    return parts.join(u';');
}

// An empty value means the property should not exist. Removing it only detaches it and passes
// ownership back, so it must be freed as well; a new property belongs to the component once added.
void SetXProperty(icalcomponent *component, const char *name, const QString &value)
{
    icalproperty *p = XProperty(component, name);
    if (value.isEmpty()) {
        if (p) {
            icalcomponent_remove_property(component, p);
            icalproperty_free(p);
        }
        return;
    }
    if (!p) {
        p = icalproperty_new_x(value.toUtf8().constData());
        icalproperty_set_x_name(p, name);
        icalcomponent_add_property(component, p);
    } else {
        icalproperty_set_x(p, value.toUtf8().constData());
    }
}

void RemoveProperties(icalcomponent *component, icalproperty_kind kind)
{
    for (icalproperty *p : Properties(component, kind)) {
        icalcomponent_remove_property(component, p);
        icalproperty_free(p);
    }
}

// DTSTART of a new event that has none: the birth date when the table has it, else the first
// occurrence from a year ago.
QDate FirstDay(Event event)
{
    if (event.repeat == Repeat::Once)
        return event.start;
    // event is a copy, so clearing the start does not reach the caller. It lets the expansion
    // begin at from instead of at an earlier limit.
    event.start = {};
    QDate from = QDate::currentDate().addYears(-1);
    if (event.birthYear && *event.birthYear >= 1900 && *event.birthYear <= 2100)
        from =
            event.lunar ? LunarToGregorian({*event.birthYear, 1, false, 1}) : QDate(*event.birthYear, 1, 1);
    // For 8 March with birth year 1960, from is 1960-01-01 and the first date found is 1960-03-08.
    // Two years are searched because a lunar year with a leap month is longer than a Gregorian
    // one. If nothing falls in that window, from itself becomes the start.
    const QList<QDate> dates = ExpandEvent(event, from, from.addYears(2));
    return dates.isEmpty() ? from : dates.front();
}

} // namespace

QString UserEventFile()
{
    // Without a data directory the result is empty, and write turns an empty path into a message.
    const QString data = XdgDataHome();
    return data.isEmpty() ? QString() : data + QStringLiteral("/zavu/events.ics");
}

// Parsing nothing creates an empty calendar, so events can be added or imported without a read
// first.
EventFile::EventFile() : m_root(nullptr, icalcomponent_free)
{
    parse({});
}

EventFile::~EventFile() = default;
EventFile::EventFile(EventFile &&) noexcept = default;
EventFile &EventFile::operator=(EventFile &&) noexcept = default;

// Edits and imports go into the first calendar. The pointer belongs to m_root and is valid only
// until the next parse replaces the tree.
icalcomponent *EventFile::calendar() const
{
    const QList<icalcomponent *> calendars = Calendars(m_root.get());
    return calendars.isEmpty() ? nullptr : calendars.front();
}

bool EventFile::read(const QString &path)
{
    m_error.clear();
    const SmallFile file = ReadSmallFile(path, kEventFileLimit);
    // parse resets the problems and the damage flag, so m_damaged must be set after it. The object
    // is left with an empty calendar that write refuses to save, which keeps an unreadable file
    // from being overwritten with nothing.
    if (file.status == SmallFile::Status::Unreadable) {
        m_error = file.problem;
        parse({});
        m_damaged = true;
        return false;
    }
    // A file that is not there is no error: the calendar is empty, m_exists is false and the
    // result is true. The identity is kept for write to pass on.
    m_exists = file.status == SmallFile::Status::Read;
    m_identity = file.identity;
    parse(file.bytes);
    // Checked after parse, which would clear both the message and the flag. The message goes first
    // because write quotes the first problem as its reason.
    if (m_exists && !IsUtf8(file.bytes)) {
        m_problems.prepend(
            QStringLiteral("%1 is not UTF-8 text; it is not written, so as not to change it").arg(path));
        m_damaged = true;
    }
    return true;
}

void EventFile::parse(const QByteArray &bytes)
{
    m_problems.clear();
    m_readUids.clear();
    m_removed.clear();
    m_damaged = false;
    m_readComponents = 0;
    icalcomponent *root = bytes.trimmed().isEmpty() ? nullptr : icalparser_parse_string(bytes.constData());
    if (!bytes.trimmed().isEmpty() && Calendars(root).isEmpty()) {
        m_problems << QStringLiteral("no calendar in the file (no BEGIN:VCALENDAR ... END:VCALENDAR)");
        m_damaged = true;
    }
    // Any root that is not a VCALENDAR blocks writing, even when it wraps a single calendar; the
    // events in it can still be read.
    if (root && icalcomponent_isa(root) != ICAL_VCALENDAR_COMPONENT) {
        // Several calendars in one file: read, but a write would make them one.
        if (Calendars(root).size() > 1)
            m_problems << QStringLiteral("%1 calendars in one file: read, but not written")
                              .arg(Calendars(root).size());
        m_damaged = true;
    }
    // Whatever was parsed, the tree ends up with at least one calendar, which calendar() and its
    // callers depend on. A root without one is freed here because m_root has not taken it over
    // yet.
    if (Calendars(root).isEmpty()) {
        if (root)
            icalcomponent_free(root);
        root = icalcomponent_vanew(ICAL_VCALENDAR_COMPONENT, icalproperty_new_version("2.0"),
                                   icalproperty_new_prodid("-//zavu//zavu//ZH"), nullptr);
    }
    m_root.reset(root);

    const QList<TextLine> lines = UnfoldedLines(bytes);
    qsizetype cursor = 0;
    QStringList errors = StructureProblems(lines);
    errors << ParseErrors(root, lines, cursor);
    // The last check, for losses nothing else reported: 10 lines that are not blank against a tree
    // counting 9 gives "1 of its 10 lines were not read". Only a shortfall matters, and an earlier
    // error already blocks writing, so the count is skipped then.
    if (errors.isEmpty() && !m_damaged) {
        const auto read = std::count_if(lines.begin(), lines.end(),
                                        [](const TextLine &line) { return !line.text.trimmed().isEmpty(); });
        const int kept = Calendars(root).isEmpty() ? 0 : LineCount(root);
        if (!bytes.trimmed().isEmpty() && kept < read)
            errors << QStringLiteral("%1 of its %2 lines were not read").arg(read - kept).arg(read);
    }
    if (!errors.isEmpty())
        m_damaged = true;
    m_problems << errors;
    for (icalcomponent *calendar : Calendars(root)) {
        // The component count and the UIDs are the baseline write compares its output with. The
        // events read here serve only for UIDs and messages and are not kept.
        m_readComponents += icalcomponent_count_components(calendar, ICAL_ANY_COMPONENT);
        for (icalcomponent *component : Children(calendar, ICAL_VEVENT_COMPONENT)) {
            const Event event = ReadEvent(component);
            if (!event.uid.isEmpty())
                m_readUids << event.uid;
            if (!event.unsupportedRule.isEmpty())
                m_problems << QStringLiteral("%1 (%2): %3 %4; kept, not expanded")
                                  .arg(event.name, event.uid, QString::fromUtf16(kUnsupportedRule),
                                       event.unsupportedRule);
        }
    }
}

// Nothing is cached: each call reads the tree again, so earlier edits show at once, and the
// returned values are independent of it.
QList<Event> EventFile::events() const
{
    QList<Event> events;
    for (icalcomponent *calendar : Calendars(m_root.get()))
        for (icalcomponent *component : Children(calendar, ICAL_VEVENT_COMPONENT))
            events << ReadEvent(component);
    return events;
}

QString EventFile::setEvent(const Event &wanted)
{
    Event event = wanted;
    if (event.uid.isEmpty())
        event.uid = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral("@zavu");
    icalcomponent *calendar = this->calendar();
    icalcomponent *component = nullptr;
    // The first of that UID, as removeEvent and the widget take it (a file may repeat a UID).
    for (icalcomponent *c : Children(calendar, ICAL_VEVENT_COMPONENT)) {
        if (Text(icalcomponent_get_uid(c)) == event.uid) {
            component = c;
            break;
        }
    }
    if (!component) {
        component = icalcomponent_new_vevent();
        icalcomponent_set_uid(component, event.uid.toUtf8().constData());
        icalcomponent_add_component(calendar, component);
    }
    // Taken before any change; each part below is rewritten only where it differs from this. For a
    // component just created it has no start, no rule and no reminders, so the wanted ones are all
    // added.
    const Event before = ReadEvent(component);

    icalcomponent_set_dtstamp(component, icaltime_current_time_with_zone(icaltimezone_get_utc_timezone()));
    icalcomponent_set_summary(component, event.name.toUtf8().constData());
    if (!event.start.isValid())
        event.start = FirstDay(event);
    // Only dates are compared, so a DTSTART with a time of day is left alone as long as its date
    // stays the same.
    if (before.start != event.start) {
        RemoveProperties(component, ICAL_DTSTART_PROPERTY);
        icalproperty *start = icalproperty_new_dtstart(DateTime(event.start));
        icalproperty_add_parameter(start, icalparameter_new_value(ICAL_VALUE_DATE));
        icalcomponent_add_property(component, start);
    }
    // The kind is one CATEGORIES value; other categories stay.
    if (before.kind != event.kind || Properties(component, ICAL_CATEGORIES_PROPERTY).isEmpty()) {
        for (icalproperty *p : Properties(component, ICAL_CATEGORIES_PROPERTY)) {
            QStringList others = Text(icalproperty_get_categories(p)).split(u',');
            // Removes just the names that denote a kind and keeps the user's other categories. A
            // property without such a name is not touched, and one left empty is dropped.
            if (others.removeIf([](const QString &name) { return KindFromName(name).has_value(); }) == 0)
                continue;
            if (others.isEmpty()) {
                icalcomponent_remove_property(component, p);
                icalproperty_free(p);
            } else {
                icalproperty_set_categories(p, others.join(u',').toUtf8().constData());
            }
        }
        icalcomponent_add_property(component,
                                   icalproperty_new_categories(KindName(event.kind).toUtf8().constData()));
    }
    // A rule that could not be expanded is not represented in Event, so rewriting it would destroy
    // it; it stays whatever the caller passes. For the rest, clearing the fields that have nothing
    // to do with the repeat lets the comparison cover start, rule and exceptions alone. Renaming
    // an event therefore leaves its RRULE exactly as the file had it.
    if (before.unsupportedRule.isEmpty()) {
        Event oldRule = before, newRule = event;
        for (Event *e : {&oldRule, &newRule}) {
            e->uid = e->name = {};
            e->kind = EventKind::Other;
            e->birthYear.reset();
            e->ageCount = AgeCount::Completed;
            e->reminders.clear();
        }
        if (oldRule != newRule) {
            RemoveProperties(component, ICAL_RRULE_PROPERTY);
            RemoveProperties(component, ICAL_EXDATE_PROPERTY);
            if (event.repeat != Repeat::Once)
                icalcomponent_add_property(
                    component,
                    icalproperty_new_from_string(("RRULE:" + RuleValue(event)).toUtf8().constData()));
            for (const QDate &date : std::as_const(event.exceptions)) {
                icalproperty *p = icalproperty_new_exdate(DateTime(date));
                icalproperty_add_parameter(p, icalparameter_new_value(ICAL_VALUE_DATE));
                icalcomponent_add_property(component, p);
            }
        }
    }
    SetXProperty(component, kBirthYear, event.birthYear ? QString::number(*event.birthYear) : QString());
    SetXProperty(component, kAgeCount,
                 event.ageCount == AgeCount::Nominal ? QStringLiteral("NOMINAL") : QString());

    // Alarms are changed one by one so that those that stay keep their own action and text. Going
    // from -259200 and 32400 to 32400 and 0 removes the first, leaves the second untouched and
    // adds the third. The tests for skipping an alarm must match those in ReadEvent, or alarms
    // that were not shown as reminders would be deleted.
    if (before.reminders != event.reminders) {
        for (icalcomponent *alarm : Children(component, ICAL_VALARM_COMPONENT)) {
            icalproperty *trigger = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
            if (!trigger || icalproperty_get_first_parameter(trigger, ICAL_RELATED_PARAMETER))
                continue;
            const icaltriggertype value = icalproperty_get_trigger(trigger);
            if (!icaltime_is_null_time(value.time) ||
                event.reminders.contains(Reminder{icaldurationtype_as_int(value.duration)}))
                continue;
            icalcomponent_remove_component(component, alarm);
            icalcomponent_free(alarm);
        }
        for (const Reminder &reminder : std::as_const(event.reminders)) {
            if (before.reminders.contains(reminder))
                continue;
            icaltriggertype trigger{};
            // A trigger holds either an instant or a duration; the null time tells libical that
            // the duration is the one to use.
            trigger.time = icaltime_null_time();
            trigger.duration = icaldurationtype_from_int(int(reminder.offsetSeconds));
            icalcomponent *alarm = icalcomponent_new_valarm();
            icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
            icalcomponent_add_property(alarm, icalproperty_new_description(event.name.toUtf8().constData()));
            icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
            icalcomponent_add_component(component, alarm);
        }
    }
    return event.uid;
}

bool EventFile::removeEvent(const QString &uid)
{
    icalcomponent *calendar = this->calendar();
    for (icalcomponent *c : Children(calendar, ICAL_VEVENT_COMPONENT)) {
        if (Text(icalcomponent_get_uid(c)) == uid) {
            icalcomponent_remove_component(calendar, c);
            icalcomponent_free(c);
            // Recorded so that write does not take the missing event for a loss. Only the first
            // event with the UID goes; a repeated one needs another call.
            m_removed << uid;
            return true;
        }
    }
    return false;
}

ImportCount EventFile::import(const QByteArray &bytes)
{
    ImportCount count;
    icalcomponent *root = icalparser_parse_string(bytes.constData());
    // Frees the imported tree on every return, which is why components are cloned before they are
    // added to this calendar.
    const std::unique_ptr<icalcomponent, void (*)(icalcomponent *)> owner(root, icalcomponent_free);
    const QList<icalcomponent *> calendars = Calendars(root);
    if (calendars.isEmpty()) {
        count.problems << QStringLiteral("no calendar in the file (no BEGIN:VCALENDAR ... END:VCALENDAR)");
        return count;
    }
    qsizetype cursor = 0;
    count.problems << ParseErrors(root, UnfoldedLines(bytes), cursor);
    icalcomponent *calendar = this->calendar();
    for (icalcomponent *source : calendars) {
        for (icalcomponent *zone : Children(source, ICAL_VTIMEZONE_COMPONENT)) {
            // Events refer to their zone by TZID, so the definitions must come along. When an id
            // is already present, the existing definition is kept.
            const QString id = ZoneId(zone);
            bool known = false;
            for (icalcomponent *ours : Children(calendar, ICAL_VTIMEZONE_COMPONENT))
                known = known || ZoneId(ours) == id;
            if (!known)
                icalcomponent_add_component(calendar, icalcomponent_new_clone(zone));
        }
        for (icalcomponent *component = icalcomponent_get_first_component(source, ICAL_ANY_COMPONENT);
             component; component = icalcomponent_get_next_component(source, ICAL_ANY_COMPONENT)) {
            const icalcomponent_kind kind = icalcomponent_isa(component);
            if (kind == ICAL_VTIMEZONE_COMPONENT)
                continue;
            if (kind != ICAL_VEVENT_COMPONENT) {
                ++count.ignored;
                continue;
            }
            icalcomponent *copy = icalcomponent_new_clone(component);
            QString uid = Text(icalcomponent_get_uid(copy));
            // The UID is derived from the event's own text, so importing the same file again
            // yields the same UID and finds the event instead of adding it twice. The hash must be
            // taken before the UID is set.
            if (uid.isEmpty()) {
                uid = QStringLiteral("zavu-import-%1@zavu")
                          .arg(QString::fromLatin1(
                              QCryptographicHash::hash(AsText(copy), QCryptographicHash::Sha1).toHex()));
                icalcomponent_set_uid(copy, uid.toUtf8().constData());
            }
            icalcomponent *existing = nullptr;
            for (icalcomponent *ours : Children(calendar, ICAL_VEVENT_COMPONENT))
                if (Text(icalcomponent_get_uid(ours)) == uid)
                    existing = ours;
            // The whole text is compared, so a different DTSTAMP alone counts as an update. An
            // update replaces the component entirely with the incoming one; nothing is merged from
            // the old.
            if (existing && AsText(existing) == AsText(copy)) {
                ++count.unchanged;
                icalcomponent_free(copy);
                continue;
            }
            if (existing) {
                icalcomponent_remove_component(calendar, existing);
                icalcomponent_free(existing);
                ++count.updated;
            } else {
                ++count.added;
            }
            icalcomponent_add_component(calendar, copy);
            const Event event = ReadEvent(copy);
            if (!event.unsupportedRule.isEmpty())
                count.problems << QStringLiteral("%1 (%2): %3 %4; kept, not expanded")
                                      .arg(event.name, uid, QString::fromUtf16(kUnsupportedRule),
                                           event.unsupportedRule);
        }
    }
    return count;
}

QByteArray EventFile::text() const
{
    return AsText(m_root.get());
}

QString EventFile::write(const QString &path) const
{
    if (path.isEmpty())
        return QStringLiteral("no data directory (no home and no XDG_DATA_HOME): nowhere to keep the events");
    // m_problems is empty after an unreadable file, so the reason then comes from m_error.
    if (m_damaged)
        return QStringLiteral(
                   "%1: not written: it holds what zavu could not read (%2), which writing would lose")
            .arg(path, m_problems.value(0, m_error));
    const QByteArray bytes = text();
    // What is written must read back as everything that was read, less what was removed.
    icalcomponent *check = icalparser_parse_string(bytes.constData());
    const std::unique_ptr<icalcomponent, void (*)(icalcomponent *)> owner(check, icalcomponent_free);
    const QList<icalcomponent *> calendars = Calendars(check);
    qsizetype cursor = 0;
    // No lines are passed because only the presence of errors matters here, not their position.
    if (calendars.size() != 1 || !ParseErrors(check, {}, cursor).isEmpty())
        return QStringLiteral("%1: not written: the calendar made would not read back whole").arg(path);
    const int components = icalcomponent_count_components(calendars.front(), ICAL_ANY_COMPONENT);
    QStringList uids;
    for (icalcomponent *c : Children(calendars.front(), ICAL_VEVENT_COMPONENT))
        uids << Text(icalcomponent_get_uid(c));
    for (const QString &uid : m_readUids)
        if (!uids.contains(uid) && !m_removed.contains(uid))
            return QStringLiteral("%1: not written: the event %2 would be lost").arg(path, uid);
    // With 12 components read and 2 removed, at least 10 must come back. Added events raise the
    // count, so this is a lower limit; it also covers components without a UID, which the check
    // above cannot name.
    if (components < m_readComponents - int(m_removed.size()))
        return QStringLiteral("%1: not written: it would hold %2 components of the %3 read")
            .arg(path)
            .arg(components)
            .arg(m_readComponents);
    // Passes the identity noted at the last read, or an empty one if there was no file then. As
    // write is const, it does not refresh m_exists or m_identity; they keep describing that read
    // until read is called again.
    const UserFileWrite how{kEventFileLimit, true,
                            m_exists ? std::optional(m_identity) : std::optional(FileIdentity{})};
    return WriteUserFile(path, bytes, how);
}
