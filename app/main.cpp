#include "cli.h"
#include "core/appdir.h"
#include "core/starttrace.h"
#include "net/http.h"
#include "offscreen.h"
#include "widgetapp.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int argc, char **argv)
{
    StartStep("main");
#ifdef __GLIBC__
    // glibc would give the threads (Qt's, the gateway's answers) memory arenas of their own, and what
    // one thread frees would not serve the next. One arena is plenty for a program this quiet.
    mallopt(M_ARENA_MAX, 1);
#endif
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromUtf8(argv[i]);
    // --verbose, anywhere: describe every exchange with the services on standard error.
    if (args.removeAll(QStringLiteral("--verbose")) > 0)
        SetHttpVerbose(true);
    if (IsCommandLine(args))
        return RunCommandLine(args);

    // The widget. Its settings options go to each weather cycle as well: one without its value would
    // take the next argument there, so it is refused here, once.
    if (const QString option = OptionWithoutValue(args); !option.isEmpty()) {
        std::fprintf(stderr, "zavu: %s needs a value\nTry 'zavu --help'.\n", option.toUtf8().constData());
        return 2;
    }
    QString settingsFile;
    const Settings settings = UseSettings(args, stderr, &settingsFile);
    if (!args.isEmpty()) {
        std::fprintf(stderr, "zavu: unexpected '%s'\nTry 'zavu --help'.\n",
                     args.front().toUtf8().constData());
        return 2;
    }
    if (!HasDisplay()) {
        // Nowhere to show the window: show what it would show, as a picture.
        const QString cache = XdgCacheHome();
        if (cache.isEmpty()) {
            std::fputs("zavu: no display, and nowhere to put a snapshot: HOME and XDG_CACHE_HOME are unset "
                       "(or the file system root)\n",
                       stderr);
            return 1;
        }
        const QString file = cache + QStringLiteral("/zavu/snapshot.png");
        QDir().mkpath(cache + QStringLiteral("/zavu"));
        std::fprintf(
            stderr,
            "zavu: no display (DISPLAY and WAYLAND_DISPLAY are unset); drawing the widget to a file\n");
        return RunOffscreen({QStringLiteral("--snapshot"), file, QStringLiteral("--once")}, settings);
    }
    // Qt aborts when the display it was given does not answer, and would leave the lock behind.
    if (QString problem; !DisplayAnswers(&problem)) {
        std::fprintf(stderr, "zavu: %s\n", problem.toUtf8().constData());
        return 1;
    }
    StartStep("settings read");
    return WidgetApp().run(argc, argv, settings, settingsFile);
}
