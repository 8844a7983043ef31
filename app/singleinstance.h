#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

// One widget per user session. A lock file in the session's runtime directory says whether one
// runs; a local socket beside it lets a second start ask the running one to show itself.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // What a second start sends: the value scripts and older builds send too.
    static constexpr int kActivationValue = 231;

    explicit SingleInstance(QObject *parent = nullptr);

    // True when this process is the first: it holds the lock until it ends.
    bool claim();
    // Tells the running instance to show itself: up to 11 tries, 100 ms apart.
    bool activateFirst();
    // From now on a second start reaches this one.
    bool listen();

    // Where the lock and the activation socket of the user's session live.
    static QString runtimeDir();

signals:
    void activationRequested();

private:
    QString m_socketName;
    QLockFile m_lock;
    QLocalServer m_server;
};
