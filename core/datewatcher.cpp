#include "datewatcher.h"

#include "localzone.h"

#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <ctime>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

// Past the day's first instant by this much, so that the clock surely reads the new day.
constexpr qint64 kAfterDayStartMs = 50;

} // namespace

DateWatcher::DateWatcher(Clock clock, QObject *parent) : QObject(parent), m_clock(std::move(clock))
{
    m_nextDay.setSingleShot(true);
    m_nextDay.setTimerType(Qt::PreciseTimer);
    connect(&m_nextDay, &QTimer::timeout, this, &DateWatcher::check);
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
    connect(&m_zoneWatch, &QFileSystemWatcher::fileChanged, this, &DateWatcher::zoneFileChanged);
    connect(&m_zoneWatch, &QFileSystemWatcher::directoryChanged, this, &DateWatcher::zoneFileChanged);
}

DateWatcher::~DateWatcher()
{
    if (m_wallTimer >= 0)
        ::close(m_wallTimer);
}

qint64 DateWatcher::MsUntilNextDay(qint64 nowMs)
{
    return std::max<qint64>(0, NextLocalDayStart(nowMs) - nowMs) + kAfterDayStartMs;
}

void DateWatcher::start()
{
    watchZone();
    const qint64 now = m_clock();
    m_lastSeen = LocalDateAt(now / 1000);
    aim(now);
}

void DateWatcher::check()
{
    const qint64 now = m_clock();
    aim(now);
    const QDate today = LocalDateAt(now / 1000);
    if (today == m_lastSeen)
        return;
    m_lastSeen = today;
    emit dateChanged(m_lastSeen);
}

void DateWatcher::timeZoneChanged()
{
    watchZone();
    ReloadLocalZone();
    check();
}

void DateWatcher::timeSettingsChanged(const QString &interface, const QVariantMap &changed,
                                      const QStringList &invalidated)
{
    const QString zone = QStringLiteral("Timezone");
    if (interface == u"org.freedesktop.timedate1" && (changed.contains(zone) || invalidated.contains(zone)))
        timeZoneChanged();
}

// The zone's file and the directory that holds it (the link's own directory: /etc for
// /etc/localtime). A watch on a file follows its links to the file they end at, so after a change
// the file is watched again, where they end now.
void DateWatcher::watchZone()
{
    const QString file = CurrentLocalZone().file;
    const QByteArray identity = ZoneFileIdentity(file);
    if (file != m_zoneFile) {
        if (!m_zoneWatch.files().isEmpty())
            m_zoneWatch.removePaths(m_zoneWatch.files());
        if (!m_zoneWatch.directories().isEmpty())
            m_zoneWatch.removePaths(m_zoneWatch.directories());
        m_zoneFile = file;
        if (!file.isEmpty())
            m_zoneWatch.addPath(QFileInfo(file).absolutePath());
    }
    const bool watched = m_zoneWatch.files().contains(file);
    if (identity != m_zoneIdentity || !watched) {
        if (watched)
            m_zoneWatch.removePath(file);
        if (!identity.isEmpty())
            m_zoneWatch.addPath(file);
    }
    m_zoneIdentity = identity;
}

void DateWatcher::zoneFileChanged()
{
    const QByteArray before = m_zoneIdentity;
    watchZone();
    if (m_zoneIdentity == before) // something else in the directory
        return;
    ReloadLocalZone();
    check();
}

void DateWatcher::aim(qint64 nowMs)
{
    const qint64 wait = MsUntilNextDay(nowMs);
    m_nextDay.start(int(std::min<qint64>(wait, 24LL * 3600 * 1000 + kAfterDayStartMs)));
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
