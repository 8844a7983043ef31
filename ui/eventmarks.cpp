/*
 * Words the user's events for the month view's footer and for tooltips. The tooltip functions both
 * go through NamesOn, which picks one day out of a list of occurrences: EventNamesOn expands that
 * list itself, EventTipLines is handed it. Footer and tooltip share EventTitle and AgeOn, so an
 * event reads alike in both.
 */
#include "eventmarks.h"

namespace {

// A tooltip names this many of a day's events, then says how many there are.
constexpr qsizetype kNamesInTip = 5;

// The names of the events of occurrences on day.
QString NamesOn(const QList<Event> &events, const QList<Occurrence> &occurrences, QDate day)
{
    QStringList names;
    qsizetype count = 0;
    for (const Occurrence &occurrence : occurrences) {
        // An index outside events is passed over and not counted either.
        if (occurrence.date != day || occurrence.event < 0 || occurrence.event >= events.size())
            continue;
        // Counting goes on past the names: of 12 events five are named, and the text ends in 等12项,
        // the day's total.
        if (++count > kNamesInTip)
            continue;
        const Event &event = events[occurrence.event];
        const std::optional<int> age = AgeOn(event, day);
        names << (age ? QStringLiteral("%1（%2）").arg(EventTitle(event), AgeText(event, *age))
                      : EventTitle(event));
    }
    QString text = names.join(u'、');
    if (count > kNamesInTip)
        text += QStringLiteral("等%1项").arg(count);
    return text;
}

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
    // An empty part would leave two separators in a row.
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" · "));
}

QString EventNamesOn(const QList<Event> &events, QDate day)
{
    return NamesOn(events, ExpandEvents(events, day, day), day);
}

QStringList EventTipLines(const QList<Event> &events, const QList<Occurrence> &occurrences, QDate today)
{
    QStringList lines;
    if (!today.isValid())
        return lines;
    if (const QString names = NamesOn(events, occurrences, today); !names.isEmpty())
        lines << QStringLiteral("今天：") + names;
    if (const QString names = NamesOn(events, occurrences, today.addDays(1)); !names.isEmpty())
        lines << QStringLiteral("明天：") + names;
    return lines;
}
