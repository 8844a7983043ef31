#include "trayicon.h"

#include <QFont>
#include <QPainter>

TrayIcon::TrayIcon(const QIcon &icon, QObject *parent) : QObject(parent), m_image(icon) {}

TrayIcon::~TrayIcon() = default;

void TrayIcon::show()
{
    if (!m_platformIcon) {
        m_platformIcon = std::make_unique<QSystemTrayIcon>(shownIcon());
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

void TrayIcon::setDay(int day)
{
    if (day == m_day)
        return;
    m_day = day;
    if (m_platformIcon)
        m_platformIcon->setIcon(shownIcon());
}

QIcon TrayIcon::shownIcon() const
{
    if (m_day <= 0)
        return m_image;
    QIcon icon;
    // The sizes trays ask for, so that none is scaled from another.
    for (const int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(DayImage(m_image, m_day, size)));
    return icon;
}

QImage TrayIcon::DayImage(const QIcon &icon, int day, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    icon.paint(&painter, image.rect());
    // The page below the icon's red band: blank paper for the figures, which must read at 16 pixels.
    const QRectF page(size * 0.12, size * 0.38, size * 0.76, size * 0.52);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xfb, 0xfa, 0xf8));
    painter.drawRoundedRect(page, size * 0.04, size * 0.04);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    font.setPixelSize(qMax(8, int(page.height() * 0.95)));
    if (day >= 10)
        font.setStretch(QFont::SemiCondensed);
    painter.setFont(font);
    painter.setPen(QColor(0x22, 0x22, 0x22));
    painter.drawText(page, Qt::AlignCenter, QString::number(day));
    return image;
}

void TrayIcon::setMenu(QMenu *menu)
{
    m_menu = menu;
    if (m_platformIcon)
        m_platformIcon->setContextMenu(menu);
}

void TrayIcon::handleActivation(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger)
        emit monthViewRequested();
    else if (reason == QSystemTrayIcon::DoubleClick || (reason == QSystemTrayIcon::Context && !m_menu))
        emit windowRequested();
}
