#pragma once

#include "settings/settings.h"

#include <QStringList>

#include <cstdio>

// The command forms of the zavu binary besides the widget itself. None of them needs a display.

// Reads the settings (the file, then the options, which it takes out of args), reports their problems
// on err (unless it is null) and makes their HTTP options the process's defaults. file, when given, receives
// the settings file's path.
Settings UseSettings(QStringList &args, std::FILE *err, QString *file = nullptr);

// The first settings option of args that stands last, without its value; empty when there is none.
QString OptionWithoutValue(const QStringList &args);

// True when args (without the program name) name a command form rather than the widget.
bool IsCommandLine(const QStringList &args);

// Runs the command form in args and returns the process exit code: 1 when its output could not be
// written to out.
int RunCommandLine(const QStringList &args, std::FILE *in = stdin, std::FILE *out = stdout,
                   std::FILE *err = stderr);
