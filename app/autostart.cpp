#include "autostart.h"

#include "core/appdir.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

QString AutostartFile()
{
    const QString config = XdgConfigHome();
    return config.isEmpty() ? QString() : config + QStringLiteral("/autostart/io.github.zavu.Zavu.desktop");
}

namespace {

const QString kNoHome = QStringLiteral("no home directory and no XDG_CONFIG_HOME: nowhere to keep the entry");

} // namespace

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
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
        *error = QStringLiteral("cannot create %1").arg(QFileInfo(file).absolutePath());
        return false;
    }
    QSaveFile entry(file);
    if (!entry.open(QIODevice::WriteOnly | QIODevice::Text)) {
        *error = entry.errorString();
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
    entry.write(text.toUtf8());
    if (!entry.commit()) {
        *error = entry.errorString();
        return false;
    }
    return true;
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
    if (*existed && !entry.remove()) {
        *error = entry.errorString();
        return false;
    }
    return true;
}
