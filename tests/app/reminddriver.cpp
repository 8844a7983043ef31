// Runs the reminders as the widget does, without its window, for the end-to-end check: reads the
// user's events file, keeps the shown reminders in the state file, and sends each reminder to the
// session bus's notification server. Prints a line for each reminder and each answer.
//   reminder-driver EVENTS.ics STATE
#include "app/notifier.h"
#include "app/reminderscheduler.h"
#include "events/eventfile.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>

namespace {

void Say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: reminder-driver EVENTS.ics STATE\n");
        return 2;
    }
    EventFile file;
    if (!file.read(args[1])) {
        std::fprintf(stderr, "%s\n", file.error().toUtf8().constData());
        return 1;
    }
    Notifier notifier;
    ReminderScheduler scheduler(args[2]);
    QObject::connect(&scheduler, &ReminderScheduler::remind, &notifier, &Notifier::notify);
    QObject::connect(&scheduler, &ReminderScheduler::remind, [](const QString &summary, const QString &body) {
        Say(QStringLiteral("reminded %1 %2 | %3")
                .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs), summary, body));
    });
    QObject::connect(&scheduler, &ReminderScheduler::problem,
                     [](const QString &why) { Say("problem " + why); });
    QObject::connect(&notifier, &Notifier::sent, [](uint id) { Say(QStringLiteral("sent %1").arg(id)); });
    QObject::connect(&notifier, &Notifier::failed, [](const QString &why) { Say("failed " + why); });
    scheduler.setEvents(file.events());
    scheduler.start();
    Say(QStringLiteral("started %1 next %2")
            .arg(QDateTime::currentDateTime().toString(Qt::ISODate),
                 scheduler.nextReminder().toString(Qt::ISODate)));
    return app.exec();
}
