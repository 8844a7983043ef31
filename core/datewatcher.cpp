#include "datewatcher.h"

DateWatcher::DateWatcher(Today today, QObject *parent) : QObject(parent), m_today(std::move(today))
{
    m_timer.setInterval(60'000);
    connect(&m_timer, &QTimer::timeout, this, &DateWatcher::check);
}

void DateWatcher::start()
{
    m_lastSeen = m_today();
    m_timer.start();
}

void DateWatcher::check()
{
    const QDate today = m_today();
    if (today == m_lastSeen)
        return;
    m_lastSeen = today;
    emit dateChanged(today);
}
