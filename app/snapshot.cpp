/*
 * Renders the calendar window off screen and saves the picture as a PNG. The arguments are checked
 * in full before any Qt application exists, so a bad command line ends early with 2; a picture
 * that cannot be written gives 1. Preset fields are gathered in one weather record, which then
 * goes to the window as both a weather and an air-quality report.
 */
#include "snapshot.h"

#include "core/appdir.h"
#include "ui/QeloButtonDlg.h"
#include "ui/drawing.h"

#include <QApplication>
#include <QDate>

#include <cstring>

namespace {

void Print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

// Sets the record field named name; false when there is no such field.
bool SetField(WeatherRecord &record, const QString &name, const QString &value)
{
    for (std::size_t i = 0; i < WeatherRecord::kFieldCount; ++i) {
        if (name == QLatin1StringView(WeatherRecord::kFieldNames[i])) {
            record.field(i) = value;
            return true;
        }
    }
    return false;
}

} // namespace

int RunSnapshot(const QStringList &args, std::FILE *out, std::FILE *err)
{
    QString file;
    WeatherRecord preset;
    bool presetGiven = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == u"--snapshot" && i + 1 < args.size()) {
            file = args[++i];
        } else if (arg == u"--preset") {
            // Looks one argument ahead, so i stops on the last pair and the outer loop moves on to
            // the next option.
            for (; i + 1 < args.size() && !args[i + 1].startsWith(u"--"); ++i) {
                const QString &pair = args[i + 1];
                // Splits at the first '=', so "wind=a=b" sets wind to "a=b" and "wind=" sets it to
                // empty; a missing '=' or an empty name is refused.
                const qsizetype equals = pair.indexOf(u'=');
                if (equals <= 0 || !SetField(preset, pair.left(equals), pair.mid(equals + 1))) {
                    Print(err, QStringLiteral(
                                   "zavu: --preset takes FIELD=VALUE with a field of the weather record "
                                   "(weather, temperature, wind, iconCode, airQuality, ...), not '%1'\n")
                                   .arg(pair));
                    return 2;
                }
                presetGiven = true;
            }
        } else {
            Print(err,
                  QStringLiteral("zavu: --snapshot FILE.png [--preset FIELD=VALUE ...]: unexpected '%1'\n")
                      .arg(arg));
            return 2;
        }
    }
    if (file.isEmpty()) {
        Print(err, QStringLiteral("zavu: --snapshot needs a FILE.png\n"));
        return 2;
    }

    // Nothing is shown: the off-screen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv, so they are locals that outlive it.
    int argc = 1;
    char name[] = "zavu";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    RegisterFontSubstitutes();

    CQELOButtonDlg window(ExecutableDir());
    window.InitializeFace(QDate::currentDate());
    window.ComposeLayeredWindow();
    // Without a preset no report is applied at all, which is not the same as applying an empty
    // record.
    if (presetGiven) {
        window.ApplyWeatherReport(preset);
        window.ApplyAirQualityReport(preset);
    }
    if (!window.picture().save(file, "PNG")) {
        Print(err, QStringLiteral("zavu: cannot write %1\n").arg(file));
        return 1;
    }
    Print(out, QStringLiteral("zavu: snapshot written to %1\n").arg(file));
    return 0;
}
