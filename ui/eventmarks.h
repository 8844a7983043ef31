#pragma once

#include "events/event.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// How the user's dates are worded where the month view, the window's tooltip and the tray show them.

// The name an event is shown by: its own, or （未命名） when it has none.
QString EventTitle(const Event &event);

// One line of the month view's footer for an event on day: "妈妈生日 · 农历八月十五 · 六十岁", the age
// only where the event counts one on that day.
QString EventLine(const Event &event, QDate day);

// The events on day, named for a tooltip: "妈妈生日（六十岁）、结婚纪念日"; after a few of them, how many
// more ("等12项"). Empty when day has none.
QString EventNamesOn(const QList<Event> &events, QDate day);

// The tooltip's lines of the events of today and tomorrow: "今天：妈妈生日（六十岁）", "明天：…"; a day
// without events has no line. occurrences: the events' days over today and tomorrow at least
// (ExpandEvents).
QStringList EventTipLines(const QList<Event> &events, const QList<Occurrence> &occurrences, QDate today);
