#pragma once

#include "event.h"

#include "core/safewrite.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

struct icalcomponent_impl;

// The user's dates: $XDG_DATA_HOME/zavu/events.ics (~/.local/share/zavu/events.ics); empty when
// there is no data directory either.
QString UserEventFile();

// What an .ics file may hold at most to be read: far more than a lifetime of dates.
inline constexpr qint64 kEventFileLimit = 16 * 1024 * 1024;

struct ImportCount
{
    int added = 0;
    int updated = 0;   // an event of the same UID, replaced by the imported one
    int unchanged = 0; // the same UID and the same contents
    int ignored = 0;   // components other than events (to-dos, journals) are not imported
    QStringList problems;
};

// An iCalendar file of the user's dates, read and written with libical. Everything the file holds
// stays in the tree as it was read (other components, X- properties, alarms, parameters); zavu
// changes only the properties of an event it sets. A file with lines libical could not read is
// never written: what was skipped would be lost.
class EventFile
{
public:
    EventFile();
    ~EventFile();
    EventFile(EventFile &&) noexcept;
    EventFile &operator=(EventFile &&) noexcept;

    // Reads path; a missing file is an empty calendar. False when it cannot be read at all (error()).
    bool read(const QString &path);
    // Reads the text of a calendar. Lines libical skipped are in problems().
    void parse(const QByteArray &bytes);

    // The events (VEVENTs) in file order.
    QList<Event> events() const;
    // What reading found: "line N: what; skipped" for each line that was not read, and each event
    // whose repeat is not expanded ("line N: 生日 妈妈: 不支持的重复规则 RSCALE=HEBREW;...").
    QStringList problems() const { return m_problems; }
    QString error() const { return m_error; }
    // Whether a write would lose what was read (lines libical skipped, or no calendar in the file).
    bool damaged() const { return m_damaged; }

    // Adds event, or changes the event of its UID (a new one gets a UID). Only the properties zavu
    // owns change; the rule is rewritten only when it changed. Returns the UID.
    QString setEvent(const Event &event);
    bool removeEvent(const QString &uid);

    // Merges the events of another calendar in: a UID already here is replaced by the imported event
    // (when different), others are added with their time zones; an event without a UID gets one made
    // of its contents, so importing the same file again adds nothing.
    ImportCount import(const QByteArray &bytes);

    // The calendar as text (CRLF lines, as RFC 5545 has them).
    QByteArray text() const;
    // Writes the calendar to path (the one read, or a new one) through WriteUserFile; the reason in
    // one line when it does not, and then nothing was written.
    QString write(const QString &path) const;

private:
    icalcomponent_impl *calendar() const;

    std::unique_ptr<icalcomponent_impl, void (*)(icalcomponent_impl *)> m_root;
    QStringList m_problems;
    QString m_error;
    bool m_damaged = false;
    bool m_exists = false;
    FileIdentity m_identity;
    QStringList m_readUids; // what was read, which a write must keep unless removed
    QStringList m_removed;
    int m_readComponents = 0;
};
