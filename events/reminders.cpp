/*
 * Turns the reminder offsets of events into instants, finds those due in a span, next or missed,
 * and keeps a text file of those already shown. Collect does the search: DaySpan tells its callers
 * how many days of occurrences to expand around the wanted instants, and ReminderInstant places
 * each offset. ReminderKey ties search and file together, as MissedReminders drops what the state
 * holds under the same key. A DueReminder refers to its event by index, so it is valid only with
 * the list it was made from.
 */
#include "reminders.h"

#include "core/appdir.h"
#include "core/safewrite.h"
#include "core/smallfile.h"

#include <QTime>
#include <QUrl>

#include <algorithm>

namespace {

constexpr qint64 kDay = 86400;

// Rounds towards minus infinity, where plain division rounds towards zero: -1 and -86400 give -1,
// -86401 gives -2. ReminderInstant needs this to get a time of day from 0 to 86399 seconds.
qint64 FloorDays(qint64 seconds)
{
    return seconds >= 0 ? seconds / kDay : -((-seconds + kDay - 1) / kDay);
}

// DaySpan and Collect must leave out the same offsets: one huge offset in DaySpan would widen the
// expansion for all events, and one passed by Collect alone could fall outside the days expanded.
bool Reaches(const Reminder &reminder)
{
    return reminder.offsetSeconds >= -kReminderReach && reminder.offsetSeconds <= kReminderReach;
}

// The whole days the reminders of events reach before and after their day.
std::pair<qint64, qint64> DaySpan(const QList<Event> &events)
{
    qint64 before = 0;
    qint64 after = 0;
    for (const Event &event : events)
        for (const Reminder &reminder : event.reminders)
            if (Reaches(reminder)) {
                const qint64 days = FloorDays(reminder.offsetSeconds);
                before = std::min(before, days);
                after = std::max(after, days);
            }
    return {before, after};
}

// The reminders of the occurrences from first to last with instants in (from, to].
QList<DueReminder> Collect(const QList<Event> &events, QDate first, QDate last, const QDateTime &from,
                           const QDateTime &to)
{
    QList<DueReminder> due;
    for (const Occurrence &occurrence : ExpandEvents(events, first, last))
        for (const Reminder &reminder : events[occurrence.event].reminders) {
            if (!Reaches(reminder))
                continue;
            const QDateTime at = ReminderInstant(occurrence.date, reminder.offsetSeconds);
            // The start is exclusive and the end inclusive, so adjoining spans report a reminder
            // once. An invalid end means no upper limit, which NextReminder uses.
            if (at > from && (!to.isValid() || at <= to))
                due << DueReminder{at, occurrence.event, occurrence.date, reminder.offsetSeconds};
        }
    std::stable_sort(due.begin(), due.end(),
                     [](const DueReminder &a, const DueReminder &b) { return a.at < b.at; });
    return due;
}

} // namespace

QDateTime ReminderInstant(QDate occurrence, qint64 offsetSeconds)
{
    // Fifteen hours before, -54000, gives day -1 and 32400 seconds: 09:00 the day before. This is
    // local wall-clock time, so a change of clocks in between does not shift it.
    const qint64 days = FloorDays(offsetSeconds);
    const qint64 seconds = offsetSeconds - days * kDay;
    // A time a change of clocks skips is moved on by Qt to the first that exists.
    return QDateTime(occurrence.addDays(days), QTime::fromMSecsSinceStartOfDay(int(seconds * 1000)));
}

// A slash in the UID becomes %2F, so a key has exactly two slashes, which ParseReminderState
// checks. With another form of key, reminders already in the file would count as missed.
QString ReminderKey(const Event &event, QDate occurrence, qint64 offsetSeconds)
{
    // The UID is any text: encoded, so that a key is one word of a line.
    return QString::fromLatin1(QUrl::toPercentEncoding(event.uid)) + u'/' + occurrence.toString(Qt::ISODate) +
           u'/' + QString::number(offsetSeconds);
}

QList<DueReminder> RemindersBetween(const QList<Event> &events, const QDateTime &from, const QDateTime &to)
{
    const auto [before, after] = DaySpan(events);
    // The signs turn round when going from instants back to occurrences: with before at -3 and to
    // on 10 May, occurrences up to 13 May can be due; one more day is added as margin.
    return Collect(events, from.date().addDays(-after - 1), to.date().addDays(-before + 1), from, to);
}

std::optional<DueReminder> NextReminder(const QList<Event> &events, const QDateTime &after)
{
    const auto [before, afterDays] = DaySpan(events);
    QDate first = after.date().addDays(-afterDays - 1);
    // A year and a bit holds the next of any yearly or monthly event; wider steps find a rare one
    // (every few years, once, far ahead) without expanding centuries at each look.
    qint64 step = 400;
    const QDate end = after.date().addYears(210);
    std::optional<DueReminder> best;
    while (first <= end) {
        // A find is final only when no later occurrence can remind sooner. With before at -3 and
        // last on 31 December, later ones may remind from 29 December 00:00, so a find on 30
        // December waits for the next window.
        const QDate last = first.addDays(step);
        const QList<DueReminder> due = Collect(events, first, last, after, {});
        if (!due.isEmpty() && (!best || due.first().at < best->at))
            best = due.first();
        // An occurrence after last reminds at the earliest on its day less the longest lead.
        if (best && best->at < QDateTime(last.addDays(1 + before), QTime(0, 0)))
            return best;
        first = last.addDays(1);
        step = 4000;
    }
    return best;
}

QString UserReminderStateFile()
{
    const QString state = XdgStateHome();
    return state.isEmpty() ? QString() : state + QStringLiteral("/zavu/reminders");
}

// Text that is not UTF-8 makes the whole state unreadable, while a bad line costs only itself.
// Line numbers count from 1 and include blank and comment lines; of two lines with the same key
// the later one counts.
ReminderState ParseReminderState(const QByteArray &bytes)
{
    ReminderState state;
    if (!IsUtf8(bytes)) {
        state.unreadable = QStringLiteral("not UTF-8 text");
        return state;
    }
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const auto skipped = [&](const QString &why) {
            state.problems << QStringLiteral("line %1: %2; skipped").arg(i + 1).arg(why);
        };
        const qsizetype space = line.indexOf(u' ');
        if (space < 0) {
            skipped(QStringLiteral("no key after the instant"));
            continue;
        }
        const QDateTime at = QDateTime::fromString(line.left(space), Qt::ISODate);
        const QString key = line.mid(space + 1).trimmed();
        if (!at.isValid()) {
            skipped(QStringLiteral("\"%1\" is not an instant").arg(line.left(space).left(40)));
            continue;
        }
        if (key.isEmpty() || key.contains(u' ') || key.count(u'/') != 2) {
            skipped(QStringLiteral("\"%1\" is not a reminder").arg(key.left(80)));
            continue;
        }
        state.shown.insert(key, at.toMSecsSinceEpoch());
    }
    return state;
}

ReminderState ReadReminderState(const QString &path)
{
    const SmallFile file = ReadSmallFile(path, kReminderStateLimit);
    // A missing file is a valid state with nothing shown yet, unlike an unreadable one, which
    // silences MissedReminders.
    if (file.status == SmallFile::Status::Missing)
        return {};
    if (file.status == SmallFile::Status::Unreadable)
        return {.shown = {}, .problems = {}, .unreadable = file.problem};
    ReminderState state = ParseReminderState(file.bytes);
    if (!state.unreadable.isEmpty())
        state.unreadable = path + QStringLiteral(": ") + state.unreadable;
    for (QString &problem : state.problems)
        problem = path + QStringLiteral(": ") + problem;
    return state;
}

QByteArray ReminderStateText(const ReminderState &state, const QDateTime &now)
{
    // MissedReminders looks back one window, so what is older than two can be dropped without
    // being shown again, and the file stays short.
    const qint64 oldest = now.toMSecsSinceEpoch() - 2 * kMissedWindowSeconds * 1000;
    QByteArray text = "# zavu: the reminders shown, one a line: the instant it was due, then which\n";
    for (auto it = state.shown.cbegin(); it != state.shown.cend(); ++it)
        if (it.value() >= oldest)
            text += QDateTime::fromMSecsSinceEpoch(it.value(), Qt::UTC).toString(Qt::ISODate).toUtf8() + ' ' +
                    it.key().toUtf8() + '\n';
    return text;
}

QString WriteReminderState(const QString &path, const ReminderState &state, const QDateTime &now)
{
    const QByteArray text = ReminderStateText(state, now);
    return WriteUserFile(path, text, {.maxBytes = kReminderStateLimit, .createDirectory = true});
}

QList<DueReminder> MissedReminders(const QList<Event> &events, const QDateTime &now,
                                   const ReminderState &state)
{
    // Without knowing what was shown, every reminder of the window would come up again.
    if (!state.unreadable.isEmpty())
        return {};
    QList<DueReminder> missed = RemindersBetween(events, now.addSecs(-kMissedWindowSeconds), now);
    missed.removeIf([&](const DueReminder &due) {
        return state.shown.contains(ReminderKey(events[due.event], due.occurrence, due.offsetSeconds));
    });
    return missed;
}

ReminderText ReminderWords(const Event &event, QDate occurrence, QDate today)
{
    // Negative for a past day, as with a reminder set after its day; then the date stands alone.
    // Two days ahead of 3 May reads 2天后 5月3日.
    const qint64 days = today.daysTo(occurrence);
    QString when;
    if (days == 0)
        when = QStringLiteral("今天");
    else if (days == 1)
        when = QStringLiteral("明天");
    else if (days > 1)
        when = QStringLiteral("%1天后 %2月%3日").arg(days).arg(occurrence.month()).arg(occurrence.day());
    else
        when = QStringLiteral("%1月%2日").arg(occurrence.month()).arg(occurrence.day());
    QStringList body = {when, RuleText(event)};
    if (const std::optional<int> age = AgeOn(event, occurrence))
        body << AgeText(event, *age);
    return {event.name.isEmpty() ? KindName(event.kind) : event.name, body.join(QStringLiteral(" · "))};
}
