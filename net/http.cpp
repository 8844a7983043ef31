/*
 * Runs HTTP exchanges through libcurl, each one to its end on the thread that calls Perform.
 * PerformExchange resets the result fields of the HttpGet, sets up an easy and a multi handle and
 * drives them in a loop, while the callbacks of Transfer fill in the head and hand the body to the
 * caller. The loop also keeps the time-outs of each phase and watches a process-wide stop flag:
 * after StopAllTransfers, new exchanges fail as stopped until ResumeTransfers is called. Default
 * options and the texts to mask in output are process-wide too, each behind a mutex.
 */
#include "http.h"

#include "curlapi.h"

#include <QUrl>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kNetworkReadBlock = 20'480;
// For hops libcurl follows within one exchange (followRedirects); DownloadFile counts its own hops
// separately.
constexpr long kMaxRedirects = 10;

std::mutex g_optionsMutex;
HttpOptions g_fetchOptions = kBuiltInFetchOptions;
HttpOptions g_downloadOptions = kBuiltInDownloadOptions;

// Set by StopAllTransfers. A transfer looks at it at least every kStopCheckInterval, so no list of
// transfers is needed to stop them.
std::atomic<bool> g_stopped{false};
constexpr auto kStopCheckInterval = std::chrono::milliseconds(100);
std::atomic<bool> g_verbose{false};
std::mutex g_hiddenMutex;
QList<QByteArray> g_hidden; // never printed
std::mutex g_stopMutex;
std::condition_variable g_stopSignal; // wakes SleepUnlessStopped

struct EasyDeleter
{
    void operator()(CURL *easy) const { Curl().easy_cleanup(easy); }
};
struct MultiDeleter
{
    void operator()(CURLM *multi) const { Curl().multi_cleanup(multi); }
};
struct ListDeleter
{
    void operator()(curl_slist *list) const { Curl().slist_free_all(list); }
};

// The redirect codes libcurl follows by itself; OnHeader uses them to tell a passing answer from
// the last one.
bool IsRedirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The state one transfer's callbacks share with its loop.
struct Transfer
{
    HttpGet &get;
    CURL *easy;
    bool headDelivered = false;
    // Tells a body over maxBodyBytes from a stop by the caller: both return 0 to libcurl and end
    // as CURLE_WRITE_ERROR.
    bool overLimit = false;
    // Time of the last header or body data; the zero time point means nothing has arrived yet,
    // which IdleTimeLeft relies on.
    Clock::time_point lastByte{};

    // Asks the caller whether the body is wanted; without an onHead it is. The mark is set first,
    // so OnWrite does not ask again.
    bool deliverHead()
    {
        headDelivered = true;
        return !get.onHead || get.onHead(get.status, get.rawHeaders);
    }

    static size_t OnHeader(char *data, size_t size, size_t count, void *self)
    {
        auto &t = *static_cast<Transfer *>(self);
        const size_t bytes = size * count;
        t.lastByte = Clock::now();
        const QByteArrayView line(data, qsizetype(bytes));
        if (line.startsWith("HTTP/"))
            t.get.rawHeaders.clear(); // a new answer (after a redirect or a 1xx)
        t.get.rawHeaders.append(line);
        if (line != "\r\n" && line != "\n")
            return bytes;
        // End of a head: deliver it when no further answer follows it.
        long status = 0;
        Curl().easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        t.get.status = status;
        // A redirect without Location is not followed by libcurl, so it counts as the final
        // answer. With followRedirects, a 302 naming a Location is passed over here, while one
        // without it reaches onHead.
        const bool followed = t.get.followRedirects && IsRedirect(status) &&
                              !HeaderValue(t.get.rawHeaders, "Location").isNull();
        if (status / 100 == 1 || followed)
            return bytes;
        if (!t.deliverHead()) {
            t.get.stoppedByCaller = true;
            // Any count other than the bytes given makes libcurl abort with CURLE_WRITE_ERROR;
            // stoppedByCaller lets PerformExchange count that as a completed exchange.
            return 0;
        }
        return bytes;
    }

    static size_t OnWrite(char *data, size_t size, size_t count, void *self)
    {
        auto &t = *static_cast<Transfer *>(self);
        const size_t bytes = size * count;
        t.lastByte = Clock::now();
        // Body data can come before any head was delivered; the caller is then asked here.
        if (!t.headDelivered && !t.deliverHead()) {
            t.get.stoppedByCaller = true;
            return 0;
        }
        // Counted before the check, so the block that crosses the limit never reaches onBody. With
        // a limit of 100 bytes and two blocks of 60, the first is passed on and the second makes
        // 120 and ends the transfer; exactly 100 bytes would pass.
        t.get.bodyBytes += qint64(bytes);
        if (t.get.bodyBytes > t.get.options.maxBodyBytes) {
            t.overLimit = true;
            return 0;
        }
        if (t.get.onBody && !t.get.onBody(data, qsizetype(bytes))) {
            t.get.stoppedByCaller = true;
            return 0;
        }
        return bytes;
    }
};

// How long the transfer may go on waiting from now, by the phase it is in.
std::optional<Clock::duration> IdleTimeLeft(CURL *easy, const HttpTimeouts &timeouts, Clock::time_point start,
                                            Clock::time_point lastByte)
{
    // The phase is found from its latest sign backwards: data received, request sent, connected.
    // libcurl gives the times in microseconds since the start of the transfer and leaves them 0
    // until the step is reached.
    curl_off_t connectUs = 0;
    curl_off_t pretransferUs = 0;
    long requestBytes = 0;
    Curl().easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectUs);
    Curl().easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransferUs);
    Curl().easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &requestBytes);
    const auto now = Clock::now();
    // Each arrival of data starts this wait anew, so a slow but steady transfer has no total
    // limit. With dataReceive at 5 s and the last byte 2 s ago, 3 s are left; zero or less means
    // timed out.
    if (lastByte != Clock::time_point{})
        return lastByte + timeouts.dataReceive - now;
    if (requestBytes > 0)
        return start + std::chrono::microseconds(pretransferUs) + timeouts.receive - now;
    if (connectUs > 0)
        return start + std::chrono::microseconds(connectUs) + timeouts.send - now;
    return std::nullopt; // connecting: libcurl keeps the connect time-out
}

} // namespace

HttpOptions DefaultFetchOptions()
{
    // Options are copied out under the lock, so a reader never sees a half-made change, and a
    // later change does not touch requests that already hold their copy.
    const std::lock_guard lock(g_optionsMutex);
    return g_fetchOptions;
}

HttpOptions DefaultDownloadOptions()
{
    const std::lock_guard lock(g_optionsMutex);
    return g_downloadOptions;
}

void SetDefaultFetchOptions(const HttpOptions &options)
{
    const std::lock_guard lock(g_optionsMutex);
    g_fetchOptions = options;
}

void SetDefaultDownloadOptions(const HttpOptions &options)
{
    const std::lock_guard lock(g_optionsMutex);
    g_downloadOptions = options;
}

void SetHttpVerbose(bool on)
{
    g_verbose = on;
}

bool HttpVerbose()
{
    return g_verbose;
}

void HideInOutput(const QByteArray &text)
{
    const std::lock_guard lock(g_hiddenMutex);
    // An empty text would match at every position in MaskHidden, so it is not stored.
    if (!text.isEmpty() && !g_hidden.contains(text))
        g_hidden.append(text);
}

QByteArray MaskHidden(QByteArray text)
{
    const std::lock_guard lock(g_hiddenMutex);
    for (const QByteArray &hidden : g_hidden)
        text.replace(hidden, "<secret>");
    return text;
}

namespace {

// One line on standard error for a finished exchange.
void Describe(const HttpGet &get, Clock::duration took, bool ok)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    const QByteArray line = QStringLiteral("zavu: %1 %2: %3, %4 body bytes, %5 ms%6\n")
                                .arg(get.connectOnly ? QStringLiteral("CONNECT") : QStringLiteral("GET"),
                                     QString::fromUtf8(MaskHidden(get.url)),
                                     get.connectOnly && ok ? QStringLiteral("connected")
                                     : get.status          ? QString::number(get.status)
                                                           : QStringLiteral("no answer"))
                                .arg(get.bodyBytes)
                                .arg(ms)
                                .arg(ok ? QString() : QStringLiteral(" (") + get.error + u')')
                                .toUtf8();
    // One call for the whole line, so that lines of exchanges on different threads do not mix.
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

} // namespace

// Returns an empty text when the limit suffices, was raised, or cannot be read; otherwise a
// message for the user. Only the soft limit is changed, and not beyond the hard one, which needs
// no special rights.
QString RaiseOpenFilesLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur >= rlim_t(kLeastOpenFiles))
        return {};
    // Kept because rlim_cur is overwritten with the wanted value below, while the message must
    // name the limit still in force.
    const rlim_t soft = limit.rlim_cur;
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= rlim_t(kLeastOpenFiles)) {
        limit.rlim_cur = rlim_t(kLeastOpenFiles);
        if (::setrlimit(RLIMIT_NOFILE, &limit) == 0)
            return {};
    }
    return QStringLiteral("only %1 files may be open at once (ulimit -n, at most %2); a weather cycle needs "
                          "%3: raise the limit of open files")
        .arg(qulonglong(soft))
        .arg(limit.rlim_max == RLIM_INFINITY ? QStringLiteral("unlimited") : QString::number(limit.rlim_max))
        .arg(kLeastOpenFiles);
}

void InitHttp()
{
    // PerformExchange does this as well, so calling InitHttp beforehand is optional.
    Curl();
}

void StopAllTransfers()
{
    {
        // The flag is set under the mutex of the condition variable: otherwise it could change
        // between a sleeper's check and its wait, and the wake-up would be lost.
        const std::lock_guard lock(g_stopMutex);
        g_stopped = true;
    }
    g_stopSignal.notify_all();
}

void ResumeTransfers()
{
    const std::lock_guard lock(g_stopMutex);
    g_stopped = false;
}

bool TransfersStopped()
{
    return g_stopped;
}

bool SleepUnlessStopped(Milliseconds duration)
{
    std::unique_lock lock(g_stopMutex);
    // True when the whole duration passed, false when stopped. The flag is checked before waiting,
    // so a stop set earlier returns at once.
    return !g_stopSignal.wait_for(lock, duration, [] { return g_stopped.load(); });
}

QByteArray UrlScheme(const QByteArray &url)
{
    const qsizetype colon = url.indexOf("://");
    // Covers both a missing "://" (-1) and one with nothing before it (0).
    if (colon <= 0)
        return {};
    const QByteArray scheme = url.left(colon).toLower();
    const bool wellFormed = std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    });
    return wellFormed ? scheme : QByteArray();
}

QByteArray HeaderValue(const QByteArray &rawHeaders, QByteArrayView name)
{
    for (const QByteArray &line : rawHeaders.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // The first header of that name wins, and the whole name must match, so X-Location is not
        // Location. trimmed also drops the carriage return that the split leaves. A missing header
        // gives a null array, which callers test with isNull.
        if (colon == name.size() && QByteArrayView(line).first(colon).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

namespace {

bool PerformExchange(HttpGet &get);

// The first of the environment's variables that is set.
std::optional<Proxy> FromEnvironment(std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        const QByteArray value = qgetenv(name).trimmed();
        // A variable set to nothing but blanks counts as unset, and the next name is tried.
        if (!value.isEmpty())
            return Proxy{value, name};
    }
    return std::nullopt;
}

QByteArray NoProxyVariable()
{
    const QByteArray lower = qgetenv("no_proxy");
    return lower.isEmpty() ? qgetenv("NO_PROXY") : lower;
}

bool IsLoopback(const QString &host)
{
    return host == u"localhost" || host.endsWith(u".localhost") || host.startsWith(u"127.") || host == u"::1";
}

// The hosts no request goes through a proxy for, as libcurl reads them: the environment's, and this
// machine's own addresses.
QByteArray NoProxyList()
{
    QByteArray given = NoProxyVariable().trimmed();
    // libcurl takes the asterisk as "every host" only when it is the whole list, so nothing may be
    // appended to it.
    if (given == "*")
        return given;
    return given + (given.isEmpty() ? "" : ",") + "localhost,127.0.0.0/8,::1";
}

} // namespace

// Works out which proxy libcurl will use, for messages only: PerformExchange sets no proxy option,
// and libcurl picks one from the environment by itself. The rules here therefore have to stay in
// step with libcurl's and with NoProxyList, or an error would name the wrong proxy.
std::optional<Proxy> ProxyFor(const QByteArray &url)
{
    const QUrl parsed(QString::fromUtf8(url));
    const QString host = parsed.host().toLower();
    if (host.isEmpty() || IsLoopback(host))
        return std::nullopt;
    for (QByteArray entry : NoProxyVariable().split(',')) {
        entry = entry.trimmed().toLower();
        // .lan and lan mean the same: both match lan and a.lan, but not plan, as the suffix is
        // compared with its dot.
        if (entry.startsWith('.'))
            entry.remove(0, 1);
        const QString name = QString::fromUtf8(entry);
        if (entry == "*" || (!name.isEmpty() && (host == name || host.endsWith(u'.' + name))))
            return std::nullopt;
    }
    const QByteArray scheme = UrlScheme(url);
    // libcurl does not read an upper-case HTTP_PROXY, because a CGI server may set that name from
    // a request header, so it is not looked up here either.
    std::optional<Proxy> proxy = scheme == "https"  ? FromEnvironment({"https_proxy", "HTTPS_PROXY"})
                                 : scheme == "http" ? FromEnvironment({"http_proxy"})
                                                    : std::nullopt;
    return proxy ? proxy : FromEnvironment({"all_proxy", "ALL_PROXY"});
}

QString ProxyName(const Proxy &proxy)
{
    return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(MaskHidden(proxy.url)),
                                         QString::fromLatin1(proxy.variable));
}

// True means the exchange completed, whatever its status: a 404 is true as well, and so is a
// transfer that onHead or onBody ended, with stoppedByCaller set. On false, error holds the
// reason.
bool Perform(HttpGet &get)
{
    const auto start = Clock::now();
    const bool ok = PerformExchange(get);
    if (g_verbose)
        Describe(get, Clock::now() - start, ok);
    return ok;
}

namespace {

bool PerformExchange(HttpGet &get)
{
    InitHttp();
    // Only results are reset; URL, headers, options and callbacks stay. FetchUrlText relies on
    // this when it performs the same HttpGet twice.
    get.status = 0;
    get.rawHeaders.clear();
    get.bodyBytes = 0;
    get.stoppedByCaller = false;
    get.error.clear();
    get.proxy = ProxyFor(get.url);

    const QByteArray scheme = UrlScheme(get.url);
    if (scheme != "http" && scheme != "https") {
        get.error = QStringLiteral("not an http URL");
        return false;
    }

    // Has to come before the first use of a libcurl function below.
    if (!Curl().loaded) {
        get.error = Curl().error;
        return false;
    }
    const std::unique_ptr<CURL, EasyDeleter> easy(Curl().easy_init());
    // libcurl keeps its open connections in the multi handle, so with a new one each time no
    // connection is reused by the next exchange.
    const std::unique_ptr<CURLM, MultiDeleter> multi(Curl().multi_init());
    if (!easy || !multi) {
        get.error = QStringLiteral("cannot create a transfer");
        return false;
    }
    curl_slist *list = nullptr;
    for (const QByteArray &header : get.headers) {
        curl_slist *appended = Curl().slist_append(list, header.constData());
        // On failure slist_append leaves the old list as it was and still owned here, which is why
        // its result is not put into list straight away.
        if (!appended) {
            Curl().slist_free_all(list);
            get.error = QStringLiteral("out of memory");
            return false;
        }
        list = appended;
    }
    // libcurl does not copy the header list, so it has to live until the transfer is over.
    const std::unique_ptr<curl_slist, ListDeleter> headers(list);

    // The callbacks get a pointer to this object. They run inside multi_perform, and so on the
    // caller's own thread.
    Transfer transfer{get, easy.get()};
    char errorText[CURL_ERROR_SIZE] = {};
    CURL *e = easy.get();
    Curl().easy_setopt(e, CURLOPT_URL, get.url.constData());
    Curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    Curl().easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    Curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, get.followRedirects ? 1L : 0L);
    Curl().easy_setopt(e, CURLOPT_CONNECT_ONLY, get.connectOnly ? 1L : 0L);
    Curl().easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
    Curl().easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    // Keeps libcurl from using signals for its time-outs, which would not do in a program with
    // several threads.
    Curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    const QByteArray noProxy = NoProxyList();
    // Setting this option replaces the environment's no_proxy in libcurl, so NoProxyList has to
    // carry those entries along.
    Curl().easy_setopt(e, CURLOPT_NOPROXY, noProxy.constData());
    Curl().easy_setopt(e, CURLOPT_BUFFERSIZE, kNetworkReadBlock);
    // Covers the phase for which IdleTimeLeft returns nothing. libcurl takes 0 as its own default
    // of 300 seconds.
    Curl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(get.options.timeouts.connect.count()));
    Curl().easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);
    Curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    Curl().easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
    Curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnWrite);
    Curl().easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    if (Curl().multi_add_handle(multi.get(), e) != CURLM_OK) {
        get.error = QStringLiteral("cannot start the transfer");
        return false;
    }

    // Remembered so that the error still reads "stopped" if ResumeTransfers is called meanwhile.
    const bool stoppedBeforeStart = g_stopped;
    const auto start = Clock::now();
    bool timedOut = false;
    int running = stoppedBeforeStart ? 0 : 1;
    while (running > 0) {
        if (Curl().multi_perform(multi.get(), &running) != CURLM_OK || running == 0 || g_stopped)
            break;
        // Worked out after multi_perform, so data that has just arrived already counts.
        const auto left = IdleTimeLeft(e, get.options.timeouts, start, transfer.lastByte);
        if (left && *left <= Clock::duration::zero()) {
            timedOut = true;
            break;
        }
        // With 30 ms left the wait is 30 ms, with 5 s left it is 100 ms; multi_poll returns sooner
        // when the socket has something to do.
        const auto wait = std::min<Clock::duration>(left.value_or(kStopCheckInterval), kStopCheckInterval);
        Curl().multi_poll(multi.get(), nullptr, 0,
                          int(std::chrono::ceil<std::chrono::milliseconds>(wait).count()), nullptr);
    }

    CURLcode result = CURLE_OK;
    int queued = 0;
    bool finished = false;
    // The result is copied out before multi_remove_handle, after which the message is no longer
    // valid. A transfer that was stopped or timed out leaves no message, and finished stays false.
    while (CURLMsg *message = Curl().multi_info_read(multi.get(), &queued)) {
        if (message->msg == CURLMSG_DONE) {
            result = message->data.result;
            finished = true;
        }
    }
    Curl().multi_remove_handle(multi.get(), e);
    // Stays 0 when no answer came, which the proxy message below depends on.
    if (get.status == 0)
        Curl().easy_getinfo(e, CURLINFO_RESPONSE_CODE, &get.status);

    // A write error counts as success only when the caller ended the transfer. The first exchange
    // of FetchUrlText depends on it: its onHead returns false for each answer, yet Perform has to
    // return true.
    const bool completed = finished && !transfer.overLimit &&
                           (result == CURLE_OK || (result == CURLE_WRITE_ERROR && get.stoppedByCaller));
    if (completed)
        return true;
    // Stop and time-out come first because in both cases the transfer is also unfinished, and the
    // general message would hide the reason.
    if (stoppedBeforeStart || (!finished && g_stopped))
        get.error = QStringLiteral("stopped");
    else if (timedOut)
        get.error = QStringLiteral("timed out");
    else if (!finished)
        get.error = QStringLiteral("transfer did not finish");
    else if (transfer.overLimit)
        get.error = QStringLiteral("body larger than %1 bytes").arg(get.options.maxBodyBytes);
    else
        get.error = QString::fromUtf8(errorText[0] ? errorText : Curl().easy_strerror(result));
    // Without an answer through a proxy, the proxy is the first suspect: the user's network may be
    // fine, and a message that says "no network" would send them the wrong way.
    if (get.proxy && get.status == 0 && get.error != u"stopped")
        get.error =
            QStringLiteral("no answer through the proxy %1: %2").arg(ProxyName(*get.proxy), get.error);
    // The flag has a meaning only together with a true result.
    get.stoppedByCaller = false;
    return false;
}

} // namespace
