#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

// The widget's icon in the notification area. A click or a double click asks for the window; the
// context click opens the menu, or asks for the window while there is none.
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    TrayIcon(const QIcon &icon, QObject *parent = nullptr);

    void show() { m_icon.show(); }
    void hide() { m_icon.hide(); }
    QString toolTip() const { return m_icon.toolTip(); }
    void setToolTip(const QString &text) { m_icon.setToolTip(text); }
    // The menu of the context click; it must outlive the icon's use of it.
    void setMenu(QMenu *menu)
    {
        m_icon.setContextMenu(menu);
        m_hasMenu = menu != nullptr;
    }
    // Where the icon is on the screen; empty when the tray does not say.
    QRect geometry() const { return m_icon.geometry(); }

    // What the icon does with an activation; public for tests, which cannot click a tray.
    void handleActivation(QSystemTrayIcon::ActivationReason reason);

signals:
    void windowRequested();

private:
    QSystemTrayIcon m_icon;
    bool m_hasMenu = false;
};
