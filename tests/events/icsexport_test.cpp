/*
 * Exports a small set of events as iCalendar text and checks the result from three sides: raw text
 * matches, a parse with libical, and a read back through EventFile. Family() supplies the events
 * and Uids() turns a parsed calendar into a list that can be counted, filtered and compared. The
 * first test covers two years with the almanac's entries, the second a single event and its
 * reminders in one year.
 */
#include "events/icsexport.h"

#include "calendar/almanac.h"
#include "events/eventfile.h"

#include <QSet>

#include <libical/ical.h>

#include <gtest/gtest.h>

namespace {

// Three cases for the exporter: a lunar birthday with a known birth year, a lunar event on two
// days of the month, and one whose rule zavu does not support.
QList<Event> Family()
{
    Event mum;
    mum.uid = QStringLiteral("mum@zavu");
    mum.name = QStringLiteral("妈妈生日");
    mum.kind = EventKind::Birthday;
    mum.lunar = true;
    mum.month = 8;
    mum.day = 15;
    mum.start = QDate(1966, 9, 29);
    mum.birthYear = 1966;
    mum.reminders = {{-86400 * 3}, {9 * 3600}};
    // The copy keeps the lunar flag and start date. The birth year and reminders must be cleared,
    // or this event would carry an age and alarms too.
    Event incense = mum;
    incense.uid = QStringLiteral("incense@zavu");
    incense.name = QStringLiteral("上香");
    incense.kind = EventKind::Other;
    incense.repeat = Repeat::Monthly;
    incense.monthDays = {1, 15};
    incense.birthYear.reset();
    incense.reminders.clear();
    Event unsupported;
    unsupported.uid = QStringLiteral("weekly@zavu");
    unsupported.name = QStringLiteral("weekly");
    unsupported.unsupportedRule = QStringLiteral("FREQ=WEEKLY");
    return {mum, incense, unsupported};
}

QStringList Uids(icalcomponent *calendar)
{
    QStringList uids;
    // libical keeps the position of this walk inside the calendar itself, so the loop must not
    // start another walk over the same component.
    for (icalcomponent *c = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT))
        uids << QString::fromUtf8(icalcomponent_get_uid(c));
    return uids;
}

TEST(ExportCalendar, PlainEventsThatLibicalValidates)
{
    const AlmanacLoad almanac = LoadAlmanac(QStringLiteral(ZAVU_SOURCE_DIR));
    ASSERT_TRUE(almanac.problems.isEmpty()) << almanac.problems.join(u'\n').toStdString();
    const QByteArray text = ExportCalendar(Family(), 2026, 2027, &almanac.almanac);
    EXPECT_FALSE(text.contains("RSCALE")) << "importers do not understand RSCALE";
    EXPECT_FALSE(text.contains("RRULE"));

    icalcomponent *calendar = icalparser_parse_string(text.constData());
    ASSERT_TRUE(calendar);
    // libical's check of the RFC 5545 restrictions (which properties each component must have, and
    // how often) adds an error property for each violation.
    EXPECT_EQ(icalrestriction_check(calendar), 1);
    EXPECT_EQ(icalcomponent_count_errors(calendar), 0) << icalcomponent_as_ical_string(calendar);
    const QStringList uids = Uids(calendar);
    EXPECT_EQ(QSet(uids.begin(), uids.end()).size(), uids.size()) << "UIDs are unique";
    // 2026 and 2027: two birthdays, one a year; 24 terms a year; the National Day holiday.
    EXPECT_EQ(uids.count(QStringLiteral("mum@zavu-20260925")), 1);
    // One occurrence for each exported year, each an event of its own with the date appended to
    // the UID.
    EXPECT_EQ(uids.filter(QStringLiteral("mum@zavu-")).size(), 2);
    EXPECT_EQ(uids.filter(QStringLiteral("zavu-term-")).size(), 48);
    EXPECT_FALSE(uids.filter(QStringLiteral("zavu-rest-20261001")).isEmpty());
    EXPECT_TRUE(uids.filter(QStringLiteral("weekly@zavu")).isEmpty());
    // The age is 2026 - 1966 = 60. The line is 33 bytes long, below the 75 at which iCalendar
    // lines are folded, so a plain search finds it.
    EXPECT_TRUE(text.contains("SUMMARY:妈妈生日 · 六十岁"));
    icalcomponent_free(calendar);

    // The same export again: the same UIDs, so an import updates instead of adding.
    icalcomponent *again =
        icalparser_parse_string(ExportCalendar(Family(), 2026, 2027, &almanac.almanac).constData());
    // Compares the order as well as the UIDs.
    EXPECT_EQ(Uids(again), uids);
    icalcomponent_free(again);

    // Read back by zavu's own reader: nothing skipped.
    EventFile file;
    file.parse(text);
    EXPECT_TRUE(file.problems().isEmpty()) << file.problems().join(u'\n').toStdString();
}

TEST(ExportCalendar, RemindersGoAlong)
{
    // Only the birthday, for one year and without an almanac, so the two alarms are its own:
    // -259200 seconds gives -P3D and 32400 gives PT9H.
    const QByteArray text = ExportCalendar(Family().mid(0, 1), 2026, 2026);
    EXPECT_EQ(text.count("BEGIN:VALARM"), 2);
    EXPECT_TRUE(text.contains("TRIGGER:-P3D"));
    EXPECT_TRUE(text.contains("TRIGGER:PT9H"));
    EXPECT_TRUE(text.contains("DTSTART;VALUE=DATE:20260925"));
    // DTEND is exclusive, so an all-day event on the 25th ends on the 26th.
    EXPECT_TRUE(text.contains("DTEND;VALUE=DATE:20260926"));
}

} // namespace
