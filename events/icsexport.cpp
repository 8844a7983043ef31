/*
 * Flattens events and, if given, an almanac's days into the text of one iCalendar calendar.
 * ExportCalendar builds a libical tree: the occurrences ExpandEvent finds become day events
 * through DayEvent, with their alarms below them; the almanac's marks and festivals go the same
 * way, while solar terms are built in place as timed events. The root owns what is added to it, so
 * the tree is turned into text first and then freed in one call.
 */
#include "icsexport.h"

#include "calendar/almanac.h"
#include "calendar/solarterms.h"

#include <QCryptographicHash>

#include <libical/ical.h>

#include <cstdlib>

namespace {

// icaltime_null_date has is_date set, so the result stays a DATE: 1 March 2025 is written as
// 20250301, with no time or zone.
icaltimetype Day(QDate date)
{
    icaltimetype time = icaltime_null_date();
    time.year = date.year();
    time.month = date.month();
    time.day = date.day();
    return time;
}

// An all-day event on date, free time (it blocks nothing in a scheduler).
icalcomponent *DayEvent(const QString &uid, QDate date, const QString &summary, icaltimetype stamp)
{
    icalcomponent *event = icalcomponent_new_vevent();
    icalcomponent_set_uid(event, uid.toUtf8().constData());
    icalcomponent_set_dtstamp(event, stamp);
    icalproperty *start = icalproperty_new_dtstart(Day(date));
    icalproperty_add_parameter(start, icalparameter_new_value(ICAL_VALUE_DATE));
    icalcomponent_add_property(event, start);
    // DTEND is exclusive in iCalendar, so an event of one day ends on the next: 1 March has DTEND
    // 2 March.
    icalproperty *end = icalproperty_new_dtend(Day(date.addDays(1)));
    icalproperty_add_parameter(end, icalparameter_new_value(ICAL_VALUE_DATE));
    icalcomponent_add_property(event, end);
    icalcomponent_set_summary(event, summary.toUtf8().constData());
    icalcomponent_add_property(event, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
    return event;
}

// Twelve hex digits (48 bits) of the name's SHA-1, a short ASCII key for a UID. It depends on the
// name alone, so it is the same on every run; another spelling gives another key.
QString NameKey(const QString &name)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
}

} // namespace

QByteArray ExportCalendar(const QList<Event> &events, int firstYear, int lastYear, const Almanac *almanac)
{
    icalcomponent *calendar = icalcomponent_vanew(ICAL_VCALENDAR_COMPONENT, icalproperty_new_version("2.0"),
                                                  icalproperty_new_prodid("-//zavu//zavu//ZH"),
                                                  icalproperty_new_calscale("GREGORIAN"), nullptr);
    icalproperty *name = icalproperty_new_x("zavu");
    icalproperty_set_x_name(name, "X-WR-CALNAME");
    icalcomponent_add_property(calendar, name);
    const icaltimetype stamp = icaltime_current_time_with_zone(icaltimezone_get_utc_timezone());
    const QDate first(firstYear, 1, 1);
    const QDate last(lastYear, 12, 31);

    for (const Event &event : events) {
        for (const QDate &date : ExpandEvent(event, first, last)) {
            QString summary = event.name;
            if (const auto age = AgeOn(event, date))
                summary += QStringLiteral(" · ") + AgeText(event, *age);
            // Importers take events with the same UID for one event, so the date is added: UID "a"
            // on 1 March 2025 gives "a-20250301".
            const QString uid =
                QStringLiteral("%1-%2").arg(event.uid, date.toString(QStringLiteral("yyyyMMdd")));
            icalcomponent *occurrence = DayEvent(uid, date, summary, stamp);
            icalcomponent_set_description(occurrence, RuleText(event).toUtf8().constData());
            icalcomponent_add_property(
                occurrence, icalproperty_new_categories(KindName(event.kind).toUtf8().constData()));
            for (const Reminder &reminder : event.reminders) {
                icaltriggertype trigger{};
                // With a null time libical writes the trigger as a duration from DTSTART, here the
                // start of the day: -3600 becomes -PT1H, 23:00 the day before, and 32400 becomes
                // PT9H, 09:00 on the day.
                trigger.time = icaltime_null_time();
                trigger.duration = icaldurationtype_from_int(int(reminder.offsetSeconds));
                icalcomponent *alarm = icalcomponent_new_valarm();
                icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
                icalcomponent_add_property(alarm, icalproperty_new_description(summary.toUtf8().constData()));
                icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
                icalcomponent_add_component(occurrence, alarm);
            }
            icalcomponent_add_component(calendar, occurrence);
        }
    }

    if (almanac) {
        // The years asked for are cut to the almanac's limits; where the two do not overlap, the
        // start lies after the end and nothing is added.
        for (QDate date = std::max(first, kFirstAlmanacDay); date <= std::min(last, kLastAlmanacDay);
             date = date.addDays(1)) {
            const auto day = almanac->day(date);
            if (!day)
                continue;
            const QString stampText = date.toString(QStringLiteral("yyyyMMdd"));
            if (day->holiday.mark != HolidayMark::None) {
                const bool rest = day->holiday.mark == HolidayMark::Rest;
                QString summary = rest ? QStringLiteral("休") : QStringLiteral("班");
                if (!day->holiday.name.isEmpty())
                    summary += u' ' + day->holiday.name;
                icalcomponent_add_component(
                    calendar,
                    DayEvent(QStringLiteral("zavu-%1-%2@zavu").arg(rest ? "rest" : "work", stampText), date,
                             summary, stamp));
            }
            // A day can have several festivals, so the date alone would not keep their UIDs apart.
            for (const QString &festival : day->festivals)
                icalcomponent_add_component(
                    calendar,
                    DayEvent(QStringLiteral("zavu-festival-%1-%2@zavu").arg(stampText, NameKey(festival)),
                             date, festival, stamp));
            if (day->term) {
                // The term at its instant, as almanacs give it (to the minute), lasting no time.
                icalcomponent *term = icalcomponent_new_vevent();
                // Year and index name the term, the index padded to two digits (3 gives 03). The
                // date is left out, so a term whose instant moves over midnight keeps its UID.
                icalcomponent_set_uid(term, QStringLiteral("zavu-term-%1-%2@zavu")
                                                .arg(day->term->year)
                                                .arg(day->term->index, 2, 10, QLatin1Char('0'))
                                                .toUtf8()
                                                .constData());
                icalcomponent_set_dtstamp(term, stamp);
                // The value is taken as seconds since the epoch; the zero makes it a time, not a
                // date, and the UTC zone has it written with a Z.
                const icaltimetype instant = icaltime_from_timet_with_zone(time_t(day->term->minute), 0,
                                                                           icaltimezone_get_utc_timezone());
                icalcomponent_set_dtstart(term, instant);
                icalcomponent_set_dtend(term, instant);
                icalcomponent_set_summary(term, SolarTermName(day->term->index).toUtf8().constData());
                icalcomponent_add_property(term, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
                icalcomponent_add_component(calendar, term);
            }
        }
    }

    // The _r variant returns memory the caller owns, hence free() once QByteArray has copied it. A
    // null result gives an empty array.
    char *text = icalcomponent_as_ical_string_r(calendar);
    QByteArray bytes(text ? text : "");
    std::free(text);
    icalcomponent_free(calendar);
    return bytes;
}
