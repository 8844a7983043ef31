#pragma once

#include "events/event.h"
#include "events/reminders.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QSocketNotifier;

// Reminds of the user's dates at their reminders' instants, once each: one timer aimed at the next
// reminder, re-aimed after each, when the events change, and when the clock is set or the machine
// wakes (a kernel timer on the wall clock, aimed at the same instant, fires after a suspend slept
// through it and is cancelled when the clock is set). Nothing runs in between. At the start the
// reminders missed within the last day and not shown yet are shown; which were shown is kept in a
// state file across starts.
class ReminderScheduler : public QObject
{
    Q_OBJECT

public:
    // The local time now (tests give their own clock; the system's is what libfaketime fakes).
    using Clock = std::function<QDateTime()>;

    // statePath: where the shown reminders are kept (UserReminderStateFile()); empty: only while
    // running.
    explicit ReminderScheduler(const QString &statePath, Clock clock = {}, QObject *parent = nullptr);
    ~ReminderScheduler() override;

    // The events to remind of. Once started, reminders already due are not shown for them (they
    // were just set); the timer is aimed again.
    void setEvents(const QList<Event> &events);
    // Reads the state file, shows the reminders missed within the last day, aims the timer.
    void start();

    // The instant the timer is aimed at; invalid when no event reminds again (tests, the doctor).
    QDateTime nextReminder() const { return m_next; }
    // How long the timer waits (tests); -1 when it does not.
    int msUntilCheck() const { return m_timer.isActive() ? m_timer.remainingTime() : -1; }

public slots:
    // Shows what is due and not shown yet, then aims at the next: for a timer that fired, a clock
    // that was set, a machine that woke.
    void check();

signals:
    // A notification to show (connect to Notifier::notify).
    void remind(const QString &summary, const QString &body);
    // What went wrong with the state file, in one line; each problem is said once.
    void problem(const QString &message);

private:
    void aim(const QDateTime &now);
    void say(const QString &message);

    QString m_statePath;
    Clock m_clock;
    QList<Event> m_events;
    ReminderState m_state;
    bool m_started = false;
    // Reminders due at or before this are not shown (a state file that could not be read, events just
    // set).
    QDateTime m_notBefore;
    QDateTime m_next;
    QTimer m_timer;
    int m_wallTimer = -1;
    QSocketNotifier *m_wallNotifier = nullptr;
    QStringList m_said;
};
