#include "eventmarks.h"

namespace {

// A tooltip names this many of a day's events, then says how many there are.
constexpr qsizetype kNamesInTip = 5;

} // namespace

QString EventTitle(const Event &event)
{
    const QString name = event.name.simplified();
    return name.isEmpty() ? QStringLiteral("（未命名）") : name;
}

QString EventLine(const Event &event, QDate day)
{
    QStringList parts = {EventTitle(event), RuleText(event)};
    if (const std::optional<int> age = AgeOn(event, day))
        parts << AgeText(event, *age);
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" · "));
}

QString EventNamesOn(const QList<Event> &events, QDate day)
{
    const QList<Occurrence> found = ExpandEvents(events, day, day);
    QStringList names;
    for (const Occurrence &occurrence : found.first(std::min(found.size(), kNamesInTip))) {
        const Event &event = events[occurrence.event];
        const std::optional<int> age = AgeOn(event, day);
        names << (age ? QStringLiteral("%1（%2）").arg(EventTitle(event), AgeText(event, *age))
                      : EventTitle(event));
    }
    QString text = names.join(u'、');
    if (found.size() > kNamesInTip)
        text += QStringLiteral("等%1项").arg(found.size());
    return text;
}

QStringList EventTipLines(const QList<Event> &events, QDate today)
{
    QStringList lines;
    if (!today.isValid())
        return lines;
    if (const QString names = EventNamesOn(events, today); !names.isEmpty())
        lines << QStringLiteral("今天：") + names;
    if (const QString names = EventNamesOn(events, today.addDays(1)); !names.isEmpty())
        lines << QStringLiteral("明天：") + names;
    return lines;
}
