#pragma once

#include <QStringList>

#include <cstdio>

// The command forms of the zavu binary besides the widget itself. None of them needs a display.

// True when args (without the program name) name a command form rather than the widget.
bool IsCommandLine(const QStringList &args);

// Runs the command form in args and returns the process exit code.
int RunCommandLine(const QStringList &args, std::FILE *in = stdin, std::FILE *out = stdout,
                   std::FILE *err = stderr);

// What the widget shows of today until the window exists: Gregorian and lunar date, one line.
int PrintToday(std::FILE *out = stdout);
