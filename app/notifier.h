#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

// Desktop notifications through the freedesktop Notifications interface
// (org.freedesktop.Notifications on the session bus), which every Linux desktop's notification
// server offers. A call never waits: the server's answer comes back as sent() or failed().
class Notifier : public QObject
{
    Q_OBJECT

public:
    explicit Notifier(const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    void notify(const QString &summary, const QString &body);

signals:
    // The server's number for the notification.
    void sent(uint id);
    // Why the notification was not shown, in one line: no session bus, no notification server, the
    // server's error.
    void failed(const QString &why);

private:
    QDBusConnection m_bus;
};
