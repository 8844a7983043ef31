/*
 * Sends a desktop notification as an asynchronous D-Bus call and turns the outcome into a signal.
 * notify() returns before anything is known, and sent() or failed() comes later from the event
 * loop, so the calling thread has to run one.
 */
#include "notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

Notifier::Notifier(const QDBusConnection &bus, QObject *parent) : QObject(parent), m_bus(bus) {}

void Notifier::notify(const QString &summary, const QString &body)
{
    if (!m_bus.isConnected()) {
        // The reason is put into words now and captured by value, since the lambda runs after
        // notify() has returned.
        const QString why =
            QStringLiteral("no session bus for desktop notifications: %1").arg(m_bus.lastError().message());
        // Said after the call, as a server's answer would be.
        QTimer::singleShot(0, this, [this, why] { emit failed(why); });
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the server's).
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("io.github.zavu.Zavu"));
    hints.insert(QStringLiteral("category"), QStringLiteral("x-zavu.reminder"));
    // The interface fixes the type of each argument, so the number casts matter: uint(0) replaces
    // no earlier notification.
    call << QStringLiteral("zavu") << uint(0) << QStringLiteral("io.github.zavu.Zavu") << summary << body
         << QStringList() << hints << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
        const QDBusPendingReply<uint> reply = *done;
        // Deleted later, not here, because the watcher is still emitting the signal that runs this
        // lambda.
        done->deleteLater();
        if (reply.isError())
            emit failed(QStringLiteral("desktop notification not shown: %1: %2")
                            .arg(reply.error().name(), reply.error().message()));
        else
            emit sent(reply.value());
    });
}
