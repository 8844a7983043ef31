// A full composition of the window, every line shown, beside the least it can cost: one copy of a
// 253 x 185 premultiplied picture.
#include "ui/calendarwindow.h"
#include "ui/drawing.h"

#include <QApplication>
#include <QDate>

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
