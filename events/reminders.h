#pragma once

#include "event.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// When the user's dates remind, as plain functions of the events and a moment. A reminder's instant
// is local time: the day of the occurrence moved by the reminder's whole days, at the time of day
// the rest of its offset gives ("three days before at nine" stays at nine across a change of
// daylight saving time).

struct DueReminder
{
    QDateTime at;     // local time
    int event = 0;    // index into the events given
    QDate occurrence; // the day of the event it reminds of
    qint64 offsetSeconds = 0;
    friend bool operator==(const DueReminder &, const DueReminder &) = default;
};

// How far a reminder may be from its day: one set further (a file from another program) is kept in
// the file but does not remind.
inline constexpr qint64 kReminderReach = 400LL * 86400;

// How late a reminder is still shown: one missed (the machine off or asleep) within this before a
// start is shown once then; an older one is not.
inline constexpr qint64 kMissedWindowSeconds = 86400;

QDateTime ReminderInstant(QDate occurrence, qint64 offsetSeconds);

// What the state file keeps of a shown reminder: the event's UID, the occurrence and the offset.
QString ReminderKey(const Event &event, QDate occurrence, qint64 offsetSeconds);

// The reminders whose instants are after from and at or before to, in order of instant (then of the
// events' order).
QList<DueReminder> RemindersBetween(const QList<Event> &events, const QDateTime &from, const QDateTime &to);

// The first reminder after the moment (none when no event reminds again); several due at the same
// instant all have it, the first is returned.
std::optional<DueReminder> NextReminder(const QList<Event> &events, const QDateTime &after);

// Which reminders were shown, kept across starts.
struct ReminderState
{
    // Key (ReminderKey) -> the instant it was due, in milliseconds since the epoch.
    QMap<QString, qint64> shown;
    // Lines that were not read: "line N: why; skipped".
    QStringList problems;
    // The file could not be read at all (not a file, too large, not text): nothing tells which
    // reminders were shown, so missed ones are not shown again. The reason in one line.
    QString unreadable;
};

// $XDG_STATE_HOME/zavu/reminders (~/.local/state/zavu/reminders); empty without a home.
QString UserReminderStateFile();

// What the state file may hold at most: a few days of reminders take a few lines.
inline constexpr qint64 kReminderStateLimit = 256 * 1024;

ReminderState ParseReminderState(const QByteArray &bytes);
ReminderState ReadReminderState(const QString &path);
// The state as its file holds it, with what was due more than two missed windows before now left
// out: nothing can be missed from then, so the file stays small.
QByteArray ReminderStateText(const ReminderState &state, const QDateTime &now);
// Writes the state through WriteUserFile; the reason in one line when it does not.
QString WriteReminderState(const QString &path, const ReminderState &state, const QDateTime &now);

// The missed reminders a start shows: due within the missed window before now and not shown yet.
QList<DueReminder> MissedReminders(const QList<Event> &events, const QDateTime &now,
                                   const ReminderState &state);

// What a notification says: the event's name, and when and what it is in the body
// ("今天 · 农历八月十五 · 六十岁", "3天后 9月25日 · 农历八月十五").
struct ReminderText
{
    QString summary;
    QString body;
};
ReminderText ReminderWords(const Event &event, QDate occurrence, QDate today);
