/*
 * Saves a variable's earlier value before set() changes it, and the destructor writes the saved
 * values back.
 */
#pragma once

#include <QByteArray>
#include <QMap>

#include <optional>

// Sets variables for one test and puts them back.
class Environment
{
public:
    void set(const char *name, const char *value)
    {
        // The first set() of a name saves; later ones must not overwrite it.
        if (!m_saved.contains(name))
            m_saved.insert(name,
                           qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~Environment()
    {
        for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
            if (it.value())
                qputenv(it.key().constData(), *it.value());
            else
                qunsetenv(it.key().constData());
        }
    }

private:
    // An empty optional means unset, which differs from an empty value.
    QMap<QByteArray, std::optional<QByteArray>> m_saved;
};
