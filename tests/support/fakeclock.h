#pragma once

#include <QProcessEnvironment>

// The environment of a zavu whose clock libfaketime sets (faketime -f @TIME zavu ...), in Beijing time.
inline QProcessEnvironment FakeClockEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TZ"), QStringLiteral("Asia/Shanghai"));
    environment.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    // The sanitizers' runtimes want to be loaded first; libfaketime is preloaded before them.
    for (const char *name : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
        const QString options = environment.value(QString::fromLatin1(name));
        environment.insert(QString::fromLatin1(name), options + (options.isEmpty() ? "" : ":") +
                                                          QStringLiteral("verify_asan_link_order=0"));
    }
    return environment;
}
