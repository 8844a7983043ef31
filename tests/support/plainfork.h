#pragma once

#include <QProcess>

// QProcess starts a child with a clone() that ThreadSanitizer cannot follow; with a child-process
// modifier set it uses a plain fork(), which every sanitizer handles.
inline void UsePlainFork(QProcess &process)
{
    process.setChildProcessModifier([] {});
}
