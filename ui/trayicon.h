#pragma once

#include <QObject>
#include <QSystemTrayIcon>

// The widget's icon in the notification area. A click, a double click or the context click asks for
// the window; the menu comes here when there is one.
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    TrayIcon(const QIcon &icon, QObject *parent = nullptr);

    void show() { m_icon.show(); }
    void hide() { m_icon.hide(); }
    QString toolTip() const { return m_icon.toolTip(); }

    // What the icon does with an activation; public for tests, which cannot click a tray.
    void handleActivation(QSystemTrayIcon::ActivationReason reason);

signals:
    void windowRequested();

private:
    QSystemTrayIcon m_icon;
};
