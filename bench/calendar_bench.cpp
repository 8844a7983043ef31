// Lunar conversion against ICU's Chinese calendar over every day of the table, pinyin against a
// plain iconv GBK encoding of the same text, and the almanac of every day. bench/run prints the ratios.
#include "calendar/almanac.h"
#include "calendar/lunar.h"
#include "places/codepage.h"
#include "places/pinyin.h"

#include <QDate>

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/calendar.h>
#include <unicode/locid.h>

#include <memory>
#include <vector>

namespace {

struct Day
{
    int year, month, day;
};

const std::vector<Day> &EveryDay()
{
    static const std::vector<Day> kDays = [] {
        std::vector<Day> all;
        for (QDate d(1900, 1, 31); d <= QDate(2101, 1, 28); d = d.addDays(1))
            all.push_back({d.year(), d.month(), d.day()});
        return all;
    }();
    return kDays;
}

void BM_LunarOurs(benchmark::State &state)
{
    for (auto _ : state) {
        for (const Day &d : EveryDay())
            benchmark::DoNotOptimize(GregorianToLunar(d.year, d.month, d.day));
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(EveryDay().size()));
}
BENCHMARK(BM_LunarOurs);

// The text interface the widget calls, names included.
void BM_LunarGetLunarDate(benchmark::State &state)
{
    std::vector<std::array<QString, 3>> texts;
    for (const Day &d : EveryDay())
        texts.push_back({QString::number(d.year), QString::number(d.month), QString::number(d.day)});
    for (auto _ : state) {
        for (const auto &t : texts) {
            LunarNames names = GetLunarDate(t[0], t[1], t[2]);
            benchmark::DoNotOptimize(names);
        }
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(texts.size()));
}
BENCHMARK(BM_LunarGetLunarDate);

// ICU's Chinese calendar at noon China time of each day; also counts the days where it disagrees.
void BM_LunarIcu(benchmark::State &state)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> chinese(icu::Calendar::createInstance(
        icu::TimeZone::createTimeZone("Asia/Shanghai"), icu::Locale("zh_CN@calendar=chinese"), status));
    if (U_FAILURE(status)) {
        state.SkipWithError("no ICU Chinese calendar");
        return;
    }
    std::int64_t disagreements = 0;
    for (auto _ : state) {
        disagreements = 0;
        for (const Day &d : EveryDay()) {
            const QDateTime noon(QDate(d.year, d.month, d.day), QTime(4, 0), Qt::UTC);
            chinese->setTime(UDate(noon.toMSecsSinceEpoch()), status);
            const int month = chinese->get(UCAL_MONTH, status) + 1;
            const int day = chinese->get(UCAL_DATE, status);
            const bool leap = chinese->get(UCAL_IS_LEAP_MONTH, status) != 0;
            const auto ours = GregorianToLunar(d.year, d.month, d.day);
            disagreements += ours->month != month || ours->day != day || ours->leap != leap;
        }
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(EveryDay().size()));
    state.counters["disagreements"] = double(disagreements);
}
BENCHMARK(BM_LunarIcu)->Unit(benchmark::kMillisecond);

// Every GB2312 character, as one text.
const QString &Gb2312Text()
{
    static const QString kText = [] {
        QByteArray bytes;
        for (int lead = 0xA1; lead <= 0xF7; ++lead)
            for (int trail = 0xA1; trail <= 0xFE; ++trail)
                bytes.append(char(lead)).append(char(trail));
        QString decoded = GbkToText(bytes);
        decoded.remove(QChar::ReplacementCharacter); // unassigned codes
        decoded.remove(QChar(0xE000), Qt::CaseSensitive);
        return decoded;
    }();
    return kText;
}

void BM_PinyinOurs(benchmark::State &state)
{
    const QString &text = Gb2312Text();
    for (auto _ : state)
        benchmark::DoNotOptimize(HanziToPinyin(text));
    state.SetItemsProcessed(std::int64_t(state.iterations()) * text.size());
}
BENCHMARK(BM_PinyinOurs);

void BM_PinyinIconvOnly(benchmark::State &state)
{
    const QString &text = Gb2312Text();
    iconv_t cd = iconv_open("GBK", "UTF-16LE");
    QByteArray out(text.size() * 4, '\0');
    for (auto _ : state) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char *in = const_cast<char *>(reinterpret_cast<const char *>(text.utf16()));
        size_t inLeft = size_t(text.size()) * 2;
        char *outPtr = out.data();
        size_t outLeft = size_t(out.size());
        iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        benchmark::DoNotOptimize(outPtr);
    }
    iconv_close(cd);
    state.SetItemsProcessed(std::int64_t(state.iterations()) * text.size());
}
BENCHMARK(BM_PinyinIconvOnly);

// The almanac of every day the table covers, its files read once as the widget does at start.
void BM_AlmanacEveryDay(benchmark::State &state)
{
    const Almanac almanac = LoadAlmanac(QStringLiteral(ZAVU_SOURCE_DIR)).almanac;
    for (auto _ : state) {
        for (QDate d = kFirstAlmanacDay; d <= kLastAlmanacDay; d = d.addDays(1))
            benchmark::DoNotOptimize(almanac.day(d));
    }
    state.SetItemsProcessed(state.iterations() * qint64(EveryDay().size()));
}
BENCHMARK(BM_AlmanacEveryDay)->Unit(benchmark::kMillisecond);

// What the widget adds to its start: reading the festival and holiday files and the day's almanac.
void BM_LoadAlmanac(benchmark::State &state)
{
    for (auto _ : state) {
        const AlmanacLoad load = LoadAlmanac(QStringLiteral(ZAVU_SOURCE_DIR));
        benchmark::DoNotOptimize(load.almanac.summary(QDate(2026, 12, 15)));
    }
}
BENCHMARK(BM_LoadAlmanac)->Unit(benchmark::kMicrosecond);

// The 24 terms of all 201 years, as the table gives them.
void BM_SolarTermsOf201Years(benchmark::State &state)
{
    for (auto _ : state) {
        for (int year = 1900; year <= 2100; ++year)
            for (int index = 0; index < kSolarTermCount; ++index)
                benchmark::DoNotOptimize(SolarTermOf(year, index));
    }
}
BENCHMARK(BM_SolarTermsOf201Years)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
