#include "fetch.h"

#include "calendar/codepage.h"
#include "core/messagebox.h"

#include <cstring>
#include <utility>
#include <vector>

namespace {

const QList<QByteArray> kRequestHeaders = {
    "Accept: text/*",
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)",
    "Connection: Keep-Alive",
};

// Splits a byte stream into lines: up to and including a line feed, or kLongestLine bytes; carriage
// returns are dropped and do not count.
class LineReader
{
public:
    // Feeds bytes; calls onLine(line) for each complete line until it returns false. Returns false
    // once a line was refused.
    template <typename OnLine> bool feed(const char *data, qsizetype size, OnLine &&onLine)
    {
        const char *end = data + size;
        while (data < end) {
            const char *lineFeed = static_cast<const char *>(std::memchr(data, '\n', size_t(end - data)));
            const char *stop = lineFeed ? lineFeed + 1 : end;
            for (const char *p = data; p < stop; ++p) {
                if (*p == '\r')
                    continue;
                m_line.append(*p);
                if (*p == '\n' || m_line.size() == kLongestLine) {
                    if (!onLine(std::as_const(m_line)))
                        return false;
                    m_line.clear();
                }
            }
            data = stop;
        }
        return true;
    }

    // The last line, which may lack its line feed.
    template <typename OnLine> void finish(OnLine &&onLine)
    {
        if (!m_line.isEmpty())
            onLine(std::as_const(m_line));
        m_line.clear();
    }

private:
    QByteArray m_line;
};

// A line is decoded as a NUL-terminated string: what follows a NUL byte is not text.
QByteArrayView UpToNul(QByteArrayView line)
{
    const qsizetype nul = line.indexOf('\0');
    return nul < 0 ? line : line.first(nul);
}

QString Decode(QByteArrayView bytes, int codePage)
{
    return codePage == CP_UTF8 ? QString::fromUtf8(bytes) : GbkToText(bytes);
}

// Does the line, decoded in the ANSI code page and lower-cased, contain keyword (ASCII, lower case)?
// The keyword's characters can only come from single bytes, so the raw bytes must hold them too;
// only then is the line decoded to make sure.
bool LineNamesKeyword(QByteArrayView line, QByteArrayView keyword)
{
    if (!line.toByteArray().toLower().contains(keyword))
        return false;
    return GbkToText(line).toLower().contains(QLatin1StringView(keyword.data(), keyword.size()));
}

// Turns the lines of a body into the fetch's text.
class PageDecoder
{
public:
    explicit PageDecoder(const QString &stopMarker) : m_stopMarker(stopMarker) {}

    // Takes the next line; false when the fetch should read no further.
    bool addLine(QByteArrayView line)
    {
        if (m_stopped)
            return false; // a line read after the marker is dropped
        if (m_codePage == kUnsettled)
            return settle(line), true;
        // Look for the marker in the text gathered so far (the part not searched yet).
        if (!m_stopMarker.isEmpty()) {
            const qsizetype from = std::max<qsizetype>(0, m_searchedUpTo - m_stopMarker.size() + 1);
            const qsizetype at = m_text.indexOf(m_stopMarker, from);
            m_searchedUpTo = m_text.size();
            if (at >= 0) {
                m_text.remove(0, at);
                m_text += Decode(UpToNul(line), m_codePage);
                m_stopped = true;
                return false;
            }
        }
        m_text += Decode(UpToNul(line), m_codePage);
        return true;
    }

    QString finish()
    {
        if (m_codePage == kUnsettled)
            settleAs(m_guess == CP_UTF8 ? CP_UTF8 : CP_ACP);
        return m_text;
    }

private:
    static constexpr int kUnsettled = -1;

    void settle(QByteArrayView line)
    {
        m_raw += UpToNul(line);
        m_lineEnds.push_back(m_raw.size());
        if (LineNamesKeyword(line, "utf-8"))
            settleAs(CP_UTF8);
        else if (LineNamesKeyword(line, "gb2312") || LineNamesKeyword(line, "gbk"))
            settleAs(CP_ACP);
        else if (m_guess == kUnsettled)
            m_guess = GuessCodePage(line);
    }

    // The lines read so far become text: as one UTF-8 run, or line by line in the ANSI code page.
    void settleAs(int codePage)
    {
        m_codePage = codePage;
        if (codePage == CP_UTF8) {
            m_text = QString::fromUtf8(m_raw);
        } else {
            qsizetype start = 0;
            for (qsizetype end : m_lineEnds) {
                m_text += GbkToText(QByteArrayView(m_raw).sliced(start, end - start));
                start = end;
            }
        }
        m_raw = QByteArray();
        m_lineEnds = {};
    }

    QString m_stopMarker;
    int m_codePage = kUnsettled;
    int m_guess = kUnsettled;
    QByteArray m_raw;                  // the lines read before the code page is settled
    std::vector<qsizetype> m_lineEnds; // where each of them ends in m_raw
    QString m_text;
    qsizetype m_searchedUpTo = 0;
    bool m_stopped = false;
};

bool Fail(FetchReport *report, const HttpGet &get, const QString &error)
{
    if (report)
        *report = {get.status, get.bodyBytes, error};
    return false;
}

} // namespace

int GuessCodePage(QByteArrayView line)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(line[i]); };
    if (line.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF)
        return CP_UTF8;
    if (line.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE && (line.size() < 3 || byte(2) != 0xFF))
        return CP_UTF8;
    for (qsizetype i = 4; i < line.size(); ++i) {
        if (byte(i) > 0xE0)
            return CP_UTF8;
        if (byte(i) > 0x80)
            return CP_ACP;
    }
    return CP_ACP;
}

bool FetchUrlText(const QString &url, QString &text, const QString &stopMarker, const HttpOptions &options,
                  FetchReport *report)
{
    HttpGet get;
    get.url = url.toUtf8();
    get.headers = kRequestHeaders;
    get.followRedirects = true;
    get.options = options;
    if (UrlScheme(get.url) != "http")
        return Fail(report, get, QStringLiteral("not an http URL"));

    // First exchange: only its head is read.
    get.onHead = [](long, const QByteArray &) { return false; };
    if (!Perform(get))
        return Fail(report, get, get.error);
    if (get.status == 401)
        ShowMessageBox(QString::fromUtf16(kAccessDeniedText));
    if ((get.status == 301 || get.status == 302 || get.status == 303) &&
        HeaderValue(get.rawHeaders, "Location").isNull())
        return Fail(report, get, QStringLiteral("redirect (%1) without Location").arg(get.status));

    // Second exchange: the body, if the answer is 200.
    LineReader lines;
    PageDecoder page(stopMarker);
    get.onHead = [](long status, const QByteArray &) { return status == 200; };
    get.onBody = [&](const char *data, qsizetype size) {
        return lines.feed(data, size, [&](QByteArrayView line) { return page.addLine(line); });
    };
    if (!Perform(get))
        return Fail(report, get, get.error);
    if (get.status != 200)
        return Fail(report, get, QStringLiteral("HTTP status %1").arg(get.status));
    lines.finish([&](QByteArrayView line) { page.addLine(line); });
    text = page.finish();
    if (report)
        *report = {get.status, get.bodyBytes, {}};
    return true;
}
