// The almanac's data files, the festivals and the user's holiday schedule: whatever they hold, every
// line is either read or reported, and the almanac built from them answers for every kind of day.
// The input is a selector byte, then the festival file, a NUL, then the schedule.

#include "calendar/almanac.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t selector = input.byte();
    const QByteArray festivalText = input.part().toByteArray();
    const QByteArray scheduleText = input.rest().toByteArray();

    FestivalFile festivals = ParseFestivals(festivalText);
    const HolidayFile schedule = ParseHolidays(scheduleText);
    const qsizetype lines = festivalText.count('\n') + 1;
    FUZZ_CHECK(qsizetype(festivals.festivals.size()) + festivals.problems.size() <= lines);
    for (const Festival &festival : festivals.festivals) {
        FUZZ_CHECK(!festival.name.isEmpty());
        if (festival.kind == Festival::Kind::Term)
            FUZZ_CHECK(festival.term >= 0 && festival.term < kSolarTermCount);
        else
            FUZZ_CHECK(festival.month >= 1 && festival.month <= 12);
    }
    HolidaySchedule holidays;
    holidays.add(schedule.entries);
    const Almanac almanac(std::move(festivals.festivals), holidays, {(selector & 1) != 0});

    // A day of every kind: new year, a leap month, a term, the ends of the range, a day the input names.
    QDate named = schedule.entries.empty() ? QDate(2026, 12, 15) : schedule.entries.front().date;
    const QDate days[] = {QDate(2027, 2, 5),
                          QDate(2027, 2, 6),
                          QDate(2020, 5, 27),
                          QDate(2026, 12, 22),
                          kFirstAlmanacDay,
                          kLastAlmanacDay,
                          named,
                          named.addDays(selector)};
    for (const QDate &date : days) {
        const auto day = almanac.day(date);
        FUZZ_CHECK(day.has_value() == (date >= kFirstAlmanacDay && date <= kLastAlmanacDay));
        const QString summary = almanac.summary(date);
        FUZZ_CHECK(summary.isEmpty() != day.has_value());
    }
    return 0;
}
