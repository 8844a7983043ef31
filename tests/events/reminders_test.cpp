/*
 * Checks when reminders fall due, which ones count as missed, how the record of shown reminders is
 * written and read, and the words a reminder displays. Events come from Yearly() and Once(), and
 * expected lunar dates from the reference table through Lunar(), so a mistake in the program's
 * lunar code cannot hide in the expectation. Tests that compare local times run in the LocalZone
 * fixture, which fixes the time zone for the process and restores it afterwards. NextReminder()
 * and MissedReminders() are driven by tables of cases, each traced by its description.
 */
#include "events/reminders.h"

#include "events/lunarreference.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Offsets are seconds from midnight at the start of the occurrence's day, so 9 * kHour is nine in
// the morning and a negative value falls on an earlier day.
constexpr qint64 kDay = 86400;
constexpr qint64 kHour = 3600;

// Day `day` of a lunar month, from the published table rather than the program's lunar code.
QDate Lunar(int year, int month, int day, bool leap = false)
{
    // Read once and kept for later calls, as the table does not change during a run.
    static const QList<ReferenceMonth> months = ReadReferenceMonths();
    for (const ReferenceMonth &m : months)
        if (m.year == year && m.month == month && m.leap == leap)
            return m.first.addDays(day - 1);
    // ADD_FAILURE marks the test failed but lets it go on, so the caller receives an invalid date.
    ADD_FAILURE() << "no lunar month " << year << "-" << month << (leap ? "L" : "");
    return {};
}

// The first lunar year after `after` with the leap month `month`.
int NextLeapYear(int month, int after)
{
    // The months are in ascending order, so the first match is the nearest year. A result of 0
    // matches no month in the table, and Lunar() then reports the failure.
    for (const ReferenceMonth &m : ReadReferenceMonths())
        if (m.leap && m.month == month && m.year > after)
            return m.year;
    return 0;
}

// Local time, hence dependent on the TZ set by LocalZone.
QDateTime At(QDate day, int hour, int minute = 0, int second = 0)
{
    return QDateTime(day, QTime(hour, minute, second));
}

// The uid doubles as the name. The start in 1990 lies before the dates asked about, so it does not
// cut off an occurrence. Repeat and skip keep the defaults of Event, which the cases rely on.
Event Yearly(const QString &uid, int month, int day, bool lunar, QList<qint64> offsets, bool leap = false)
{
    Event event;
    event.uid = uid;
    event.name = uid;
    event.lunar = lunar;
    event.month = month;
    event.day = day;
    event.leapMonth = leap;
    event.start = QDate(1990, 1, 1);
    for (qint64 offset : offsets)
        event.reminders << Reminder{offset};
    return event;
}

Event Once(const QString &uid, QDate date, QList<qint64> offsets)
{
    // Yearly() fills in the common fields, then repeat and start are replaced. The start has to be
    // the date itself, not 1990.
    Event event = Yearly(uid, date.month(), date.day(), false, offsets);
    event.repeat = Repeat::Once;
    event.start = date;
    return event;
}

// Keeps the old TZ so that tests running later in the same process see the zone they started with.
class LocalZone : public ::testing::Test
{
protected:
    // The cases are written in China's time, which keeps no daylight saving.
    void SetUp() override
    {
        m_old = qgetenv("TZ");
        qputenv("TZ", "Asia/Shanghai");
        // The C library holds on to the zone it has read, so tzset() must follow each change of
        // TZ.
        tzset();
    }
    void TearDown() override
    {
        // A null value means TZ was not set at all. It is then removed, since an empty TZ is not
        // the same as none.
        if (m_old.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_old);
        tzset();
    }
    QByteArray m_old;
};

using NextReminderTest = LocalZone;

TEST_F(NextReminderTest, Table)
{
    const Event womensDay = Yearly("3-8", 3, 8, false, {9 * kHour});
    // Two reminders for one occurrence: 00:00 on March 8 and, 1800 seconds earlier, 23:30 on March
    // 7.
    const Event midnight = Yearly("midnight", 3, 8, false, {0, -30 * 60});
    // -259200 + 32400 = -226800 seconds, which is nine in the morning three days before.
    const Event midAutumn = Yearly("moon", 8, 15, true, {-3 * kDay + 9 * kHour});
    const Event leapBorn = Yearly("leap6", 6, 15, true, {8 * kHour}, true);
    // Same date as leapBorn. Only the treatment of years without a leap sixth month differs: the
    // ordinary month there, no occurrence here.
    Event leapOmit = leapBorn;
    leapOmit.skip = Skip::Omit;
    // January 2 less five days is December 28 of the year before, so the search has to look at
    // occurrences in the year after the one it starts in.
    const Event newYear = Yearly("jan2", 1, 2, false, {-5 * kDay + 8 * kHour});
    const Event springFestival = Yearly("spring", 1, 1, true, {-7 * kDay + 20 * kHour});
    const Event silent = Yearly("silent", 5, 1, false, {});
    const Event far = Once("far", QDate(2031, 6, 1), {9 * kHour});
    const Event past = Once("past", QDate(2020, 6, 1), {9 * kHour});
    // One day further ahead than kReminderReach. The event repeats yearly, yet no reminder is
    // expected at all.
    const Event tooFar = Yearly("toofar", 5, 1, false, {-kReminderReach - kDay});

    struct Case
    {
        const char *what;
        Event event;
        QDateTime after;
        QDateTime expected; // invalid: none
        QDate occurrence;
    };
    // The third field is the instant to search from and is itself excluded: from March 8 09:00 the
    // next 09:00 reminder is in 2027, from 08:59:59 it is the same day. An empty expected time
    // means that no reminder may be found.
    const Case cases[] = {
        {"on the day at nine", womensDay, At({2026, 3, 7}, 23, 59, 59), At({2026, 3, 8}, 9), {2026, 3, 8}},
        {"strictly after: the next year", womensDay, At({2026, 3, 8}, 9), At({2027, 3, 8}, 9), {2027, 3, 8}},
        {"a second before", womensDay, At({2026, 3, 8}, 8, 59, 59), At({2026, 3, 8}, 9), {2026, 3, 8}},
        {"half an hour before midnight, the evening before",
         midnight,
         At({2026, 3, 7}, 23),
         At({2026, 3, 7}, 23, 30),
         {2026, 3, 8}},
        {"at midnight itself", midnight, At({2026, 3, 7}, 23, 30), At({2026, 3, 8}, 0), {2026, 3, 8}},
        {"lunar, three days before", midAutumn, At({2026, 9, 1}, 0), At(Lunar(2026, 8, 15).addDays(-3), 9),
         Lunar(2026, 8, 15)},
        {"lunar, the date moves the next year", midAutumn, At(Lunar(2026, 8, 15), 0),
         At(Lunar(2027, 8, 15).addDays(-3), 9), Lunar(2027, 8, 15)},
        {"leap month in its year", leapBorn, At({2025, 8, 1}, 0), At(Lunar(2025, 6, 15, true), 8),
         Lunar(2025, 6, 15, true)},
        {"leap month, a year without it: the ordinary month", leapBorn, At(Lunar(2025, 6, 15, true), 9),
         At(Lunar(2026, 6, 15), 8), Lunar(2026, 6, 15)},
        {"leap month omitted: the next year that has it", leapOmit, At(Lunar(2025, 6, 15, true), 9),
         At(Lunar(NextLeapYear(6, 2025), 6, 15, true), 8), Lunar(NextLeapYear(6, 2025), 6, 15, true)},
        {"five days before, across the year",
         newYear,
         At({2026, 12, 1}, 0),
         At({2026, 12, 28}, 8),
         {2027, 1, 2}},
        {"lunar new year a week before, across the year", springFestival, At({2026, 3, 1}, 0),
         At(Lunar(2027, 1, 1).addDays(-7), 20), Lunar(2027, 1, 1)},
        {"no reminders", silent, At({2026, 1, 1}, 0), {}, {}},
        {"once, years ahead", far, At({2026, 1, 1}, 0), At({2031, 6, 1}, 9), {2031, 6, 1}},
        {"once, past", past, At({2026, 1, 1}, 0), {}, {}},
        {"a lead beyond reach", tooFar, At({2026, 1, 1}, 0), {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<DueReminder> next = NextReminder({c.event}, c.after);
        if (!c.expected.isValid()) {
            // The message is evaluated only when the check fails, and then next holds a value, so
            // reading it here is sound.
            EXPECT_FALSE(next.has_value()) << next->at.toString(Qt::ISODate).toStdString();
            continue;
        }
        // A failure here ends the whole test, so the cases after it are not run.
        ASSERT_TRUE(next.has_value());
        EXPECT_EQ(next->at, c.expected) << next->at.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(next->occurrence, c.occurrence);
    }
}

// Event a is due March 10 at 09:00. Event b falls on March 20, but its 14-day lead makes it due
// March 6 at 09:00, so sorting by occurrence date would give the wrong answer.
TEST_F(NextReminderTest, EarliestAmongEventsAndLeads)
{
    // A long lead of a later event comes before a short one of an earlier event.
    const QList<Event> events = {Yearly("a", 3, 10, false, {9 * kHour}),
                                 Yearly("b", 3, 20, false, {-14 * kDay + 9 * kHour, 9 * kHour})};
    const std::optional<DueReminder> next = NextReminder(events, At({2026, 3, 1}, 0));
    ASSERT_TRUE(next);
    // The event is given as an index into the list passed in, so 1 is b.
    EXPECT_EQ(next->event, 1);
    EXPECT_EQ(next->at, At({2026, 3, 6}, 9));
    // The whole range yields both reminders of b with that of a between them, ordered by the time
    // they are due and not by event.
    const QList<DueReminder> between = RemindersBetween(events, At({2026, 3, 1}, 0), At({2026, 3, 21}, 0));
    ASSERT_EQ(between.size(), 3);
    EXPECT_EQ(between[0].at, At({2026, 3, 6}, 9));
    EXPECT_EQ(between[1].at, At({2026, 3, 10}, 9));
    EXPECT_EQ(between[2].at, At({2026, 3, 20}, 9));
}

// From January 1, 2026 the first reminder is 399 days away. The second belongs to June 1, 2029 and
// is due ten days earlier, on May 22.
TEST_F(NextReminderTest, AFarOneFoundWhereTheLookingWidens)
{
    // The first is found a year and more ahead, where a long lead of another event could still come
    // before it; that other event's reminder is years later still.
    const QList<Event> events = {Once("near", QDate(2027, 2, 4), {9 * kHour}),
                                 Once("later", QDate(2029, 6, 1), {-10 * kDay + 9 * kHour})};
    const std::optional<DueReminder> next = NextReminder(events, At({2026, 1, 1}, 0));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->at, At({2027, 2, 4}, 9));
    // Passing the last result back in moves on to the next reminder, because the search excludes
    // its starting instant. The final call finds nothing, as both events happen once.
    const std::optional<DueReminder> after = NextReminder(events, next->at);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->at, At({2029, 5, 22}, 9));
    EXPECT_FALSE(NextReminder(events, after->at));
}

using MissedRemindersTest = LocalZone;

// The window runs back from now for less than a day and includes now itself. A reminder 86399
// seconds late still counts, one 86400 seconds late does not.
TEST_F(MissedRemindersTest, WithinADayOnceAndNotOlder)
{
    const Event event = Yearly("e", 3, 8, false, {9 * kHour});
    const QList<Event> events = {event};
    ReminderState none;
    ReminderState shown;
    // The key must be built from the same event, date and offset that MissedReminders() would use,
    // otherwise the reminder would not be recognised as shown.
    shown.shown.insert(ReminderKey(event, {2026, 3, 8}, 9 * kHour), At({2026, 3, 8}, 9).toMSecsSinceEpoch());
    ReminderState broken;
    // Any text in unreadable marks the state as unusable. Nothing is then reported as missed,
    // since it cannot be known what was already shown.
    broken.unreadable = "state: not UTF-8 text";
    struct Case
    {
        const char *what;
        QDateTime now;
        const ReminderState *state;
        int missed;
    };
    const Case cases[] = {
        {"an hour late", At({2026, 3, 8}, 10), &none, 1},
        {"at the instant", At({2026, 3, 8}, 9), &none, 1},
        {"a second early", At({2026, 3, 8}, 8, 59, 59), &none, 0},
        {"just under a day late, across midnight", At({2026, 3, 9}, 8, 59, 59), &none, 1},
        {"a day late exactly", At({2026, 3, 9}, 9), &none, 0},
        {"two days late", At({2026, 3, 10}, 9), &none, 0},
        {"already shown", At({2026, 3, 8}, 10), &shown, 0},
        {"the state unreadable: not shown again", At({2026, 3, 8}, 10), &broken, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MissedReminders(events, c.now, *c.state).size(), c.missed);
    }
}

// A space, slash or newline in a uid would clash with the separators of the state file, so they
// are percent-encoded. The key is uid, date and offset joined by slashes, here with -3 * 86400 =
// -259200.
TEST(ReminderKey, EncodesTheUid)
{
    Event event;
    event.uid = "a b/c\nd";
    const QString key = ReminderKey(event, {2026, 9, 25}, -3 * kDay);
    EXPECT_EQ(key, "a%20b%2Fc%0Ad/2026-09-25/-259200");
    // A line of the file is an instant, a space and a key. Parsing it must give back the very same
    // key.
    const ReminderState state = ParseReminderState("2026-09-22T01:00:00Z " + key.toUtf8() + "\n");
    EXPECT_TRUE(state.problems.isEmpty());
    EXPECT_TRUE(state.shown.contains(key));
}

using ReminderStateTest = LocalZone;

TEST_F(ReminderStateTest, BadLinesSkippedWithTheirNumbers)
{
    const ReminderState state = ParseReminderState("# comment\n"
                                                   "2026-03-08T01:00:00Z uid/2026-03-08/32400\n"
                                                   "yesterday uid/2026-03-07/32400\n"
                                                   "2026-03-08T01:00:00Z\n"
                                                   "2026-03-08T01:00:00Z not-a-key\n"
                                                   "\n");
    EXPECT_EQ(state.shown.size(), 1);
    EXPECT_TRUE(state.unreadable.isEmpty());
    EXPECT_EQ(state.problems, QStringList({"line 3: \"yesterday\" is not an instant; skipped",
                                           "line 4: no key after the instant; skipped",
                                           "line 5: \"not-a-key\" is not a reminder; skipped"}));
    // The byte 0xff cannot occur in UTF-8. This makes the whole text unreadable instead of adding
    // a problem for one line.
    EXPECT_FALSE(ParseReminderState("\xff\xfe garbage").unreadable.isEmpty());
}

TEST_F(ReminderStateTest, WrittenReadBackAndPruned)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The directories state/zavu do not exist yet, so writing has to create them.
    const QString path = dir.path() + "/state/zavu/reminders";
    const QDateTime now = At({2026, 3, 8}, 10);
    ReminderState state;
    state.shown.insert("a/2026-03-08/32400", At({2026, 3, 8}, 9).toMSecsSinceEpoch());
    // Exactly 48 hours before now, so an entry of this age must survive the pruning.
    state.shown.insert("b/2026-03-06/36000", At({2026, 3, 6}, 10).toMSecsSinceEpoch()); // two days: kept
    state.shown.insert("c/2026-03-01/0", At({2026, 3, 1}, 0).toMSecsSinceEpoch());      // a week: dropped
    // An empty string means success, anything else is the error message.
    ASSERT_EQ(WriteReminderState(path, state, now), "");
    const ReminderState read = ReadReminderState(path);
    EXPECT_TRUE(read.unreadable.isEmpty());
    EXPECT_TRUE(read.problems.isEmpty());
    EXPECT_EQ(read.shown.keys(), QStringList({"a/2026-03-08/32400", "b/2026-03-06/36000"}));
    EXPECT_EQ(read.shown.value("a/2026-03-08/32400"), At({2026, 3, 8}, 9).toMSecsSinceEpoch());
}

TEST_F(ReminderStateTest, UnreadableFilesSaySoAndMissingIsEmpty)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // No file is the normal state before the first write, so it gives an empty state and not an
    // error.
    const ReminderState missing = ReadReminderState(dir.path() + "/none");
    EXPECT_TRUE(missing.unreadable.isEmpty());
    EXPECT_TRUE(missing.shown.isEmpty());

    const QString fifo = dir.path() + "/fifo";
    // Opening a FIFO for reading normally waits for a writer. There is none here, so a reader that
    // simply opened the path would hang the test.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_TRUE(ReadReminderState(fifo).unreadable.startsWith(fifo)); // and it did not block

    const QString big = dir.path() + "/big";
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One byte over the limit. A line of # would otherwise pass as a comment, so only the size can
    // be the cause of the refusal.
    file.write(QByteArray(kReminderStateLimit + 1, '#'));
    file.close();
    EXPECT_FALSE(ReadReminderState(big).unreadable.isEmpty());

    const QString binary = dir.path() + "/binary";
    QFile bin(binary);
    ASSERT_TRUE(bin.open(QIODevice::WriteOnly));
    // 0x80 is a continuation byte and cannot begin a UTF-8 character.
    bin.write("\x80\x81\x82\n");
    bin.close();
    EXPECT_TRUE(ReadReminderState(binary).unreadable.startsWith(binary));

    // A directory where the file goes is not replaced.
    ASSERT_TRUE(QDir(dir.path()).mkpath("dirstate"));
    EXPECT_NE(WriteReminderState(dir.path() + "/dirstate", {}, At({2026, 3, 8}, 10)), "");
}

// Works with dates only, so it needs no fixed time zone. The third argument is today: the same day
// gives 今天, one day before gives 明天, three days before gives a count and the solar date.
TEST(ReminderWords, WhenWhatAndAge)
{
    Event mother = Yearly("m", 8, 15, true, {});
    mother.name = "妈妈生日";
    mother.kind = EventKind::Birthday;
    mother.birthYear = 1966;
    const QDate day = Lunar(2026, 8, 15);
    const ReminderText today = ReminderWords(mother, day, day);
    EXPECT_EQ(today.summary, "妈妈生日");
    // The age is the lunar year of the occurrence less the birth year: 2026 - 1966 = 60.
    EXPECT_EQ(today.body, "今天 · 农历八月十五 · 六十岁");
    EXPECT_EQ(ReminderWords(mother, day, day.addDays(-1)).body, "明天 · 农历八月十五 · 六十岁");
    EXPECT_EQ(ReminderWords(mother, day, day.addDays(-3)).body,
              QString("3天后 %1月%2日 · 农历八月十五 · 六十岁").arg(day.month()).arg(day.day()));
    Event unnamed = Yearly("u", 4, 5, false, {});
    unnamed.kind = EventKind::Memorial;
    // Yearly() has set the name to the uid. Only without a name does the word for the kind become
    // the summary.
    unnamed.name.clear();
    EXPECT_EQ(ReminderWords(unnamed, {2026, 4, 5}, {2026, 4, 5}).summary, "忌日");
}

} // namespace
