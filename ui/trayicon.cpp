#include "trayicon.h"

TrayIcon::TrayIcon(const QIcon &icon, QObject *parent) : QObject(parent), m_icon(icon)
{
    m_icon.setToolTip(QStringLiteral("zavu日历"));
    connect(&m_icon, &QSystemTrayIcon::activated, this, &TrayIcon::handleActivation);
}

void TrayIcon::handleActivation(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick ||
        (reason == QSystemTrayIcon::Context && !m_hasMenu))
        emit windowRequested();
}
