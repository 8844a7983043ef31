#pragma once

#include "event.h"

#include <QByteArray>
#include <QList>

class Almanac;

// A calendar other programs import or subscribe to (GNOME Calendar, Thunderbird, KOrganizer, phone
// calendars), which know no RSCALE: each occurrence of the events from January of firstYear to the end
// of lastYear as a plain all-day event, with its reminders; with an almanac also its 休/班 days, the
// 24 terms at their instants and the festivals. The UIDs are made of the event's UID and the date (or
// the term, the festival), so they are the same on every export and a new import updates the old.
QByteArray ExportCalendar(const QList<Event> &events, int firstYear, int lastYear,
                          const Almanac *almanac = nullptr);
