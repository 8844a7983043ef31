#pragma once

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>

class QSocketNotifier;

// Tells when the local date changes: at midnight, within a second; after a resume from suspend or a
// change of the clock, at once. A timer aims at the next local midnight; a kernel timer on the wall
// clock, aimed at the same midnight, also fires when a suspend slept through it and is cancelled
// when the clock is set, either of which makes the watcher look again.
class DateWatcher : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    // clock reads the local time (tests give their own).
    explicit DateWatcher(Clock clock = &QDateTime::currentDateTime, QObject *parent = nullptr);
    ~DateWatcher() override;

    // Starts watching from today's date.
    void start();
    // Looks at the clock now; emits dateChanged when the date is not the last one seen. Aims the
    // timers at the next midnight either way.
    void check();
    // How long the midnight timer waits (tests).
    int msUntilCheck() const { return m_midnight.isActive() ? m_midnight.remainingTime() : -1; }

    // From now to just after the next local midnight.
    static qint64 MsUntilNextMidnight(const QDateTime &now);

signals:
    void dateChanged(QDate today);

private:
    void aim(const QDateTime &now);

    Clock m_clock;
    QTimer m_midnight;
    int m_wallTimer = -1;
    QSocketNotifier *m_wallNotifier = nullptr;
    QDate m_lastSeen;
};
