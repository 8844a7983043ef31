// The user's dates: 100 events of every kind of repeat expanded over the whole lunar table
// (1900-2100), and a file of them read through libical. bench/run prints the target.
#include "events/event.h"
#include "events/eventfile.h"

#include <QDate>

#include <benchmark/benchmark.h>

namespace {

// 100 events as a family keeps them: lunar birthdays on every day of every month (30 in 29-day
// months, leap months included), lunar monthly days, Gregorian dates with 29 February.
QList<Event> HundredEvents()
{
    QList<Event> events;
    for (int i = 0; i < 100; ++i) {
        Event event;
        event.uid = QStringLiteral("e%1").arg(i);
        event.name = QStringLiteral("事件%1").arg(i);
        event.start = QDate(1900, 1, 31);
        event.month = i % 12 + 1;
        event.day = i % 30 + 1;
        event.skip = Skip(i % 3);
        switch (i % 5) {
        case 0:
        case 1:
            event.lunar = true;
            break;
        case 2:
            event.lunar = true;
            event.leapMonth = true;
            break;
        case 3:
            event.lunar = true;
            event.repeat = Repeat::Monthly;
            event.monthDays = {1, 15};
            break;
        default:
            event.month = 2;
            event.day = 29;
            break;
        }
        events << event;
    }
    return events;
}

void BM_Expand100EventsOver200Years(benchmark::State &state)
{
    const QList<Event> events = HundredEvents();
    qsizetype occurrences = 0;
    for (auto _ : state) {
        const QList<Occurrence> all = ExpandEvents(events, QDate(1900, 1, 31), QDate(2101, 1, 28));
        occurrences = all.size();
        benchmark::DoNotOptimize(all.data());
    }
    state.counters["occurrences"] = double(occurrences);
}
BENCHMARK(BM_Expand100EventsOver200Years)->Unit(benchmark::kMillisecond);

// What the month view asks when it opens: 1,000 such events over one grid of six weeks, starting
// in 1900 (so a rule walked from its start would show).
void BM_Expand1000EventsOverSixWeeks(benchmark::State &state)
{
    QList<Event> events;
    for (int copy = 0; copy < 10; ++copy)
        events << HundredEvents();
    for (auto _ : state) {
        const QList<Occurrence> all = ExpandEvents(events, QDate(2026, 11, 30), QDate(2027, 1, 10));
        benchmark::DoNotOptimize(all.data());
    }
}
BENCHMARK(BM_Expand1000EventsOverSixWeeks)->Unit(benchmark::kMicrosecond);

void BM_ReadFileOf100Events(benchmark::State &state)
{
    EventFile made;
    for (const Event &event : HundredEvents())
        made.setEvent(event);
    const QByteArray text = made.text();
    for (auto _ : state) {
        EventFile file;
        file.parse(text);
        benchmark::DoNotOptimize(file.events().size());
    }
}
BENCHMARK(BM_ReadFileOf100Events)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
