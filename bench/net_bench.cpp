// The text fetch over loopback: decoding speed of 16 MiB pages in UTF-8 and GBK beside a single
// iconv pass over the same bytes, and how little of a 64 MiB page an early stop reads. bench/run
// prints the comparisons.
#include "net/fetch.h"
#include "places/codepage.h"
#include "testserver.h"

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <chrono>
#include <fstream>
#include <string>

namespace {

constexpr qsizetype kPageBytes = 16 * 1024 * 1024;

// A page of Chinese weather text, about kPageBytes long, in the given encoding.
QByteArray MakePage(bool utf8)
{
    const QString line =
        QStringLiteral("<li>北京 晴转多云 -3℃~5℃ 北风3-4级 空气质量：良 AQI 75 2026年12月15日</li>\n");
    const QByteArray encoded = utf8 ? line.toUtf8() : TextToGbk(line);
    QByteArray page = utf8 ? "<meta charset=\"utf-8\">\n" : "<meta charset=\"gbk\">\n";
    while (page.size() + encoded.size() <= kPageBytes)
        page += encoded;
    return page;
}

// One pass of iconv over the whole page into UTF-16, the least any decoding can cost.
void SinglePass(iconv_t cd, const QByteArray &page, QByteArray &out)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char *in = const_cast<char *>(page.constData());
    size_t inLeft = size_t(page.size());
    char *outPtr = out.data();
    size_t outLeft = size_t(out.size());
    iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    benchmark::DoNotOptimize(outPtr);
}

// Each iteration fetches the page and then decodes it in a single iconv pass, so that both are
// timed under the same conditions (this machine's clock speed wanders); the fetch's time is the
// benchmark's, and iconv_ratio is the fetch's speed as a share of the single pass's.
void BM_Fetch(benchmark::State &state, bool utf8)
{
    using Clock = std::chrono::steady_clock;
    const QByteArray page = MakePage(utf8);
    const QByteArray answer = TestServer::Response(200, page);
    TestServer server([&](TestServer::Connection &c) { c.send(answer); });
    HttpOptions options = DefaultFetchOptions();
    options.maxBodyBytes = 2 * kPageBytes;
    iconv_t cd = iconv_open("UTF-16LE", utf8 ? "UTF-8" : "GBK");
    QByteArray out(page.size() * 2 + 16, Qt::Uninitialized);
    Clock::duration fetching{}, singlePass{};
    for (auto _ : state) {
        QString text;
        const auto start = Clock::now();
        if (!FetchUrlText(QString::fromUtf8(server.url()), text, {}, options))
            state.SkipWithError("fetch failed");
        const auto fetched = Clock::now();
        SinglePass(cd, page, out);
        singlePass += Clock::now() - fetched;
        fetching += fetched - start;
        state.SetIterationTime(std::chrono::duration<double>(fetched - start).count());
        benchmark::DoNotOptimize(text);
    }
    iconv_close(cd);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * page.size());
    state.counters["iconv_ratio"] =
        std::chrono::duration<double>(singlePass).count() / std::chrono::duration<double>(fetching).count();
}
BENCHMARK_CAPTURE(BM_Fetch, Utf8, true)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Fetch, Gbk, false)->Unit(benchmark::kMillisecond)->UseManualTime();

// Peak resident memory in KiB since the last ResetPeakMemory.
long PeakMemoryKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

void ResetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A 64 MiB page whose marker is in its first kilobyte.
void BM_EarlyStop(benchmark::State &state)
{
    const qint64 pageBytes = 64 * 1024 * 1024;
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(pageBytes) +
                            "\r\n\r\n<meta charset=utf-8>\n" + QByteArray(500, 'a') + "\nAQI MARK 75\nnext\n";
    const QByteArray filler(64 * 1024, 'z');
    TestServer server([&](TestServer::Connection &c) {
        if (!c.send(head))
            return;
        for (qint64 sent = head.size(); sent < pageBytes && c.send(filler); sent += filler.size()) {
        }
    });
    HttpOptions options = DefaultFetchOptions();
    options.maxBodyBytes = pageBytes;
    const QString url = QString::fromUtf8(server.url());
    QString warmUp;
    FetchUrlText(url, warmUp, QStringLiteral("MARK"), options); // libcurl, iconv and the threads set up

    FetchReport report;
    long peakKiB = 0;
    for (auto _ : state) {
        ResetPeakMemory();
        const long baseline = PeakMemoryKiB();
        QString text;
        if (!FetchUrlText(url, text, QStringLiteral("MARK"), options, &report))
            state.SkipWithError("fetch failed");
        peakKiB = std::max(peakKiB, PeakMemoryKiB() - baseline);
    }
    state.counters["bytes_received"] = double(report.bytesReceived);
    state.counters["peak_memory_KiB"] = double(peakKiB);
}
BENCHMARK(BM_EarlyStop)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
