#include "trayicon.h"

TrayIcon::TrayIcon(const QIcon &icon, QObject *parent) : QObject(parent), m_image(icon) {}

TrayIcon::~TrayIcon() = default;

void TrayIcon::show()
{
    if (!m_platformIcon) {
        m_platformIcon = std::make_unique<QSystemTrayIcon>(m_image);
        m_platformIcon->setToolTip(m_toolTip);
        m_platformIcon->setContextMenu(m_menu);
        connect(m_platformIcon.get(), &QSystemTrayIcon::activated, this, &TrayIcon::handleActivation);
    }
    m_platformIcon->show();
}

void TrayIcon::hide()
{
    if (m_platformIcon)
        m_platformIcon->hide();
}

void TrayIcon::setToolTip(const QString &text)
{
    m_toolTip = text;
    if (m_platformIcon)
        m_platformIcon->setToolTip(text);
}

void TrayIcon::setMenu(QMenu *menu)
{
    m_menu = menu;
    if (m_platformIcon)
        m_platformIcon->setContextMenu(menu);
}

void TrayIcon::handleActivation(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick ||
        (reason == QSystemTrayIcon::Context && !m_menu))
        emit windowRequested();
}
