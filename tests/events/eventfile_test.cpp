/*
 * Checks reading, changing, writing and importing iCalendar files of events. Calendar text is
 * parsed, events are taken out as copies, changed and put back by UID, and the resulting text is
 * parsed again or compared line by line. The central rule is that content the program does not
 * understand survives a change. Two more rules guard the file on disk: a damaged calendar is not
 * written, and neither is one whose file was replaced after it was read.
 */
#include "events/eventfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

#include <gtest/gtest.h>

namespace {

// iCalendar lines end in CR LF, while the literals here use a bare line feed. The text passed in
// must not hold CR LF already, or the CR would be doubled.
QByteArray Crlf(const char *text)
{
    return QByteArray(text).replace("\n", "\r\n");
}

// The content lines of a calendar, unfolded, without the time stamps a write renews.
QStringList ContentLines(const QByteArray &bytes)
{
    QStringList lines;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        // A line that begins with a space continues the one before it. Only that one space belongs
        // to the fold, so it alone is removed and further spaces stay as content.
        if (line.startsWith(' ') && !lines.isEmpty())
            lines.back() += QString::fromUtf8(line.mid(1));
        else if (!line.isEmpty())
            lines << QString::fromUtf8(line);
    }
    lines.removeIf([](const QString &line) { return line.startsWith(QStringLiteral("DTSTAMP")); });
    return lines;
}

// A file that cannot be opened gives the same empty result as an empty file, so the tests compare
// against contents that are not empty.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces what the file held before. It closes when the function returns, so the bytes are
// flushed by the time the caller reads the path.
bool WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A calendar another program wrote: what zavu does not know must come back as it was.
const QByteArray kForeign = Crlf(R"(BEGIN:VCALENDAR
VERSION:2.0
PRODID:-//Example//Phone 1.0//EN
X-WR-CALNAME:家
BEGIN:VTIMEZONE
TZID:Asia/Shanghai
BEGIN:STANDARD
DTSTART:19700101T000000
TZOFFSETFROM:+0800
TZOFFSETTO:+0800
TZNAME:CST
END:STANDARD
END:VTIMEZONE
BEGIN:VEVENT
UID:mid-autumn-mum@example
DTSTAMP:20260101T000000Z
DTSTART;VALUE=DATE:19660929
RRULE:RSCALE=CHINESE;FREQ=YEARLY;BYMONTH=8;BYMONTHDAY=15;SKIP=BACKWARD
SUMMARY:妈妈生日
CATEGORIES:生日
X-ZAVU-BIRTH-YEAR:1966
X-PHONE-COLOR;X-SHADE=2:#ff0000
LOCATION:老家
BEGIN:VALARM
ACTION:DISPLAY
DESCRIPTION:妈妈生日
TRIGGER:-P3D
X-PHONE-SNOOZE:10
END:VALARM
BEGIN:VALARM
ACTION:AUDIO
TRIGGER;VALUE=DATE-TIME:20260920T010000Z
END:VALARM
END:VEVENT
BEGIN:VEVENT
UID:hebrew@example
DTSTAMP:20260101T000000Z
DTSTART;VALUE=DATE:20140208
RRULE:RSCALE=HEBREW;FREQ=YEARLY;BYMONTH=5L;BYMONTHDAY=8;SKIP=FORWARD
SUMMARY:Anniversary
END:VEVENT
BEGIN:VEVENT
UID:weekly@example
DTSTAMP:20260101T000000Z
DTSTART:20260105T090000
RRULE:FREQ=WEEKLY;BYDAY=MO
SUMMARY:Meeting
END:VEVENT
BEGIN:VTODO
UID:todo@example
DTSTAMP:20260101T000000Z
SUMMARY:Buy a cake
X-TODO-THING:1
END:VTODO
END:VCALENDAR
)");

TEST(EventFile, ReadsWhatZavuNeeds)
{
    EventFile file;
    file.parse(kForeign);
    const QList<Event> events = file.events();
    // The calendar holds three VEVENTs and a VTODO; the to-do item is not an event here.
    ASSERT_EQ(events.size(), 3);
    const Event &mum = events[0];
    EXPECT_EQ(mum.uid, QStringLiteral("mid-autumn-mum@example"));
    EXPECT_EQ(mum.name, QStringLiteral("妈妈生日"));
    EXPECT_EQ(mum.kind, EventKind::Birthday);
    EXPECT_TRUE(mum.lunar);
    EXPECT_EQ(mum.repeat, Repeat::Yearly);
    EXPECT_EQ(std::tuple(mum.month, mum.leapMonth, mum.day), std::tuple(8, false, 15));
    EXPECT_EQ(mum.skip, Skip::Backward);
    EXPECT_EQ(mum.birthYear, 1966);
    EXPECT_EQ(mum.start, QDate(1966, 9, 29));
    // Reminders are offsets in seconds from the day's beginning: three days before is -3 * 86400 =
    // -259200.
    EXPECT_EQ(mum.reminders,
              QList<Reminder>{Reminder{-3 * 86400}}); // the absolute alarm is not one of zavu's
    EXPECT_TRUE(mum.unsupportedRule.isEmpty());
    // Rules zavu does not expand are kept and named.
    EXPECT_EQ(events[1].unsupportedRule.left(13), QStringLiteral("RSCALE=HEBREW"));
    EXPECT_EQ(RuleText(events[2]), QString::fromUtf16(kUnsupportedRule));
    // The Hebrew and the weekly rule are reported, one problem each, but do not make the file
    // damaged, so it can still be changed and written.
    ASSERT_EQ(file.problems().size(), 2);
    EXPECT_TRUE(file.problems()[0].contains(QString::fromUtf16(kUnsupportedRule)));
    EXPECT_FALSE(file.damaged());
}

TEST(EventFile, RoundTripKeepsWhatItDoesNotKnow)
{
    EventFile file;
    file.parse(kForeign);
    // The event is a copy. Changing it does nothing to the calendar until setEvent puts it back
    // under the same UID.
    Event mum = file.events()[0];
    mum.name = QStringLiteral("妈妈的生日");
    // Nine hours after the day begins, 32400 seconds, is written below as PT9H.
    mum.reminders << Reminder{9 * 3600};
    file.setEvent(mum);
    Event hebrew = file.events()[1];
    hebrew.name = QStringLiteral("Anniversary (renamed)");
    // Renaming an event whose rule cannot be expanded must leave that rule as it was; the loop
    // below looks for it among the written rules.
    file.setEvent(hebrew);

    // Each line of the original is looked up in the new text wherever it stands, so order does not
    // matter. Summaries are left out of the loop because two of them were changed on purpose.
    const QStringList before = ContentLines(kForeign);
    const QStringList after = ContentLines(file.text());
    for (const QString &line : before) {
        if (line.startsWith(QStringLiteral("SUMMARY:")))
            continue;
        // libical writes an RRULE's parts in its own order; the parts are the same.
        if (line.startsWith(QStringLiteral("RRULE:"))) {
            // Compares the parts after the six characters of "RRULE:" as sets, so that their order
            // has no effect.
            const QStringList parts = line.mid(6).split(u';');
            const bool found = std::any_of(after.begin(), after.end(), [&](const QString &other) {
                if (!other.startsWith(QStringLiteral("RRULE:")))
                    return false;
                const QStringList otherParts = other.mid(6).split(u';');
                return QSet(parts.begin(), parts.end()) == QSet(otherParts.begin(), otherParts.end());
            });
            EXPECT_TRUE(found) << line.toStdString();
            continue;
        }
        EXPECT_TRUE(after.contains(line)) << line.toStdString();
    }
    EXPECT_TRUE(after.contains(QStringLiteral("SUMMARY:妈妈的生日")));
    EXPECT_TRUE(after.contains(QStringLiteral("TRIGGER:PT9H")));

    // The kind is one of the categories; the others stay.
    EventFile categories;
    categories.parse(QByteArray(kForeign).replace("CATEGORIES:生日", "CATEGORIES:家人,生日"));
    Event memorial = categories.events()[0];
    memorial.kind = EventKind::Memorial;
    categories.setEvent(memorial);
    EXPECT_EQ(categories.events()[0].kind, EventKind::Memorial);
    // The line must hold 家人 alone: the old kind 生日 is gone from it, and the new kind is not added
    // to this list.
    EXPECT_TRUE(ContentLines(categories.text()).contains(QStringLiteral("CATEGORIES:家人")));

    EventFile again;
    // Parsing the written text again shows that the changes are in the text and not only in
    // memory.
    again.parse(file.text());
    EXPECT_EQ(again.events()[0], file.events()[0]);
    EXPECT_EQ(again.events()[0].reminders, (QList<Reminder>{{-3 * 86400}, {9 * 3600}}));
    EXPECT_EQ(again.events()[1].name, hebrew.name);
    EXPECT_EQ(again.events()[1].unsupportedRule, file.events()[1].unsupportedRule);
}

// What the dialog will make, through the file and back.
TEST(EventFile, EventsSurviveTheFile)
{
    std::vector<Event> cases;
    // This event has no start, which makes setEvent find a first day for it. It also combines a
    // leap month, day 30, nominal age and reminders on both sides of the day's beginning.
    Event leap;
    leap.name = QStringLiteral("外婆生日");
    leap.kind = EventKind::Birthday;
    leap.lunar = true;
    leap.month = 4;
    leap.leapMonth = true;
    leap.day = 30;
    leap.skip = Skip::Backward;
    leap.birthYear = 1928;
    leap.ageCount = AgeCount::Nominal;
    leap.reminders = {{-86400}, {8 * 3600}};
    cases.push_back(leap);
    Event monthly;
    monthly.name = QStringLiteral("初一十五上香");
    monthly.lunar = true;
    monthly.repeat = Repeat::Monthly;
    monthly.day = 1;
    // `day` repeats the first of the month days, because the event read back is compared field by
    // field.
    monthly.monthDays = {1, 15};
    monthly.skip = Skip::Omit;
    monthly.start = QDate(2026, 2, 17);
    cases.push_back(monthly);
    Event leapDay;
    leapDay.name = QStringLiteral("结婚纪念日");
    leapDay.kind = EventKind::Anniversary;
    leapDay.month = 2;
    leapDay.day = 29;
    leapDay.skip = Skip::Omit;
    leapDay.start = QDate(2008, 2, 29);
    cases.push_back(leapDay);
    // The same event with only SKIP changed. The two must come back different, so the file has to
    // tell omitting from moving backward.
    leapDay.skip = Skip::Backward;
    cases.push_back(leapDay);
    Event once;
    once.name = QStringLiteral("爷爷忌日");
    once.kind = EventKind::Memorial;
    once.repeat = Repeat::Once;
    once.start = QDate(2026, 4, 4);
    cases.push_back(once);

    for (const Event &event : cases) {
        SCOPED_TRACE(event.name.toStdString() + (event.skip == Skip::Omit ? " omit" : ""));
        EventFile file;
        // The event has no UID yet; setEvent makes one and returns it.
        const QString uid = file.setEvent(event);
        EventFile read;
        read.parse(file.text());
        ASSERT_TRUE(read.problems().isEmpty()) << read.problems().join(u'\n').toStdString();
        ASSERT_EQ(read.events().size(), 1);
        // Only the UID and, where it was not given, the start may differ from what was put in, so
        // these two are filled in before the whole events are compared.
        Event expected = event;
        expected.uid = uid;
        if (!expected.start.isValid())
            expected.start = read.events()[0].start; // the first day, made when there was none
        EXPECT_EQ(read.events()[0], expected);
        EXPECT_TRUE(read.events()[0].start.isValid());
    }
}

TEST(EventFile, LunarRuleIsWrittenAsTheStandardSaysIt)
{
    // Repeat, SKIP and kind keep their defaults, which come out below as FREQ=YEARLY,
    // SKIP=BACKWARD and the category 其他.
    Event event;
    event.name = QStringLiteral("中秋");
    event.lunar = true;
    event.month = 8;
    event.day = 15;
    event.start = QDate(2026, 9, 25);
    EventFile file;
    file.setEvent(event);
    const QStringList lines = ContentLines(file.text());
    const auto rule = std::find_if(lines.begin(), lines.end(), [](const QString &line) {
        return line.startsWith(QStringLiteral("RRULE:"));
    });
    ASSERT_NE(rule, lines.end());
    const QStringList parts = rule->mid(6).split(u';');
    // Set equality accepts the parts in any order but still fails on a missing or an additional
    // one.
    EXPECT_EQ(QSet(parts.begin(), parts.end()), (QSet<QString>{"RSCALE=CHINESE", "FREQ=YEARLY", "BYMONTH=8",
                                                               "BYMONTHDAY=15", "SKIP=BACKWARD"}));
    // The start is a plain date without a time of day, so no time zone is involved.
    EXPECT_TRUE(lines.contains(QStringLiteral("DTSTART;VALUE=DATE:20260925")));
    EXPECT_TRUE(lines.contains(QStringLiteral("CATEGORIES:其他")));
}

// RFC 7529's examples, read from their text and expanded as the RFC lists them.
TEST(EventFile, Rfc7529Examples)
{
    struct Case
    {
        const char *name;
        const char *start;
        const char *rule;
        QDate first, last;
        QList<QDate> expected;
    };
    // The yearly rules name no month or day, so these come from DTSTART: 10 February 2013 is the
    // first day of a lunar year, and the rule follows that day. COUNT=4 ends the monthly rule in
    // April although the range runs to December.
    const Case cases[] = {
        {"Chinese New Year",
         "DTSTART;VALUE=DATE:20130210",
         "RRULE:RSCALE=CHINESE;FREQ=YEARLY",
         QDate(2013, 1, 1),
         QDate(2016, 12, 31),
         {QDate(2013, 2, 10), QDate(2014, 1, 31), QDate(2015, 2, 19), QDate(2016, 2, 8)}},
        {"29 February forward",
         "DTSTART;VALUE=DATE:20120229",
         "RRULE:RSCALE=GREGORIAN;FREQ=YEARLY;SKIP=FORWARD",
         QDate(2012, 1, 1),
         QDate(2016, 12, 31),
         {QDate(2012, 2, 29), QDate(2013, 3, 1), QDate(2014, 3, 1), QDate(2015, 3, 1), QDate(2016, 2, 29)}},
        {"the 31st backward",
         "DTSTART;VALUE=DATE:20150131",
         "RRULE:RSCALE=GREGORIAN;FREQ=MONTHLY;COUNT=4;SKIP=BACKWARD",
         QDate(2015, 1, 1),
         QDate(2015, 12, 31),
         {QDate(2015, 1, 31), QDate(2015, 2, 28), QDate(2015, 3, 31), QDate(2015, 4, 30)}},
        // Without SKIP a missing day is omitted, as in RFC 5545.
        {"29 February without SKIP",
         "DTSTART;VALUE=DATE:20120229",
         "RRULE:RSCALE=GREGORIAN;FREQ=YEARLY",
         QDate(2012, 1, 1),
         QDate(2016, 12, 31),
         {QDate(2012, 2, 29), QDate(2016, 2, 29)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EventFile file;
        // Only the header goes through Crlf. The start and the rule are single lines without an
        // ending, so the CR LF is added here by hand.
        file.parse(
            Crlf("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:x\nBEGIN:VEVENT\nUID:u\nDTSTAMP:20260101T000000Z\n") +
            c.start + "\r\n" + c.rule + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
        ASSERT_EQ(file.events().size(), 1);
        EXPECT_TRUE(file.problems().isEmpty()) << file.problems().join(u'\n').toStdString();
        EXPECT_EQ(ExpandEvent(file.events()[0], c.first, c.last), c.expected);
    }
}

// A file may repeat a UID (two programs, a hand edit): a change and a removal both take the first
// event of it, the one the widget shows, and leave the other as it was.
TEST(EventFile, ARepeatedUidIsChangedAndRemovedAtItsFirstEvent)
{
    // The two events differ only in their summaries, which is how the checks below tell which one
    // was touched.
    const QByteArray text = Crlf("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:x\n"
                                 "BEGIN:VEVENT\nUID:dup\nDTSTART;VALUE=DATE:20260925\nRRULE:FREQ=YEARLY\n"
                                 "SUMMARY:第一个\nEND:VEVENT\n"
                                 "BEGIN:VEVENT\nUID:dup\nDTSTART;VALUE=DATE:20260925\nRRULE:FREQ=YEARLY\n"
                                 "SUMMARY:第二个\nEND:VEVENT\nEND:VCALENDAR\n");
    EventFile file;
    file.parse(text);
    ASSERT_EQ(file.events().size(), 2);
    Event first = file.events()[0];
    first.name = QStringLiteral("第一个改");
    // The UID fits both events, and the change must not reach the second.
    file.setEvent(first);
    EXPECT_EQ(file.events()[0].name, u"第一个改");
    EXPECT_EQ(file.events()[1].name, u"第二个");
    // One call removes one event, so the second remains and takes the first place in the list.
    ASSERT_TRUE(file.removeEvent(QStringLiteral("dup")));
    ASSERT_EQ(file.events().size(), 1);
    EXPECT_EQ(file.events()[0].name, u"第二个");
}

TEST(EventFile, MalformedFilesAreReportedAndNeverWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        const char *name;
        QByteArray text;
        const char *problem;
    };
    const Case cases[] = {
        {"a line without a name",
         Crlf("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:x\nBEGIN:VEVENT\nUID:a\nDTSTART;VALUE=DATE:"
              "20260101\nBADLINE\n"
              "SUMMARY:a\nEND:VEVENT\nEND:VCALENDAR\n"),
         "line 7: "},
        {"a rule libical cannot read",
         Crlf("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:x\nBEGIN:VEVENT\nUID:a\nDTSTART;VALUE=DATE:"
              "20260101\nSUMMARY:a\n"
              "RRULE:FREQ=FORTNIGHTLY\nEND:VEVENT\nEND:VCALENDAR\n"),
         "line 8: "},
        {"a folded bad date",
         Crlf("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:x\nBEGIN:VEVENT\nUID:a\nDTSTART;VALUE=DATE:"
              "20260101\nSUMMARY:a\n"
              "DTEND:not\n a date\nEND:VEVENT\nEND:VCALENDAR\n"),
         "line 8: "},
        {"not a calendar", "hello\nworld\n", "no calendar"},
        // libical mends these without a word; a write would drop the line.
        {"an END that closes another component",
         Crlf("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:x\nBEGIN:VEVENT\nUID:a\nEND:VTODO\nEND:VEVENT\nEND:"
              "VCALENDAR\n"),
         "line 6: END:VTODO does not close the BEGIN:VEVENT of line 4"},
        {"cut off",
         Crlf("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:x\nBEGIN:VEVENT\nUID:a\nEND:VEVENT\nBEGIN:VEVENT\nUID:"
              "b\n"),
         "line 7: BEGIN:VEVENT is never closed"},
        {"text after the calendar",
         Crlf("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:x\nEND:VCALENDAR\nBEGIN:VEVENT\nUID:c\nEND:VEVENT\n"),
         "line 5: text after the end of the calendar"},
        {"not UTF-8",
         Crlf("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:x\nBEGIN:VEVENT\nUID:a\nSUMMARY:\xc9\xfa\xc8\xd5\n"
              "END:VEVENT\nEND:VCALENDAR\n"),
         "not UTF-8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("events.ics"));
        // The cases share one path, and each write replaces the text of the case before.
        ASSERT_TRUE(WriteAll(path, c.text));
        EventFile file;
        // Reading succeeds even for a damaged file; the damage is told apart by `damaged` and the
        // list of problems.
        ASSERT_TRUE(file.read(path));
        EXPECT_TRUE(file.damaged());
        ASSERT_FALSE(file.problems().isEmpty());
        EXPECT_TRUE(file.problems().join(u'\n').contains(QString::fromUtf8(c.problem)))
            << file.problems().join(u'\n').toStdString();
        Event added;
        added.name = QStringLiteral("x");
        added.start = QDate(2026, 1, 1);
        // The event is accepted in memory, so there is something to save and the refusal has to
        // come from the write itself.
        file.setEvent(added);
        const QString refusal = file.write(path);
        EXPECT_TRUE(refusal.contains(QStringLiteral("not written"))) << refusal.toStdString();
        // The file must still hold the malformed bytes exactly, so that its owner can mend it by
        // hand.
        EXPECT_EQ(ReadAll(path), c.text);
    }
}

TEST(EventFile, WritesAndReadsTheUserFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The directory "zavu" does not exist yet, so the first write has to create it.
    const QString path = dir.filePath(QStringLiteral("zavu/events.ics"));
    EventFile file;
    ASSERT_TRUE(file.read(path)); // missing: an empty calendar
    EXPECT_TRUE(file.events().isEmpty());
    Event event;
    event.name = QStringLiteral("中秋");
    event.lunar = true;
    event.month = 8;
    event.day = 15;
    const QString uid = file.setEvent(event);
    // An empty string means that the write succeeded; otherwise the string says why it did not.
    ASSERT_EQ(file.write(path), QString());
    EventFile read;
    ASSERT_TRUE(read.read(path));
    ASSERT_EQ(read.events().size(), 1);
    EXPECT_EQ(read.events()[0].uid, uid);
    EXPECT_TRUE(read.removeEvent(uid));
    // The second removal finds no event with that UID and says so by returning false.
    EXPECT_FALSE(read.removeEvent(uid));
    // The calendar is written again without its last event, and what is read back is an empty
    // calendar and not a damaged one.
    ASSERT_EQ(read.write(path), QString());
    EventFile empty;
    ASSERT_TRUE(empty.read(path));
    EXPECT_TRUE(empty.events().isEmpty());

    // A file written by someone else since it was read is not replaced.
    EventFile stale;
    ASSERT_TRUE(stale.read(path));
    // Made beside it while the old one is still there, so it is surely another file.
    const QString other = dir.filePath(QStringLiteral("zavu/other.ics"));
    ASSERT_TRUE(WriteAll(other, kForeign));
    // The rename puts another file in the place of the one that `stale` has read, as a program
    // does that saves through a temporary file.
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
    stale.setEvent(event);
    // The write must fail with a message, and the contents of the other file must stay as they
    // are.
    EXPECT_FALSE(stale.write(path).isEmpty());
    EXPECT_EQ(ReadAll(path), kForeign);

    EventFile directory;
    // Either answer will do for a directory: the read fails, or it succeeds and marks the calendar
    // as damaged.
    EXPECT_TRUE(directory.read(dir.path()) == false || directory.damaged());
}

TEST(EventFile, ImportRecognisesDuplicatesByUid)
{
    EventFile file;
    // The three events are added and the to-do item is counted as ignored.
    ImportCount count = file.import(kForeign);
    EXPECT_EQ(std::tuple(count.added, count.updated, count.unchanged, count.ignored), std::tuple(3, 0, 0, 1));
    // The same bytes again change nothing: the events are found by their UIDs and have equal
    // contents.
    count = file.import(kForeign);
    EXPECT_EQ(std::tuple(count.added, count.updated, count.unchanged), std::tuple(0, 0, 3));
    // The lunar rule stays a rule, the time zone comes along once.
    EXPECT_TRUE(file.events()[0].lunar);
    EXPECT_EQ(file.text().count("BEGIN:VTIMEZONE"), 1);

    QByteArray changed = kForeign;
    // Only the summary of one event changes and its UID stays, so the import counts one update and
    // two unchanged events.
    changed.replace("SUMMARY:妈妈生日", "SUMMARY:母亲生日");
    count = file.import(changed);
    EXPECT_EQ(std::tuple(count.added, count.updated, count.unchanged), std::tuple(0, 1, 2));
    EXPECT_EQ(file.events().size(), 3);
    // The updated event is now last in the list. An import can change the order, so an index taken
    // before it may no longer point to the same event.
    EXPECT_EQ(file.events().back().name, QStringLiteral("母亲生日"));

    // Without a UID, one is made of the contents: the same event again is the same.
    const QByteArray noUid =
        Crlf("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:x\nBEGIN:VEVENT\nDTSTART;VALUE=DATE:20260501\n"
             "SUMMARY:劳动节\nEND:VEVENT\nEND:VCALENDAR\n");
    // The UID made from the contents has to be the same on each import; otherwise the second
    // import would add the event again.
    EXPECT_EQ(file.import(noUid).added, 1);
    EXPECT_EQ(file.import(noUid).unchanged, 1);
    // Three events from the first calendar and the one without a UID; the repeated imports added
    // none.
    EXPECT_EQ(file.events().size(), 4);

    // Text without a calendar is reported through the problems of the returned count.
    EXPECT_FALSE(file.import("no calendar").problems.isEmpty());
}

} // namespace
