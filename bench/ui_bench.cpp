// A full composition of the window, every line shown, beside the least it can cost: one copy of a
// 253 x 185 premultiplied picture.
#include "ui/calendarwindow.h"
#include "ui/drawing.h"
#include "ui/monthview.h"

#include "calendar/almanac.h"
#include "events/event.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QMouseEvent>

#include <unistd.h>

#include <benchmark/benchmark.h>

namespace {

void BM_ComposeLayeredWindow(benchmark::State &state)
{
    CalendarWindow window(QStringLiteral(ZAVU_SOURCE_DIR));
    window.setUpFace(QDate(2026, 12, 15));
    WeatherRecord report;
    report.weather = QStringLiteral("多云转晴");
    report.temperature = QStringLiteral("8℃~2℃");
    report.wind = QStringLiteral("北风3-4级");
    report.iconCode = QStringLiteral("1");
    report.airQuality = QStringLiteral("良");
    window.showRecord(report);
    window.applyAirQuality(report);
    for (auto _ : state) {
        window.recompose();
        benchmark::DoNotOptimize(window.picture().constBits());
    }
}
BENCHMARK(BM_ComposeLayeredWindow)->Unit(benchmark::kMicrosecond);

void BM_CopyPicture(benchmark::State &state)
{
    const QImage source = NewPicture(CalendarWindow::kWidth, CalendarWindow::kHeight);
    for (auto _ : state) {
        QImage copy = source.copy();
        benchmark::DoNotOptimize(copy.bits());
    }
}
BENCHMARK(BM_CopyPicture)->Unit(benchmark::kMicrosecond);

// A click on the day figure of a shown window until the month view has painted: made, composed,
// shown and painted. The first run is the first open of the process (fonts and glyphs not loaded yet);
// the later ones open a view in a new window each time.
void BM_MonthViewOpen(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        CalendarWindow window(QStringLiteral(ZAVU_SOURCE_DIR));
        window.setUp();
        window.show();
        QCoreApplication::processEvents();
        const QPoint day = window.element(Element::Day)->geometry().center();
        QMouseEvent press(QEvent::MouseButtonPress, day, window.mapToGlobal(day), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, day, window.mapToGlobal(day), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        state.ResumeTiming();
        QApplication::sendEvent(&window, &press);
        QApplication::sendEvent(&window, &release);
        window.monthView().repaint(); // paints now, as the first expose would
        benchmark::DoNotOptimize(window.monthView().picture().constBits()); // composed, painted or not
        state.PauseTiming();
        if (!window.isMonthViewOpen())
            state.SkipWithError("the click did not open the month view");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MonthViewOpen)->Name("BM_MonthViewOpen/first")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthViewOpen)->Unit(benchmark::kMillisecond);

// The user's dates as a long-kept file holds them: lunar birthdays, Gregorian anniversaries and
// monthly days, a third each.
QList<Event> ManyDates(int count)
{
    QList<Event> events;
    for (int i = 0; i < count; ++i) {
        Event event;
        event.uid = QString::number(i);
        event.name = QStringLiteral("日子%1").arg(i);
        event.start = QDate(1950 + i % 70, 1 + i % 12, 1 + i % 28);
        event.month = 1 + i % 12;
        event.day = 1 + i % 28;
        switch (i % 3) {
        case 0:
            event.kind = EventKind::Birthday;
            event.lunar = true;
            event.birthYear = event.start.year();
            break;
        case 1:
            event.kind = EventKind::Anniversary;
            event.birthYear = event.start.year();
            break;
        default:
            event.repeat = Repeat::Monthly;
            event.lunar = i % 2 == 0;
            break;
        }
        events << event;
    }
    return events;
}

// A month view's first open with the user's dates (the argument: how many): made, given the dates,
// its day selected and composed, as the window opens it.
void BM_MonthViewWithDates(benchmark::State &state)
{
    static const Almanac kAlmanac = LoadAlmanac(QStringLiteral(ZAVU_SOURCE_DIR)).almanac;
    const QList<Event> events = ManyDates(int(state.range(0)));
    for (auto _ : state) {
        MonthView view(kAlmanac, Qt::Monday);
        view.setToday(QDate(2026, 12, 15));
        view.setEvents(events);
        view.select(QDate(2026, 12, 15));
        benchmark::DoNotOptimize(view.picture().constBits());
    }
}
BENCHMARK(BM_MonthViewWithDates)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond);

qint64 ResidentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE) / 1024;
}

// A month forward or back (compute and composition), the view shown; and what 1,000 switches leave
// behind in resident memory, after a first 1,000 that warm the caches.
void BM_MonthSwitch(benchmark::State &state)
{
    CalendarWindow window(QStringLiteral(ZAVU_SOURCE_DIR));
    window.setUp();
    MonthView &view = window.monthView();
    const auto switches = [&](int count) {
        for (int i = 0; i < count; ++i)
            view.moveMonths(i % 24 < 12 ? 1 : -1);
    };
    switches(1000);
    const qint64 before = ResidentKiB();
    switches(1000);
    state.counters["rss_growth_KiB_per_1000"] = double(ResidentKiB() - before);
    int step = 0;
    for (auto _ : state) {
        view.moveMonths(step++ % 24 < 12 ? 1 : -1);
        benchmark::DoNotOptimize(view.picture().constBits());
    }
}
BENCHMARK(BM_MonthSwitch)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RegisterFontSubstitutes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
