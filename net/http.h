#pragma once

#include "core/transferoptions.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// The HTTP operations the widget's fetches and downloads are built on: one blocking GET over libcurl
// with its own handle, precise time-outs, proxies from http_proxy/no_proxy, and a process-wide stop
// that ends every transfer in progress within a fraction of a second.

// Process-wide defaults of text fetches and of file downloads; the program sets them from its
// settings at start-up, before any weather cycle runs.
HttpOptions DefaultFetchOptions();
HttpOptions DefaultDownloadOptions();
void SetDefaultFetchOptions(const HttpOptions &options);
void SetDefaultDownloadOptions(const HttpOptions &options);

// Loads and initialises libcurl once for the process (thread-safe); every transfer does it when
// needed, so the widget leaves it to its first cycle.
void InitHttp();

// Ends every transfer in progress and makes every later one fail at once (closing the widget).
void StopAllTransfers();
// Lets transfers run again after StopAllTransfers (tests).
void ResumeTransfers();
bool TransfersStopped();
// Waits for the given time; returns early, with false, once transfers are stopped.
bool SleepUnlessStopped(Milliseconds duration);

// A weather cycle (its transfers, its gateway's sockets and threads, the files it reads) needs this
// many files open at once, with room to spare.
inline constexpr int kLeastOpenFiles = 32;
// Raises the process's limit of open files to kLeastOpenFiles where it is lower and the hard limit
// allows; otherwise says why a cycle cannot run ("only 12 files may be open at once (ulimit -n) ...").
// Empty when the limit is enough.
QString RaiseOpenFilesLimit();

// With verbose on, every exchange is described on standard error (URL, status, bytes, time).
void SetHttpVerbose(bool on);
bool HttpVerbose();
// Text never to be printed (the built-in gateway's secret in its URLs): verbose output, and whatever
// passes through MaskHidden, shows <secret> instead.
void HideInOutput(const QByteArray &text);
QByteArray MaskHidden(QByteArray text);

// "http", "https" or empty when text is not an absolute URL with an authority.
QByteArray UrlScheme(const QByteArray &url);

// The proxy a request to url goes through, as libcurl takes it from the environment: http_proxy for
// http, https_proxy (or HTTPS_PROXY) for https, else all_proxy (or ALL_PROXY); none for a host that
// no_proxy (or NO_PROXY) names, nor for this machine's loopback (localhost, 127.0.0.0/8, ::1), which
// a proxy elsewhere cannot reach: the built-in gateway is always asked directly.
struct Proxy
{
    QByteArray url;
    QByteArray variable; // the one that names it
};
std::optional<Proxy> ProxyFor(const QByteArray &url);
// "http://proxy:3128 (http_proxy)": how a message names the proxy.
QString ProxyName(const Proxy &proxy);

struct HttpGet
{
    // What to ask.
    QByteArray url;
    QList<QByteArray> headers;    // "Name: value" lines; each replaces libcurl's own of that name
    bool followRedirects = false; // to http and https URLs only, at most 10 in a row
    bool connectOnly = false;     // only make the connection: nothing is sent
    HttpOptions options;
    // Receives the body as it arrives; returns false to stop reading (not a failure).
    std::function<bool(const char *data, qsizetype size)> onBody;
    // Called once the head of the final answer is in; returns false to stop before the body.
    std::function<bool(long status, const QByteArray &rawHeaders)> onHead;

    // What happened.
    long status = 0;       // of the final answer; 0 when none arrived
    QByteArray rawHeaders; // the final answer's header lines, CR LF ends kept
    qint64 bodyBytes = 0;  // body bytes received
    bool stoppedByCaller = false;
    QString error; // empty when the exchange completed or the caller stopped it
    // The proxy the request went through; when it brought no answer (status 0), the error names it.
    std::optional<Proxy> proxy;
};

// Runs the GET; true when an answer arrived and was read as far as the caller wanted.
bool Perform(HttpGet &get);

// The value of the first header named name (case-insensitive) in rawHeaders; null when absent.
QByteArray HeaderValue(const QByteArray &rawHeaders, QByteArrayView name);
