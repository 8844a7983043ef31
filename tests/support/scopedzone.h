#pragma once

#include <QByteArray>

#include <ctime>

// TZ for one test (nullptr: unset), read by the C library at once, and put back after.
class ScopedZone
{
public:
    explicit ScopedZone(const char *tz) : m_wasSet(qEnvironmentVariableIsSet("TZ")), m_was(qgetenv("TZ"))
    {
        if (tz)
            qputenv("TZ", tz);
        else
            qunsetenv("TZ");
        tzset();
    }
    ~ScopedZone()
    {
        if (m_wasSet)
            qputenv("TZ", m_was);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedZone(const ScopedZone &) = delete;
    ScopedZone &operator=(const ScopedZone &) = delete;

private:
    bool m_wasSet;
    QByteArray m_was;
};
