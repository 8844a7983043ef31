#include "core/appdir.h"

#include <QDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

// Sets variables for one test and puts them back.
class Environment
{
public:
    void set(const char *name, const char *value)
    {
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
    QMap<QByteArray, std::optional<QByteArray>> m_saved;
};

// Without a usable HOME the user database's home is used; nothing ever lands at the file system root.
TEST(AppDir, NoBaseDirectoryAtTheFileSystemRoot)
{
    const passwd *entry = getpwuid(getuid());
    const QString own = entry ? QDir::cleanPath(QString::fromLocal8Bit(entry->pw_dir)) : QString();
    const QString fallback = own.isEmpty() || own == u"/" ? QString() : own;
    const struct
    {
        const char *home; // nullptr: unset
        const char *cache;
        QString expected;
    } cases[] = {
        {"/home/someone", nullptr, QStringLiteral("/home/someone/.cache")},
        {"/home/someone", "/var/cache/x", QStringLiteral("/var/cache/x")},
        {"/home/someone", "relative/cache", QStringLiteral("/home/someone/.cache")},
        {nullptr, nullptr, fallback.isEmpty() ? QString() : fallback + QStringLiteral("/.cache")},
        {"", nullptr, fallback.isEmpty() ? QString() : fallback + QStringLiteral("/.cache")},
        {"/", nullptr, fallback.isEmpty() ? QString() : fallback + QStringLiteral("/.cache")},
        {"relative", nullptr, fallback.isEmpty() ? QString() : fallback + QStringLiteral("/.cache")},
        {nullptr, "/var/cache/x", QStringLiteral("/var/cache/x")},
    };
    for (const auto &c : cases) {
        Environment environment;
        environment.set("HOME", c.home);
        environment.set("XDG_CACHE_HOME", c.cache);
        const QString cache = XdgCacheHome();
        EXPECT_EQ(cache, c.expected) << (c.home ? c.home : "(unset)");
        EXPECT_FALSE(cache.startsWith(QStringLiteral("/.")) || cache.startsWith(QStringLiteral("//")));
        const QStringList icons = WeatherIconDirs(QStringLiteral("/opt/zavu"));
        EXPECT_EQ(icons.size(), cache.isEmpty() ? 1 : 2);
    }
}

} // namespace
