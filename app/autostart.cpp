/*
 * Turns autostart on by writing a desktop entry under the XDG config directory, and off by
 * removing it. Both directions take the path from AutostartFile, whose empty result means there is
 * no place for the entry and becomes the kNoHome error.
 */
#include "autostart.h"

#include "core/appdir.h"
#include "core/safewrite.h"

#include <QFile>

QString AutostartFile()
{
    const QString config = XdgConfigHome();
    return config.isEmpty() ? QString() : config + QStringLiteral("/autostart/io.github.zavu.Zavu.desktop");
}

namespace {

const QString kNoHome = QStringLiteral("no home directory and no XDG_CONFIG_HOME: nowhere to keep the entry");

} // namespace

// Escapes twice, in this order: the loop puts a backslash before each quote, backtick, dollar sign
// and backslash, then the replace doubles all backslashes. So a$b becomes "a\$b" and ends as
// "a\\$b", and one backslash in the path ends as four.
QString DesktopExecQuote(const QString &path)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';
    // The Exec value is itself a string value: its backslashes are escaped once more.
    return quoted.replace(u'\\', QStringLiteral("\\\\"));
}

bool EnableAutostart(const QString &executable, QString *error)
{
    const QString file = AutostartFile();
    if (file.isEmpty()) {
        *error = kNoHome;
        return false;
    }
    const QString text =
        QStringLiteral("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=zavu\n"
                       "Comment=Today's date, the Chinese lunar date and the weather on the desktop\n"
                       "Exec=%1\n"
                       "Icon=io.github.zavu.Zavu\n"
                       "Terminal=false\n"
                       "X-GNOME-Autostart-enabled=true\n")
            .arg(DesktopExecQuote(executable));
    // The entry is the user's file like the settings: a FIFO or a device there is refused, not waited on.
    *error = WriteUserFile(file, text.toUtf8(), {.createDirectory = true});
    // WriteUserFile reports success as an empty text, so error is overwritten on success too.
    return error->isEmpty();
}

bool DisableAutostart(bool *existed, QString *error)
{
    const QString file = AutostartFile();
    *existed = false;
    if (file.isEmpty()) {
        *error = kNoHome;
        return false;
    }
    QFile entry(file);
    *existed = entry.exists();
    // A missing entry counts as success, so turning autostart off twice is no error.
    if (*existed && !entry.remove()) {
        *error = entry.errorString();
        return false;
    }
    return true;
}
