/*
 * Draws the widget's window, its month view or a dialog into a PNG, or prints the window's
 * elements as JSON, all without a display; it also tells whether a display would answer.
 * RunOffscreen() checks its arguments before it creates the application and returns 2 when they do
 * not fit. It then fills one window in layers: the user's dates, a weather cycle, the presets, the
 * chosen day. HasDisplay() only looks at the environment, while DisplayAnswers() really connects,
 * so it belongs before Qt's own attempt.
 */
#include "offscreen.h"

#include "output.h"
#include "weather/builtingateway.h"
#include "weather/cycleinputs.h"

#include "core/appdir.h"
#include "core/messagebox.h"
#include "core/printable.h"
#include "core/safewrite.h"
#include "events/eventfile.h"
#include "net/http.h"
#include "net/weathercycle.h"
#include "ui/calendarwindow.h"
#include "ui/drawing.h"
#include "ui/eventdialog.h"
#include "ui/monthview.h"
#include "ui/settingsdialog.h"

#include "places/citydirectory.h"
#include "places/placesearch.h"

#include <QApplication>
#include <QBuffer>
#include <QDate>
#include <QLineEdit>

#include <dlfcn.h>

namespace {

// Every element of the window, in child order.
QString ControlsAsJson(const CalendarWindow &window)
{
    QStringList controls;
    for (QObject *child : window.children()) {
        const auto *c = qobject_cast<SkinElement *>(child);
        if (!c)
            continue;
        // An empty range counts as no highlight: 2 to 5 gives [2,5], while 3 to 3 gives null.
        const QString highlight =
            c->highlightOn() && c->highlightStart() != c->highlightEnd()
                ? QStringLiteral("[%1,%2]").arg(c->highlightStart()).arg(c->highlightEnd())
                : QStringLiteral("null");
        // One arg() call with all the strings fills the places in a single pass. Chained calls
        // would take a "%1" inside an element's text for a place of their own.
        controls << QStringLiteral("{\"name\":%1,\"visible\":%2,\"text\":%3,\"highlight\":%4,\"icon\":%5,"
                                   "\"accent\":%6,\"badge\":%7}")
                        .arg(JsonString(c->objectName()),
                             c->isHidden() ? QStringLiteral("false") : QStringLiteral("true"),
                             JsonString(c->text()), highlight, JsonString(c->overlayPath()),
                             JsonString(c->accent()), JsonString(c->badge()));
    }
    return u'[' + controls.join(QStringLiteral(",\n ")) + QStringLiteral("]\n");
}

} // namespace

bool HasDisplay()
{
    // A variable set to an empty string counts as unset. A chosen platform is enough by itself,
    // even one that needs no X or Wayland display.
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

namespace {

// A function of a library Qt's platform plugins load anyway; null when it is not there.
template <typename Function> Function *LibraryFunction(const char *library, const char *name)
{
    // Not closed: the platform plugin loads the library again right after.
    void *handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    // The cast is unchecked: the Function type given by the caller must match the C signature of
    // the named function.
    return handle ? reinterpret_cast<Function *>(dlsym(handle, name)) : nullptr;
}

// Whether an X server answers at display (the DISPLAY form); true when libxcb cannot be loaded,
// which leaves the question to Qt.
bool XAnswers(const QByteArray &display)
{
    using Connect = void *(const char *, int *);
    using HasError = int(void *);
    using Disconnect = void(void *);
    // The connection is passed around as a plain void pointer, so neither the xcb headers nor
    // linking with the library is needed.
    auto *connect = LibraryFunction<Connect>("libxcb.so.1", "xcb_connect");
    auto *hasError = LibraryFunction<HasError>("libxcb.so.1", "xcb_connection_has_error");
    auto *disconnect = LibraryFunction<Disconnect>("libxcb.so.1", "xcb_disconnect");
    if (!connect || !hasError || !disconnect)
        return true;
    void *connection = connect(display.constData(), nullptr);
    // xcb_connect reports failure through the connection's error state and not through a null
    // pointer, so this call is the real test; 0 means no error.
    const bool answers = hasError(connection) == 0;
    disconnect(connection); // xcb hands out a connection in an error state too, to be freed
    return answers;
}

// Whether a Wayland compositor answers at name (empty: the default, wayland-0); true when
// libwayland-client cannot be loaded.
bool WaylandAnswers(const QByteArray &name)
{
    using Connect = void *(const char *);
    using Disconnect = void(void *);
    auto *connect = LibraryFunction<Connect>("libwayland-client.so.0", "wl_display_connect");
    auto *disconnect = LibraryFunction<Disconnect>("libwayland-client.so.0", "wl_display_disconnect");
    if (!connect || !disconnect)
        return true;
    // An empty name is passed as null, which makes libwayland choose its default; an empty string
    // would be taken for a socket name.
    void *display = connect(name.isEmpty() ? nullptr : name.constData());
    if (!display)
        return false;
    disconnect(display);
    return true;
}

} // namespace

bool DisplayAnswers(QString *error)
{
    const QByteArray x = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    QList<QByteArray> platforms; // in the order Qt tries them
    if (const QByteArray chosen = qgetenv("QT_QPA_PLATFORM"); !chosen.isEmpty()) {
        // The variable may list several platforms with options after a colon: "wayland;xcb:opt" is
        // tried as wayland, then xcb.
        for (const QByteArray &platform : chosen.split(';'))
            platforms << platform.split(':').front(); // without the plugin's options
    } else {
        // A session marked as Wayland is tried even when WAYLAND_DISPLAY is unset; the name is
        // then empty and the default display is asked.
        if (!wayland.isEmpty() || qgetenv("XDG_SESSION_TYPE") == "wayland")
            platforms << "wayland";
        platforms << "xcb";
    }
    QStringList tried;
    bool xUnset = false;
    for (const QByteArray &platform : std::as_const(platforms)) {
        if (platform == "xcb") {
            if (x.isEmpty()) {
                // Nothing can be tried without a name, so this is only remembered for the message,
                // and the next platform gets its turn.
                xUnset = true;
                continue;
            }
            if (XAnswers(x))
                return true;
            tried << QStringLiteral("the display %1").arg(Printable(QString::fromLocal8Bit(x)));
        } else if (platform.startsWith("wayland")) {
            // The prefix test lets variants such as wayland-egl through to the same check. One
            // answer is enough, so the remaining platforms are not asked.
            if (WaylandAnswers(wayland))
                return true;
            tried << QStringLiteral("the Wayland display %1")
                         .arg(wayland.isEmpty() ? QStringLiteral("wayland-0")
                                                : Printable(QString::fromLocal8Bit(wayland)));
        } else {
            return true; // offscreen, vnc, eglfs and the like: nothing to connect to first
        }
    }
    // With a dead wayland-1 and no DISPLAY the text names wayland-1 and adds that DISPLAY is
    // unset. tried can be empty here only when X was skipped for want of DISPLAY, because every
    // other platform either returned true or left an entry.
    if (error) {
        *error =
            tried.isEmpty()
                ? QStringLiteral("cannot connect to an X display: DISPLAY is unset")
                : QStringLiteral("cannot connect to %1%2")
                      .arg(tried.join(QStringLiteral(", nor to ")),
                           xUnset ? QStringLiteral(" (and DISPLAY, for an X display, is unset)") : QString());
    }
    return false;
}

int RunOffscreen(const QStringList &args, const Settings &settings, std::FILE *out, std::FILE *err)
{
    QString file;
    bool once = false;
    bool print = false;
    WeatherRecord preset;
    bool presetGiven = false;
    QDate day; // the day drawn instead of today
    bool month = false;
    bool settingsDialog = false;
    bool eventDialog = false;
    QDate monthShown; // the month view's month; invalid: today's
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        // As the last argument, with no file after it, --snapshot matches no branch and ends in
        // the usage message below.
        if (arg == u"--snapshot" && i + 1 < args.size()) {
            file = args[++i];
        } else if (arg == u"--month") {
            month = true;
            // The month is optional: the next argument is taken as its value unless it starts with
            // two dashes.
            if (i + 1 < args.size() && !args[i + 1].startsWith(u"--")) {
                const QString &value = args[++i];
                monthShown = QDate::fromString(value + QStringLiteral("-01"), Qt::ISODate);
                // Months are counted as one number so that a range check is two comparisons:
                // 2024-03 becomes 2024 * 12 + 3 = 24291. An invalid date becomes 0, which is below
                // the first month and is refused with the rest.
                const int number = monthShown.isValid() ? monthShown.year() * 12 + monthShown.month() : 0;
                // The length check holds the value to the YYYY-MM form, whatever the date parser
                // makes of longer text.
                if (value.size() != 7 || number < kFirstGridYear * 12 + kFirstGridMonth ||
                    number > kLastGridYear * 12 + kLastGridMonth) {
                    Write(err,
                          QStringLiteral("zavu: --month takes a month from 1900-02 to 2100-12 as YYYY-MM, "
                                         "not '%1'\n")
                              .arg(value));
                    return 2;
                }
            }
        } else if (arg == u"--settings") {
            settingsDialog = true;
        } else if (arg == u"--event") {
            eventDialog = true;
        } else if (arg == u"--once") {
            once = true;
        } else if (arg == u"--print") {
            print = true;
        } else if (arg == u"--preset") {
            // Takes pairs up to the next argument that starts with two dashes. The index stays on
            // the last argument used, as the outer loop steps past it.
            for (; i + 1 < args.size() && !args[i + 1].startsWith(u"--"); ++i) {
                const QString &pair = args[i + 1];
                // Only the first equals sign divides the pair, so a value may hold others:
                // "wind=a=b" sets wind to "a=b".
                const qsizetype equals = pair.indexOf(u'=');
                // The date is no field of the weather record, so it is handled before the lookup.
                // A bare "date" without an equals sign lands here too and is refused, since it
                // does not parse as a day.
                if (QStringView(pair).left(equals) == u"date") {
                    day = QDate::fromString(pair.mid(equals + 1), Qt::ISODate);
                    if (!day.isValid() || day < kFirstAlmanacDay || day > kLastAlmanacDay) {
                        Write(err,
                              QStringLiteral("zavu: --preset date=YYYY-MM-DD takes a day from 1900-01-31 "
                                             "to 2101-01-28, not '%1'\n")
                                  .arg(pair.mid(equals + 1)));
                        return 2;
                    }
                    // presetGiven stays as it was: a date alone must not replace the weather with
                    // an empty record.
                    continue;
                }
                // fieldNamed() hands back a pointer into preset, through which the value is
                // stored. A pair with no name or no equals sign skips the lookup and is refused;
                // an empty value is accepted.
                QString *field = equals > 0 ? preset.fieldNamed(QStringView(pair).left(equals)) : nullptr;
                if (!field) {
                    Write(
                        err,
                        QStringLiteral(
                            "zavu: --preset takes FIELD=VALUE with a field of the weather record "
                            "(weather, temperature, wind, iconCode, airQuality, ...) or date=YYYY-MM-DD, not "
                            "'%1'\n")
                            .arg(pair));
                    return 2;
                }
                *field = pair.mid(equals + 1);
                presetGiven = true;
            }
        } else {
            Write(err, QStringLiteral("zavu: --snapshot FILE.png [--month [YYYY-MM] | --settings | --event] "
                                      "[--once] [--preset FIELD=VALUE "
                                      "...] or --once --print: unexpected '%1'\n")
                           .arg(arg));
            return 2;
        }
    }
    // Checked after the loop, so the options may come in any order.
    if ((month || settingsDialog || eventDialog) && file.isEmpty()) {
        Write(err, QStringLiteral("zavu: --month, --settings and --event draw into --snapshot FILE.png\n"));
        return 2;
    }
    // Without a file there must be both --once and --print; either of them alone would leave no
    // result to give.
    if (file.isEmpty() && !(once && print)) {
        Write(err, QStringLiteral("zavu: --snapshot needs a FILE.png; --once needs --print or --snapshot\n"));
        return 2;
    }

    // Nothing is shown: the off-screen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
    // locals declared before it and outlast it. The platform variable above has to be set by then,
    // as the constructor reads it.
    int argc = 1;
    char name[] = "zavu";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    RegisterFontSubstitutes();

    const QString appDir = ExecutableDir();
    CalendarWindow window(appDir);
    window.setOptions({settings.calendarPageUrl,
                       {},
                       settings.southernCustoms,
                       settings.weekStartsOn,
                       settings.weekNumbers});
    window.setUp();
    // The user's dates, as the widget shows them; a file that cannot be read shows none.
    EventFile events;
    if (events.read(UserEventFile()))
        window.setEvents(events.events());
    if (once) {
        InitHttp();
        // The gateway starts on a copy, and the cycle's inputs are taken from that same copy
        // afterwards. The settings dialog below still gets the settings as they were passed in.
        Settings services = settings;
        // Held in a variable so that the gateway lives until the cycle in this block has ended.
        const auto gateway = StartBuiltInGateway(services, appDir);
        const auto report = [&](ReportCode code, const WeatherRecord &record) {
            if (code == ReportCode::Weather)
                window.applyWeather(record);
            else
                window.applyAirQuality(record);
        };
        RunWeatherCycle(CycleInputsFor(services, appDir), report, ShowMessageBox);
    }
    // Applied after the cycle, so presets have the last word over what the services reported. The
    // one record goes in both as weather and as air quality, because its fields belong to either
    // report.
    if (presetGiven) {
        window.applyWeather(preset);
        window.applyAirQuality(preset);
    }
    if (day.isValid())
        window.showDate(day);
    // The elements are printed before a dialog or the month view is drawn, so the JSON describes
    // the window itself.
    if (print)
        Write(out, ControlsAsJson(window));
    if (!file.isEmpty()) {
        // Written beside it and renamed into place: a full disk leaves the old picture, not half a one.
        QByteArray png;
        QBuffer encoder(&png);
        encoder.open(QIODevice::WriteOnly);
        // The window's picture stands unless one of the branches below replaces it. When several
        // options are given, --settings wins over --event, and --event over --month.
        QImage picture = window.picture();
        if (settingsDialog) {
            // As it opens, with a search for "sz" typed.
            SettingsDialog dialog(settings, {}, LoadPlaceEntries(CityDirectoryFile(appDir)), {});
            if (auto *search = dialog.findChild<QLineEdit *>(QStringLiteral("search")))
                search->setText(QStringLiteral("sz"));
            // The dialog is never shown, so it has to be given its fitting size by hand before it
            // is grabbed.
            dialog.adjustSize();
            picture = dialog.grab().toImage();
        } else if (eventDialog) {
            // The first of the user's dates on the day shown, or a new one on it.
            const QDate shown = window.shownDate();
            // Stands for the case where no known date falls on the day shown; the first match in
            // the loop replaces it.
            Event event = NewEventOn(shown, true);
            bool isNew = true;
            for (const Event &known : events.events()) {
                // Expanding over a range of one day asks whether the event occurs on it, repeats
                // included. Once isNew is false, later matches are passed over.
                if (isNew && !ExpandEvent(known, shown, shown).isEmpty()) {
                    event = known;
                    isNew = false;
                }
            }
            EventDialog dialog(event, isNew);
            dialog.adjustSize();
            picture = dialog.grab().toImage();
        } else if (month) {
            MonthView &view = window.monthView();
            // Today stays selected in its own month; another month opens on its first day.
            if (monthShown.isValid() &&
                (monthShown.year() != view.today().year() || monthShown.month() != view.today().month()))
                view.select(monthShown);
            picture = view.picture();
        }
        picture.save(&encoder, "PNG");
        // Refuses a FIFO or a device rather than waiting on a reader or replacing it.
        const QString problem = WriteUserFile(file, png);
        // The usage errors return 2; a picture that could not be written returns 1, with the
        // reason on the error stream.
        if (!problem.isEmpty()) {
            Write(err, QStringLiteral("zavu: the snapshot is not written: %1\n").arg(problem));
            return 1;
        }
        // With --print the output stream carries the JSON, so this line goes to the error stream
        // and does not mix with it.
        Write(print ? err : out, QStringLiteral("zavu: snapshot written to %1\n").arg(file));
    }
    return 0;
}
