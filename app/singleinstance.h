#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <map>
#include <memory>

class QSocketNotifier;

// One widget per user session. A lock file in the session's runtime directory says whether one
// runs; a Unix socket beside it lets a second start ask the running one to show itself.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // What a second start sends: the value scripts and older builds send too.
    static constexpr int kActivationValue = 231;

    enum class Claim {
        First,       // this process holds the lock until it ends
        AnotherRuns, // a live zavu holds it
        Failed,      // the lock could not be made (see error())
    };

    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    Claim claim();
    // Tells the running instance to show itself: up to 11 tries, 100 ms apart; false when none
    // answered.
    bool activateFirst();
    // From now on a second start reaches this one; false, with error() saying why, when it cannot.
    bool listen();
    QString lockPath() const;
    // Why the last claim or listen failed.
    const QString &error() const { return m_error; }

    // Where the lock and the activation socket of the user's session live; empty when there is no
    // usable directory.
    static QString RuntimeDir();
    // The socket's name in dir: a path when it fits a Unix socket address, else an abstract name
    // (flagged by abstract) made from the user and the directory.
    static QString SocketName(const QString &dir, bool *abstract);

signals:
    void activationRequested();

private:
    QString m_dir;
    QString m_socketName;
    bool m_abstract = false;
    void acceptConnections();
    void readFrom(int fd);
    void closeConnection(int fd);

    std::unique_ptr<QLockFile> m_lock;
    int m_listener = -1;
    QSocketNotifier *m_listening = nullptr;
    struct Connection
    {
        QSocketNotifier *readable;
        QByteArray received;
    };
    std::map<int, Connection> m_connections; // by descriptor
    QString m_error;
};
