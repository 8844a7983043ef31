/*
 * Follows the weather's path from the settings to the pages and writes what it finds at each step,
 * so that the first failing verdict points at the cause. RunDoctor shortens the network waits,
 * starts a Watchdog and then runs CheckSettings, CheckSources, CheckLocation and CheckPages in
 * that order. CheckLocation hands its Located to CheckPages, whose page paths need the code in it.
 * The steps write through one shared Report, and its count of failed verdicts decides the exit
 * code. The default fetch options must be set before the first transfer, and the gateway must be
 * running before the location is looked up.
 */
#include "doctor.h"

#include "core/appdir.h"
#include "core/messagebox.h"
#include "gateway/sources.h"
#include "net/fetch.h"
#include "net/http.h"
#include "net/oldpages.h"
#include "net/services.h"
#include "output.h"
#include "places/citydirectory.h"
#include "places/codepage.h"
#include "places/pinyin.h"
#include "weather/builtingateway.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/resource.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Every step together ends well within a minute: at this point every transfer still running is
// stopped, and the steps left fail at once.
constexpr auto kDeadline = 50s;
// No single exchange waits longer than this for any of its parts.
constexpr Milliseconds kLongestWait = 8s;

// Writes the findings to a stream that it borrows and does not close, and counts the failed
// verdicts as it goes. Details inform without affecting the count, so anything that should make
// the command fail has to go through verdict().
class Report
{
public:
    explicit Report(std::FILE *out) : m_out(out) {}

    void step(const QString &title)
    {
        Write(m_out, QStringLiteral("== %1\n").arg(title));
        // Flushed here so that the title is visible while the step waits on the network; the
        // details stay buffered until the next title or verdict.
        std::fflush(m_out);
    }
    // The built-in gateway's secret never shows.
    void detail(const QString &text)
    {
        Write(m_out, QStringLiteral("   %1\n").arg(QString::fromUtf8(MaskHidden(text.toUtf8()))));
    }
    // A verdict line: Chinese, then English.
    void verdict(bool ok, const QString &chinese, const QString &english)
    {
        Write(m_out,
              QStringLiteral("   [%1] %2 / %3\n")
                  .arg(ok ? QStringLiteral("通过 OK") : QStringLiteral("失败 FAIL"), chinese, english));
        std::fflush(m_out);
        // One failed call adds one, however many causes its text names.
        m_failures += ok ? 0 : 1;
    }
    int failures() const { return m_failures; }

private:
    std::FILE *m_out;
    int m_failures = 0;
};

// Puts a body on one line: the cut is made on the raw bytes first, then runs of white space, line
// breaks included, become single spaces. A body of 240 bytes is shown whole, one of 241 loses its
// last byte and gains the ellipsis.
QString Shortened(const QByteArray &body)
{
    QString text = QString::fromUtf8(body.left(240)).simplified();
    return body.size() > 240 ? text + QStringLiteral(" …") : text;
}

// What a live source did with one request.
struct SourceAnswer
{
    // Also true when the transfer broke off after a status had come; SourceFailed then blames the
    // answer and not the network.
    bool connected = false; // an answer came (of any status)
    int status = 0;
    QString error;                     // why there was none
    // SourceFailed uses it to put a missing answer down to the proxy instead of the source.
    std::optional<Proxy> proxy;        // the proxy asked, from the environment
    std::optional<QJsonObject> object; // the answer, when it is a JSON object
    // Open-Meteo's reason for a refusal ("Invalid timezone"), when it gives one.
    QString reason() const { return object ? object->value(QStringLiteral("reason")).toString() : QString(); }
};

// One request to a live source, as the gateway makes it.
SourceAnswer AskSource(Report &report, const QUrl &url)
{
    HttpGet get;
    get.url = url.toEncoded();
    get.options = DefaultFetchOptions();
    QByteArray body;
    // The callback turns false once 1024 * 1024 = 1048576 bytes have been gathered. The piece that
    // reaches the limit is still kept, so body can end up somewhat larger than that.
    get.onBody = [&body](const char *data, qsizetype size) {
        body.append(data, size);
        return body.size() < qsizetype(1024) * 1024;
    };
    QElapsedTimer timer;
    timer.start();
    const bool answered = Perform(get);
    report.detail(QStringLiteral("GET %1").arg(QString::fromUtf8(get.url)));
    SourceAnswer answer;
    answer.proxy = get.proxy;
    // Both conditions are needed: a transfer that failed after its status line still has something
    // to show. It goes on below with the part of the body that came.
    if (!answered && get.status == 0) {
        report.detail(QStringLiteral("→ no answer after %1 ms: %2").arg(timer.elapsed()).arg(get.error));
        answer.error = get.error;
        return answer;
    }
    report.detail(QStringLiteral("→ HTTP %1 in %2 ms, %3 bytes: %4")
                      .arg(get.status)
                      .arg(timer.elapsed())
                      .arg(body.size())
                      .arg(Shortened(body)));
    answer.connected = true;
    answer.status = int(get.status);
    // A body that is cut short, malformed or an array at the top leaves object empty. With HTTP
    // 200 this leads to the verdict that the answer cannot be read.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject())
        answer.object = document.object();
    return answer;
}

// The verdict on a source that gave nothing usable, by its cause: no connection at all (no network),
// a refusal with the service's reason, or an answer that is no answer.
void SourceFailed(Report &report, const QString &source, const QString &sourceEn, const SourceAnswer &answer)
{
    // The order of the branches matters. Without a connection there is no status to judge, so both
    // of those cases come first, and the one with a proxy precedes the plain one because it names
    // the nearer cause. The last branch takes what remains: HTTP 200 with a body the caller could
    // not use.
    if (!answer.connected && answer.proxy)
        report.verdict(false,
                       QStringLiteral("代理服务器 %1 没有回应，无法连接 %2：请检查代理设置")
                           .arg(ProxyName(*answer.proxy), source),
                       QStringLiteral("the proxy %1 gives no answer, so %2 cannot be reached: check the "
                                      "proxy variables")
                           .arg(ProxyName(*answer.proxy), sourceEn));
    else if (!answer.connected)
        report.verdict(false,
                       QStringLiteral("无法连接 %1：没有网络，或网络不通（%2）").arg(source, answer.error),
                       QStringLiteral("cannot connect to %1: no network, or it is blocked (%2)")
                           .arg(sourceEn, answer.error));
    else if (answer.status != 200)
        report.verdict(
            false,
            QStringLiteral("%1拒绝了请求：HTTP %2 %3").arg(source).arg(answer.status).arg(answer.reason()),
            QStringLiteral("%1 refused the request: HTTP %2 %3")
                .arg(sourceEn)
                .arg(answer.status)
                .arg(answer.reason()));
    else
        report.verdict(false, QStringLiteral("%1的回答无法读取").arg(source),
                       QStringLiteral("%1 gave an answer that cannot be read").arg(sourceEn));
}

// Returns whether the process may open files enough for the checks that follow.
bool CheckSettings(Report &report, const Settings &settings, const QString &file, const QStringList &problems)
{
    report.step(QStringLiteral("1 设置 / Settings"));
    report.detail(QStringLiteral("file: %1%2")
                      .arg(file, QFileInfo::exists(file) ? QString() : QStringLiteral(" (none)")));
    // Only chooses the wording here; CheckSources and CheckLocation ask the same question again
    // and act on it.
    const bool byHand = settings.placeSetByHand();
    report.detail(byHand ? QStringLiteral("place: %1 %2 (set by hand)").arg(settings.province, settings.city)
                         : QStringLiteral("place: from the IP address (Province and City not both set)"));
    // Each table entry pairs a name with a pointer to a member of ServiceUrls, so a service added
    // to kBaseUrls appears here without a change to this loop. An empty address stands for the
    // built-in gateway.
    for (const ServiceUrls::BaseUrl &service : ServiceUrls::kBaseUrls) {
        const QString &url = settings.urls.*service.member;
        report.detail(QStringLiteral("%1: %2").arg(
            QLatin1StringView(service.name), url.isEmpty() ? QStringLiteral("the built-in gateway") : url));
    }
    report.detail(
        QStringLiteral("gateway sources: %1, %2, %3")
            .arg(settings.upstream.ipLocation, settings.upstream.forecast, settings.upstream.airQuality));
    for (const QString &problem : problems)
        report.detail(problem);
    // One verdict covers the whole list: three problems are three detail lines above but a single
    // failure.
    report.verdict(problems.isEmpty(),
                   problems.isEmpty() ? QStringLiteral("设置可用") : QStringLiteral("设置有误，已用默认值"),
                   problems.isEmpty() ? QStringLiteral("settings in force")
                                      : QStringLiteral("settings with faults; their defaults are used"));
    // The environment's proxy for the live sources, named so that a failure below can be put down to it.
    for (const QString &source : {settings.upstream.ipLocation, settings.upstream.forecast}) {
        if (const auto proxy = ProxyFor(source.toUtf8()))
            report.detail(QStringLiteral("proxy for %1: %2").arg(source, ProxyName(*proxy)));
    }
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // Empty text means that enough files can be opened; otherwise it holds the reason, which goes
    // into the English verdict. Raising the limit belongs here because the gateway and the
    // transfers come later.
    const QString openFiles = RaiseOpenFilesLimit();
    report.detail(QStringLiteral("open files: at most %1 at once")
                      .arg(limit.rlim_cur == RLIM_INFINITY ? QStringLiteral("unlimited")
                                                           : QString::number(limit.rlim_cur)));
    if (!openFiles.isEmpty())
        report.verdict(false,
                       QStringLiteral("可同时打开的文件太少（ulimit -n %1），天气更新至少需要 %2 个")
                           .arg(qulonglong(limit.rlim_cur))
                           .arg(kLeastOpenFiles),
                       QStringLiteral("too few open files: %1").arg(openFiles));
    // Only the file limit stops the later steps. Faulty settings do not, since their defaults are
    // in force and the checks can still tell something.
    return openFiles.isEmpty();
}

// Asks the live sources directly, without the gateway, so that a failure here is separated from
// one in the gateway. The place is given by the caller and does not depend on what ip-api says:
// the forecast and the air quality are checked even when the location failed.
void CheckSources(Report &report, const Settings &settings, const QList<Place> &places, const Place &place)
{
    report.step(QStringLiteral("2 数据源 / Live sources"));
    // Returns without a verdict, so a step that does not apply counts neither as passed nor as
    // failed.
    if (settings.urls.allBaseUrlsSet()) {
        report.detail(
            QStringLiteral("every service is set: the built-in gateway and its sources are not used"));
        return;
    }
    const bool byHand = settings.placeSetByHand();
    const SourceAnswer location = AskSource(report, IpLocationRequest(settings.upstream.ipLocation));
    QString why;
    // Needs a JSON object, a place from the list and HTTP 200 together. When an object came but no
    // place was found, why is there for the verdict below.
    const bool placed = location.object && PlaceOfIpLocation(*location.object, places, &why) != nullptr &&
                        location.status == 200;
    // Tested first so that a place set by hand passes even when ip-api gave no answer at all; the
    // branches after the next one therefore matter only when the place depends on the IP address.
    if (byHand && !placed) {
        // The place set by hand is used: what ip-api says does not matter.
        report.verdict(true, QStringLiteral("已手动指定城市，不需要 ip-api"),
                       QStringLiteral("not needed: the city is set by hand"));
    } else if (placed) {
        report.verdict(true, QStringLiteral("ip-api 有回应"), QStringLiteral("ip-api answers"));
    } else if (location.object && location.status == 200) {
        // The answer was readable but led to no known place. A status of "success" with country
        // code "JP" gets the verdict about an address abroad; a status other than "success", or
        // "CN" with a place that is not in the list, gets the one that quotes why.
        const QString country = location.object->value(QStringLiteral("countryCode")).toString();
        const bool abroad =
            location.object->value(QStringLiteral("status")).toString() == u"success" && country != u"CN";
        if (abroad)
            report.verdict(
                false,
                QStringLiteral("ip-api 给出的位置在中国大陆以外（%1），不在 zavu 认识的城市中："
                               "请在“设置…”中指定城市")
                    .arg(country),
                QStringLiteral("ip-api places this address outside mainland China (%1), outside the "
                               "places zavu knows: choose the city in 设置… (Settings)")
                    .arg(country));
        else
            report.verdict(
                false, QStringLiteral("ip-api 没有给出位置：请在“设置…”中指定城市"),
                QStringLiteral("ip-api gives no place: %1; choose the city in 设置… (Settings)").arg(why));
    } else {
        SourceFailed(report, QStringLiteral("ip-api"), QStringLiteral("ip-api"), location);
    }
    report.detail(
        QStringLiteral("(forecast and air quality asked for %1 %2)").arg(place.province, place.city));
    // Taken once, before both requests, so that the two answers are compared with the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    for (const auto &[name, url] :
         {std::pair{QStringLiteral("forecast"),
                    ForecastRequest(settings.upstream.forecast, place.latitude, place.longitude)},
          std::pair{QStringLiteral("air quality"),
                    AirQualityRequest(settings.upstream.airQuality, place.latitude, place.longitude)}}) {
        const SourceAnswer answer = AskSource(report, url);
        const bool forecast = name == u"forecast";
        const QString source = QStringLiteral("Open-Meteo %1")
                                   .arg(forecast ? QStringLiteral("预报") : QStringLiteral("空气质量"));
        const QString sourceEn = QStringLiteral("Open-Meteo %1").arg(name);
        // An object with a true "error" member is a refusal even under HTTP 200, so the status
        // alone does not decide.
        if (!answer.connected || answer.status != 200 || !answer.object ||
            answer.object->value(QStringLiteral("error")).toBool()) {
            SourceFailed(report, source, sourceEn, answer);
            continue;
        }
        // An answer for another day than the machine's: one of the two clocks is wrong, most often
        // this machine's.
        const ForecastReading forecastReading = ReadForecast(*answer.object);
        // Both readers run on the same object, and the forecast flag picks which result is used
        // below.
        const AirQualityReading airReading = ReadAirQuality(*answer.object);
        // The machine's date is worked out with the UTC offset from the answer, because the place
        // may already be in another day. With an offset of 28800 seconds, 20:00 UTC is 04:00 on
        // the following day there.
        const std::optional<QDate> today =
            TodayAt(now, forecast ? forecastReading.utcOffsetSeconds : airReading.utcOffsetSeconds);
        const std::optional<QDate> day = forecast ? forecastReading.day : airReading.currentDay;
        // Compared only when both dates are known; an answer without a readable day still passes
        // as an answer.
        if (day && today && *day != *today) {
            report.verdict(false,
                           QStringLiteral("%1的回答不是今天的（它说 %2，本机说 %3）：本机的时钟可能不对")
                               .arg(source, day->toString(Qt::ISODate), today->toString(Qt::ISODate)),
                           QStringLiteral("%1 answers for another day (%2; this machine says %3): this "
                                          "machine's clock may be wrong")
                               .arg(sourceEn, day->toString(Qt::ISODate), today->toString(Qt::ISODate)));
            // Keeps each source to one verdict: without it, the wrong day would be followed by a
            // passing line.
            continue;
        }
        report.verdict(true, QStringLiteral("%1有回应").arg(source),
                       QStringLiteral("%1 answers").arg(sourceEn));
    }
}

// The outcome of the location step. Empty strings mean not found, and a province and city can be
// present while code is empty, when the city list does not have them.
struct Located
{
    QString province;
    QString city;
    QString code;
};

// Finds the place as set by hand or by the IP address, then looks up its code in the city list. It
// returns what it has even after a failed verdict, and CheckPages decides by the code whether it
// can go on.
Located CheckLocation(Report &report, const Settings &settings, const QString &directory)
{
    report.step(QStringLiteral("3 位置 / Location"));
    Located found;
    if (settings.placeSetByHand()) {
        found.province = settings.province;
        found.city = settings.city;
        report.detail(QStringLiteral("set by hand: %1 %2").arg(found.province, found.city));
    } else {
        report.detail(QStringLiteral("GET %1%2?").arg(settings.urls.ipLookupBaseUrl, kLocationPath));
        // No result becomes a Location with empty names, which ends in the "no place found"
        // verdict below instead of needing a branch of its own.
        const Location located = LocateByIp(settings.urls, ShowMessageBox).value_or(Location{});
        found.province = located.province;
        found.city = located.city;
        report.detail(QStringLiteral("→ province '%1', city '%2'").arg(found.province, found.city));
    }
    const CityDirectorySearch search = FindCityID(directory, found.province, found.city);
    if (search.found)
        found.code = search.cityId;
    // An empty city is tested before an empty code, since without a city the code is normally
    // missing too and the more basic cause should be named. In the second branch the search's own
    // problem, when there is one, replaces the path of the list.
    if (found.city.isEmpty())
        report.verdict(
            false, QStringLiteral("无法确定所在城市：请在菜单的“设置…”中指定城市"),
            QStringLiteral("no place found: choose the city in the menu's 设置… (Settings), or set "
                           "Province and City in zavu.conf"));
    else if (found.code.isEmpty())
        report.verdict(
            false, QStringLiteral("城市列表中没有 %1 %2").arg(found.province, found.city),
            QStringLiteral("%1 %2 is not in the city list (%3)")
                .arg(found.province, found.city, search.problem.isEmpty() ? directory : search.problem));
    else
        report.verdict(true, QStringLiteral("%1 %2，代码 %3").arg(found.province, found.city, found.code),
                       QStringLiteral("the place's code is %1").arg(found.code));
    return found;
}

// Reads the pages for the place found before and judges them by the fields that can be cut out of
// them. It gives one verdict for the weather, which several pages can supply, and one for the air
// quality.
void CheckPages(Report &report, const Settings &settings, const Located &place)
{
    report.step(QStringLiteral("4 页面 / Pages"));
    // The page paths are built from the code, so nothing can be asked without it. This is a second
    // failure for the same cause: a city missing from the list fails once in the location step and
    // once here.
    if (place.code.isEmpty()) {
        report.verdict(false, QStringLiteral("没有地点，不读天气"),
                       QStringLiteral("no place: no weather is read"));
        return;
    }
    const ServiceUrls &urls = settings.urls;
    // Fetches one page, shows its fields and returns those that are not empty as "key=value". A
    // failed fetch and a page without any of the keys both give an empty list; only the detail
    // lines tell them apart.
    const auto page = [&](const QString &url, std::initializer_list<QLatin1StringView> keys) {
        QString text;
        FetchReport fetched;
        report.detail(QStringLiteral("GET %1").arg(url));
        const bool fetchedText = FetchUrlText(url, text, {}, DefaultFetchOptions(), &fetched);
        // Tested before the result of the fetch, so the notice is given whether or not text came
        // with it.
        if (fetched.accessDenied)
            ShowMessageBox(QString::fromUtf16(kAccessDeniedText));
        if (!fetchedText) {
            report.detail(QStringLiteral("→ %1").arg(fetched.error));
            return QStringList();
        }
        QStringList fields;
        for (const QLatin1StringView key : keys) {
            const QString value = CutKeyValue(text, key);
            if (!value.isEmpty())
                fields << QStringLiteral("%1=%2").arg(key, value);
        }
        report.detail(
            QStringLiteral("→ %1").arg(fields.isEmpty() ? QStringLiteral("no fields") : fields.join(u' ')));
        return fields;
    };
    const QStringList forecast = page(urls.forecastBaseUrl + CityPagePath(CityPage::Forecast, place.code),
                                      {kForecastDateField, kForecastTemperatureField, kForecastWeatherField,
                                       kForecastIconField, kForecastWindField});
    const QStringList cityInfo =
        page(urls.weatherBaseUrl + CityPagePath(CityPage::CityInfo, place.code),
             {kCityInfoLowField, kCityInfoHighField, kCityInfoWeatherField, kCityInfoDayIconField});
    // The result is dropped on purpose: conditions alone do not make the weather verdict pass.
    page(urls.weatherBaseUrl + CityPagePath(CityPage::Conditions, place.code),
         {kConditionsTemperatureField, kConditionsWindDirectionField,
          kConditionsWindForceField}); // shown only
    // The forecast list includes the date, which is no weather by itself, so it needs a second
    // field: the date alone gives size 1 and does not count, the date and a temperature give 2 and
    // do. The city page has no date among its keys, so one field is enough there.
    const bool weather = forecast.size() > 1 || !cityInfo.isEmpty();
    report.verdict(weather, weather ? QStringLiteral("有天气") : QStringLiteral("没有天气"),
                   weather ? QStringLiteral("weather found") : QStringLiteral("no weather for the place"));

    // Air quality is asked for by the city's pinyin name and not by the code. The conversion
    // yields GBK bytes, which have to become text before they go into the request.
    const QString pinyin = GbkToText(HanziToPinyin(place.city));
    QString level;
    report.detail(QStringLiteral("air quality: %1%2?%3=%4")
                      .arg(urls.airQualityBaseUrl, kAirQualityPath, kAirQualityCityItem, pinyin));
    // The reading comes back through level, which starts empty; an empty level afterwards is what
    // the verdict treats as no reading.
    FetchAirQuality(urls, pinyin, level, nullptr, ShowMessageBox);
    report.verdict(
        !level.isEmpty(), QStringLiteral("空气质量：%1").arg(level.isEmpty() ? QStringLiteral("无") : level),
        level.isEmpty() ? QStringLiteral("no air-quality reading") : QStringLiteral("air quality read"));
}

// Stops every transfer at the deadline unless the steps end first.
class Watchdog
{
public:
    Watchdog()
        : m_thread([this] {
              // The predicate keeps a spurious wake-up from ending the wait early. wait_for gives
              // false only when the deadline has passed with m_finished still unset, and just then
              // the transfers are stopped; in either case the thread then ends.
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, kDeadline, [this] { return m_finished; }))
                  StopAllTransfers();
          })
    {
    }
    // The flag is set under the mutex so that the thread cannot miss it between testing the
    // predicate and going to sleep; a missed notice would hold up the join until the deadline. The
    // join is required, because destroying a thread that is still joinable ends the process.
    ~Watchdog()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread; // last: starts once the rest is ready
};

} // namespace

// Takes the settings by value, so the caller's copy stays as it was. It returns 1 as soon as one
// verdict has failed and 0 otherwise.
int RunDoctor(Settings settings, const QString &settingsFile, const QStringList &problems, std::FILE *out)
{
    // Short waits: the check ends within a minute whatever the network does.
    HttpOptions options = settings.fetch;
    // Only lowers the waits: a configured 20 s becomes 8 s, while 3 s stays 3 s.
    for (Milliseconds *wait : {&options.timeouts.connect, &options.timeouts.send, &options.timeouts.receive,
                               &options.timeouts.dataReceive})
        *wait = std::min(*wait, kLongestWait);
    // AskSource and CheckPages read these defaults for each request, so this has to come before
    // the first step.
    SetDefaultFetchOptions(options);
    const QString directory = CityDirectoryFile(ExecutableDir());
    Report report(out);
    // The 50 seconds run from here. Declared outside the block below, it outlives the gateway, so
    // the deadline still holds while the gateway is being taken down.
    const Watchdog watchdog;
    // With too few files the checks below would fail for that alone, or the threads they start could
    // not be made: they are left out, and the verdict above says why.
    if (CheckSettings(report, settings, settingsFile, problems)) {
        // The place the sources are asked about: the one set by hand, else Beijing.
        const CityDirectorySearch handSet = FindCityID(directory, settings.province, settings.city);
        // Loaded from the same file that the codes are looked up in; it serves both to recognise
        // ip-api's answer and to give the coordinates for the forecast.
        const PlaceIndex places(LoadPlaces(directory));
        const Place beijing{QStringLiteral("北京市"), QStringLiteral("北京市"), QStringLiteral("101010100"),
                            39.9050, 116.4053};
        // Null when the list has no entry with that code, for example when it could not be loaded.
        // The Beijing entry above then supplies the coordinates, so the sources can be checked
        // without a usable list.
        const Place *reference = places.withCode(handSet.found ? handSet.cityId : beijing.code);
        CheckSources(report, settings, places.places(), reference ? *reference : beijing);

        // Held in a local so that it lives through the next two steps, which fetch from the
        // addresses in settings.urls. It starts after CheckSources, which talks to the sources
        // directly.
        const auto gateway = StartBuiltInGateway(settings, ExecutableDir());
        const Located place = CheckLocation(report, settings, directory);
        CheckPages(report, settings, place);
    }

    const int failures = report.failures();
    Write(out, failures == 0
                   ? QStringLiteral("结论：一切正常 / Verdict: all good\n")
                   : QStringLiteral("结论：%1 项未通过 / Verdict: %1 check(s) failed\n").arg(failures));
    return failures == 0 ? 0 : 1;
}
