#include "trayicon.h"

TrayIcon::TrayIcon(const QIcon &icon, QObject *parent) : QObject(parent), m_image(icon) {}

TrayIcon::~TrayIcon() = default;

void TrayIcon::show()
{
    if (!m_shown) {
        m_shown = std::make_unique<QSystemTrayIcon>(m_image);
        m_shown->setToolTip(m_toolTip);
        m_shown->setContextMenu(m_menu);
        connect(m_shown.get(), &QSystemTrayIcon::activated, this, &TrayIcon::handleActivation);
    }
    m_shown->show();
}

void TrayIcon::hide()
{
    if (m_shown)
        m_shown->hide();
}

void TrayIcon::setToolTip(const QString &text)
{
    m_toolTip = text;
    if (m_shown)
        m_shown->setToolTip(text);
}

void TrayIcon::setMenu(QMenu *menu)
{
    m_menu = menu;
    if (m_shown)
        m_shown->setContextMenu(menu);
}

void TrayIcon::handleActivation(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick ||
        (reason == QSystemTrayIcon::Context && !m_menu))
        emit windowRequested();
}
