#pragma once

#include "events/event.h"

#include <QDate>
#include <QFileSystemWatcher>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

// The user's dates while the widget runs: read from their file, read again when another program
// (an editor, `zavu ics --import`) changes it, changed from the month view, and exported for other
// calendars to subscribe to. The file is watched through inotify, so nothing runs while it is not
// touched.
class WidgetEvents : public QObject
{
    Q_OBJECT

public:
    // path: the events file (UserEventFile()); exportPath: the calendar kept for subscriptions
    // (UserSubscriptionFile()); either may be empty: then nothing is read or exported.
    WidgetEvents(QString path, QString exportPath, QObject *parent = nullptr);

    // Reads the file, watches it, and exports; events() and eventsChanged() from then on.
    void start();

    const QList<Event> &events() const { return m_events; }
    QString path() const { return m_path; }

    // Adds or changes event in the file as it is now on disk (what another program wrote since is
    // kept). False, with why, when the file cannot be read whole or written; then it is unchanged.
    bool save(const Event &event, QString *error);
    bool remove(const QString &uid, QString *error);

    // The subscription file again when the year has turned (the export covers this year and the
    // next ten). Nothing before start().
    void turnTo(QDate today);

signals:
    void eventsChanged(const QList<Event> &events);
    // What reading found wrong, one line each (the widget logs them).
    void problem(const QString &message);

private:
    void reload();
    void exportFor(int year);
    void watch();
    template <typename Change> bool change(Change &&apply, QString *error);

    QString m_path;
    QString m_exportPath;
    QList<Event> m_events;
    QStringList m_problems;
    int m_exportYear = 0; // 0 until started
    QFileSystemWatcher m_watcher;
    // Saves and editors write in several steps (a new file renamed over the old): read once after.
    QTimer m_settle;
};

// Where the calendar for subscriptions is kept: $XDG_DATA_HOME/zavu/subscription.ics; empty when
// there is no data directory.
QString UserSubscriptionFile();
