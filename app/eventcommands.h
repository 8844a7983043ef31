#pragma once

#include <QStringList>

#include <cstdio>

// zavu events: the coming occurrences of the user's dates. args: what follows the command.
int EventsCommand(QStringList args, std::FILE *out, std::FILE *err);

// zavu ics: the dates (and the almanac) as a calendar other programs import, or --import FILE to
// merge a calendar into the user's dates.
int IcsCommand(QStringList args, std::FILE *out, std::FILE *err);
