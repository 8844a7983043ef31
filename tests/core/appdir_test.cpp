/*
 * Checks how the cache and data directories follow from the environment: an absolute XDG variable
 * wins, and otherwise the path is built under the home directory. The number of icon directories
 * depends on whether a cache directory was found.
 */
#include "core/appdir.h"
#include "support/environment.h"

#include <QDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

// Without a usable HOME the user database's home is used; nothing ever lands at the file system root.
TEST(AppDir, NoBaseDirectoryAtTheFileSystemRoot)
{
    // The expected fallback depends on the account running the tests, so it is looked up here.
    // cleanPath drops a trailing slash, which would otherwise double in the joined path.
    const passwd *entry = getpwuid(getuid());
    const QString own = entry ? QDir::cleanPath(QString::fromLocal8Bit(entry->pw_dir)) : QString();
    // An account with no entry, or with / as its home, leaves no fallback, and the cache path is
    // then expected to be empty.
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
        // Appending /.cache to an empty home would give /.cache, and to / would give //.cache.
        EXPECT_FALSE(cache.startsWith(QStringLiteral("/.")) || cache.startsWith(QStringLiteral("//")));
        const QStringList icons = WeatherIconDirs(QStringLiteral("/opt/zavu"));
        // One icon directory does not need the cache, so the list is never empty.
        EXPECT_EQ(icons.size(), cache.isEmpty() ? 1 : 2);
    }
}

TEST(AppDir, DataHome)
{
    Environment environment;
    environment.set("HOME", "/home/someone");
    // Cleared first, since the variable may be set where the tests run.
    environment.set("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(XdgDataHome(), u"/home/someone/.local/share");
    environment.set("XDG_DATA_HOME", "/srv/data");
    EXPECT_EQ(XdgDataHome(), u"/srv/data");
    // A relative value counts as unset, so the path comes from HOME again and not from the earlier
    // absolute value.
    environment.set("XDG_DATA_HOME", "relative");
    EXPECT_EQ(XdgDataHome(), u"/home/someone/.local/share");
}

} // namespace
