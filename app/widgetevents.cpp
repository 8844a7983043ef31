#include "widgetevents.h"

#include "core/appdir.h"
#include "core/safewrite.h"
#include "core/smallfile.h"
#include "events/eventfile.h"
#include "events/icsexport.h"

#include <QDate>
#include <QFileInfo>

#include <utility>

namespace {

constexpr int kSettleMs = 200;
constexpr int kExportYears = 10; // this year and the ten after it

// The calendar without its DTSTAMP lines, which say only when it was made: an export that differs
// from the file in nothing else is not written again.
QByteArray WithoutStamps(const QByteArray &calendar)
{
    QByteArray kept;
    for (const QByteArray &line : calendar.split('\n')) {
        if (!line.startsWith("DTSTAMP:"))
            kept += line + '\n';
    }
    return kept;
}

} // namespace

QString UserSubscriptionFile()
{
    const QString data = XdgDataHome();
    return data.isEmpty() ? QString() : data + QStringLiteral("/zavu/subscription.ics");
}

WidgetEvents::WidgetEvents(QString path, QString exportPath, QObject *parent)
    : QObject(parent), m_path(std::move(path)), m_exportPath(std::move(exportPath))
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &WidgetEvents::reload);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_settle, qOverload<>(&QTimer::start));
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_settle, qOverload<>(&QTimer::start));
}

void WidgetEvents::start()
{
    if (m_path.isEmpty())
        return;
    m_exportYear = QDate::currentDate().year();
    reload();
}

void WidgetEvents::reload()
{
    watch();
    EventFile file;
    if (!file.read(m_path)) {
        // Unreadable for now (permissions, not a regular file): the dates shown stay as they were.
        emit problem(file.error());
        return;
    }
    // Each problem is said once, not at every read of the same file.
    for (const QString &line : file.problems()) {
        if (!m_problems.contains(line))
            emit problem(QStringLiteral("%1: %2").arg(m_path, line));
    }
    m_problems = file.problems();
    QList<Event> events = file.events();
    if (events == m_events)
        return;
    m_events = std::move(events);
    exportFor(m_exportYear);
    emit eventsChanged(m_events);
}

// The file and its folder: a file replaced by a rename is a new file, which only the folder's watch
// sees; a file made later likewise.
void WidgetEvents::watch()
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!m_watcher.directories().contains(folder) && QFileInfo(folder).isDir())
        m_watcher.addPath(folder);
    if (!m_watcher.files().contains(m_path) && QFileInfo::exists(m_path))
        m_watcher.addPath(m_path);
}

template <typename Change> bool WidgetEvents::change(Change &&apply, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (m_path.isEmpty())
        return fail(QStringLiteral("there is no data folder ($XDG_DATA_HOME or $HOME) for the events file"));
    EventFile file;
    if (!file.read(m_path))
        return fail(file.error());
    if (file.damaged())
        return fail(QStringLiteral("%1 is not written, so as not to lose what zavu could not read in it: %2")
                        .arg(m_path, file.problems().join(QStringLiteral("; "))));
    if (!apply(file))
        return fail(QStringLiteral("the event is no longer in %1").arg(m_path));
    const QString why = file.write(m_path);
    if (!why.isEmpty())
        return fail(why);
    m_settle.stop();
    reload();
    return true;
}

bool WidgetEvents::save(const Event &event, QString *error)
{
    return change(
        [&event](EventFile &file) {
            file.setEvent(event);
            return true;
        },
        error);
}

bool WidgetEvents::remove(const QString &uid, QString *error)
{
    return change([&uid](EventFile &file) { return file.removeEvent(uid); }, error);
}

void WidgetEvents::turnTo(QDate today)
{
    if (m_exportYear != 0 && today.year() != m_exportYear)
        exportFor(today.year());
}

void WidgetEvents::exportFor(int year)
{
    m_exportYear = year;
    if (m_exportPath.isEmpty())
        return;
    const SmallFile old = ReadSmallFile(m_exportPath, kEventFileLimit);
    // No dates and no file yet: nothing to subscribe to.
    if (m_events.isEmpty() && old.status == SmallFile::Status::Missing)
        return;
    const QByteArray calendar = ExportCalendar(m_events, year, year + kExportYears);
    if (old.status == SmallFile::Status::Read && WithoutStamps(old.bytes) == WithoutStamps(calendar))
        return;
    const QString why = WriteUserFile(m_exportPath, calendar, {.createDirectory = true});
    if (!why.isEmpty())
        emit problem(QStringLiteral("the calendar for subscriptions is not written: %1").arg(why));
}
