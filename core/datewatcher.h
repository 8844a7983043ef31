#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <functional>

class QSocketNotifier;

// Tells when the local date changes: at the first instant of each local day, within a second; after
// a resume from suspend, a change of the clock or a change of the time zone, at once. A timer aims
// at the next day's first instant as the zone defines it (localzone.h); a kernel timer on the wall
// clock, aimed at the same instant, also fires when a suspend slept through it and is cancelled
// when the clock is set. The zone's file (TZ's, or /etc/localtime) and its directory are watched,
// since a new zone is put in place by replacing the link, not by writing to it.
class DateWatcher : public QObject
{
    Q_OBJECT

public:
    // Milliseconds since the epoch (tests give their own clock).
    using Clock = std::function<qint64()>;

    explicit DateWatcher(Clock clock = &QDateTime::currentMSecsSinceEpoch, QObject *parent = nullptr);
    ~DateWatcher() override;

    // Starts watching from today's date.
    void start();
    // Looks at the clock now; emits dateChanged when the date is not the last one seen. Aims the
    // timers at the next day either way.
    void check();
    // How long the day's timer waits (tests).
    int msUntilCheck() const { return m_nextDay.isActive() ? m_nextDay.remainingTime() : -1; }

    // From nowMs to just after the first instant of the next local day.
    static qint64 MsUntilNextDay(qint64 nowMs);

public slots:
    // The system's zone has changed: read it again and look.
    void timeZoneChanged();
    // systemd-timedated's PropertiesChanged (the desktop's date settings): a new Timezone is a
    // change of zone.
    void timeSettingsChanged(const QString &interface, const QVariantMap &changed,
                             const QStringList &invalidated);

signals:
    void dateChanged(QDate today);

private:
    void aim(qint64 nowMs);
    void watchZone();
    void zoneFileChanged();

    Clock m_clock;
    QTimer m_nextDay;
    int m_wallTimer = -1;
    QSocketNotifier *m_wallNotifier = nullptr;
    QFileSystemWatcher m_zoneWatch;
    QString m_zoneFile;
    QByteArray m_zoneIdentity;
    QDate m_lastSeen;
};
