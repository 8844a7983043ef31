#include "datewatcher.h"

#include <QSocketNotifier>
#include <QTimeZone>

#include <cerrno>
#include <ctime>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

// Past midnight by this much, so that the clock surely reads the new day.
constexpr qint64 kAfterMidnightMs = 50;

} // namespace

DateWatcher::DateWatcher(Clock clock, QObject *parent) : QObject(parent), m_clock(std::move(clock))
{
    m_midnight.setSingleShot(true);
    m_midnight.setTimerType(Qt::PreciseTimer);
    connect(&m_midnight, &QTimer::timeout, this, &DateWatcher::check);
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

DateWatcher::~DateWatcher()
{
    if (m_wallTimer >= 0)
        ::close(m_wallTimer);
}

qint64 DateWatcher::MsUntilNextMidnight(const QDateTime &now)
{
    const QDateTime midnight(now.date().addDays(1), QTime(0, 0), now.timeZone());
    return std::max<qint64>(0, now.msecsTo(midnight)) + kAfterMidnightMs;
}

void DateWatcher::start()
{
    const QDateTime now = m_clock();
    m_lastSeen = now.date();
    aim(now);
}

void DateWatcher::check()
{
    const QDateTime now = m_clock();
    aim(now);
    if (now.date() == m_lastSeen)
        return;
    m_lastSeen = now.date();
    emit dateChanged(m_lastSeen);
}

void DateWatcher::aim(const QDateTime &now)
{
    const qint64 wait = MsUntilNextMidnight(now);
    m_midnight.start(int(std::min<qint64>(wait, 24LL * 3600 * 1000 + kAfterMidnightMs)));
    if (m_wallTimer < 0)
        return;
    // The kernel's own wall clock, asked directly: a clock faked in the C library (libfaketime in
    // tests) would aim the kernel's timer at a time that has passed, and it would fire without end.
    timespec wall = {};
    syscall(SYS_clock_gettime, CLOCK_REALTIME, &wall);
    const qint64 at = qint64(wall.tv_sec) * 1000 + wall.tv_nsec / 1'000'000 + wait;
    itimerspec due = {};
    due.it_value.tv_sec = time_t(at / 1000);
    due.it_value.tv_nsec = long(at % 1000) * 1'000'000;
    timerfd_settime(m_wallTimer, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &due, nullptr);
}
