#pragma once

#include <QDate>
#include <QObject>
#include <QTimer>

#include <functional>

// Tells when the local date changes (midnight, a resume, a clock set by hand): it looks at the clock
// once a minute.
class DateWatcher : public QObject
{
    Q_OBJECT

public:
    using Today = std::function<QDate()>;

    // today reads the local date (tests give their own).
    explicit DateWatcher(Today today = &QDate::currentDate, QObject *parent = nullptr);

    // Starts watching from today's date.
    void start();
    // Looks at the clock now; emits dateChanged when the date is not the last one seen.
    void check();

signals:
    void dateChanged(QDate today);

private:
    Today m_today;
    QTimer m_timer;
    QDate m_lastSeen;
};
