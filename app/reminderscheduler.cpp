#include "reminderscheduler.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cstdint>

#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

// A wait longer than this is cut and the timer aimed again when it ends: a QTimer takes an int of
// milliseconds, and a day is short enough that a drift of the monotonic clock does not matter.
constexpr qint64 kLongestWaitMs = 24LL * 3600 * 1000;

} // namespace

ReminderScheduler::ReminderScheduler(const QString &statePath, Clock clock, QObject *parent)
    : QObject(parent), m_statePath(statePath),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ReminderScheduler::check);
    m_wallTimer = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    if (m_wallTimer >= 0) {
        m_wallNotifier = new QSocketNotifier(m_wallTimer, QSocketNotifier::Read, this);
        connect(m_wallNotifier, &QSocketNotifier::activated, this, [this] {
            std::uint64_t expirations = 0;
            // ECANCELED: the clock was set. Either way, look again.
            [[maybe_unused]] const ssize_t read = ::read(m_wallTimer, &expirations, sizeof expirations);
            check();
        });
    }
}

ReminderScheduler::~ReminderScheduler()
{
    if (m_wallTimer >= 0)
        ::close(m_wallTimer);
}

void ReminderScheduler::setEvents(const QList<Event> &events)
{
    m_events = events;
    if (!m_started)
        return;
    const QDateTime now = m_clock();
    if (!m_notBefore.isValid() || m_notBefore < now)
        m_notBefore = now;
    check();
}

void ReminderScheduler::start()
{
    m_started = true;
    const QDateTime now = m_clock();
    if (!m_statePath.isEmpty())
        m_state = ReadReminderState(m_statePath);
    for (const QString &line : m_state.problems)
        say(line);
    if (!m_state.unreadable.isEmpty()) {
        say(m_state.unreadable + QStringLiteral("; reminders missed before now are not shown"));
        m_notBefore = now;
        m_state = {};
    }
    check();
}

void ReminderScheduler::check()
{
    if (!m_started)
        return;
    const QDateTime now = m_clock();
    QDateTime from = now.addSecs(-kMissedWindowSeconds);
    if (m_notBefore.isValid() && m_notBefore > from)
        from = m_notBefore;
    bool shown = false;
    if (from < now)
        for (const DueReminder &due : RemindersBetween(m_events, from, now)) {
            const Event &event = m_events[due.event];
            const QString key = ReminderKey(event, due.occurrence, due.offsetSeconds);
            if (m_state.shown.contains(key))
                continue;
            m_state.shown.insert(key, due.at.toMSecsSinceEpoch());
            const ReminderText text = ReminderWords(event, due.occurrence, now.date());
            emit remind(text.summary, text.body);
            shown = true;
        }
    if (shown && !m_statePath.isEmpty()) {
        // Kept in memory whatever happens, so a file that cannot be written repeats nothing here.
        const QString error = WriteReminderState(m_statePath, m_state, now);
        if (!error.isEmpty())
            say(error);
    }
    aim(now);
}

void ReminderScheduler::aim(const QDateTime &now)
{
    const std::optional<DueReminder> next = NextReminder(m_events, now);
    m_next = next ? next->at : QDateTime();
    if (!next) {
        m_timer.stop();
        if (m_wallTimer >= 0) {
            const itimerspec off = {};
            timerfd_settime(m_wallTimer, 0, &off, nullptr);
        }
        return;
    }
    const qint64 wait = std::max<qint64>(0, now.msecsTo(next->at));
    m_timer.start(int(std::min(wait, kLongestWaitMs)));
    if (m_wallTimer < 0)
        return;
    // The kernel's own wall clock, asked directly: a clock faked in the C library (libfaketime in
    // tests) would aim the kernel's timer at a time that has passed, and it would fire without end.
    timespec wall = {};
    syscall(SYS_clock_gettime, CLOCK_REALTIME, &wall);
    const qint64 at = qint64(wall.tv_sec) * 1000 + wall.tv_nsec / 1'000'000 + std::min(wait, kLongestWaitMs);
    itimerspec due = {};
    due.it_value.tv_sec = time_t(at / 1000);
    due.it_value.tv_nsec = long(at % 1000) * 1'000'000;
    timerfd_settime(m_wallTimer, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &due, nullptr);
}

void ReminderScheduler::say(const QString &message)
{
    if (m_said.contains(message))
        return;
    m_said << message;
    emit problem(message);
}
