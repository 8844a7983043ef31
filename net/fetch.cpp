#include "fetch.h"

#include "places/codepage.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace {

const QList<QByteArray> kRequestHeaders = {
    "Accept: text/*",
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)",
    "Connection: Keep-Alive",
};

// Splits a byte stream into lines: up to and including a line feed, or kLongestLine bytes; carriage
// returns are dropped and do not count. A line that arrives whole is passed on without a copy.
class LineReader
{
public:
    // Feeds bytes; calls onLine(line, inBlock) for each complete line until it returns false, inBlock
    // telling whether the line lies in the given bytes (rather than in the reader's own buffer).
    // Returns false once a line was refused.
    template <typename OnLine> bool feed(const char *data, qsizetype size, OnLine &&onLine)
    {
        const char *const end = data + size;
        while (data < end) {
            const auto *lineFeed = static_cast<const char *>(std::memchr(data, '\n', size_t(end - data)));
            const char *const segmentEnd = lineFeed ? lineFeed + 1 : end;
            const qsizetype length = segmentEnd - data;
            if (lineFeed && m_line.isEmpty() && length <= kLongestLine &&
                !std::memchr(data, '\r', size_t(length))) {
                if (!onLine(QByteArrayView(data, length), true))
                    return false;
                data = segmentEnd;
                continue;
            }
            // Gather the segment, leaving out carriage returns and cutting at the longest line.
            for (const char *p = data; p < segmentEnd;) {
                const auto *cr = static_cast<const char *>(std::memchr(p, '\r', size_t(segmentEnd - p)));
                const char *const runEnd = cr ? cr : segmentEnd;
                const qsizetype take = std::min<qsizetype>(runEnd - p, kLongestLine - m_line.size());
                m_line.append(p, take);
                p += take;
                if (p == cr)
                    ++p;
                if (m_line.size() == kLongestLine || (!m_line.isEmpty() && m_line.back() == '\n')) {
                    if (!onLine(QByteArrayView(m_line), false))
                        return false;
                    m_line.clear();
                }
            }
            data = segmentEnd;
        }
        return true;
    }

    // The last line, which may lack its line feed.
    template <typename OnLine> void finish(OnLine &&onLine)
    {
        if (!m_line.isEmpty())
            onLine(QByteArrayView(m_line), false);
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

// Decodes bytes onto the end of text. Each call stands alone: nothing carries over between lines.
void AppendDecoded(QString &text, QByteArrayView bytes, PageEncoding encoding)
{
    if (encoding != PageEncoding::Utf8) {
        AppendGbkToText(text, bytes);
        return;
    }
    // A byte order mark is a character like any other here: where a line or run of lines starts must
    // not change the text.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    const qsizetype oldSize = text.size();
    const qsizetype room = decoder.requiredSpace(bytes.size());
    if (text.capacity() < oldSize + room)
        text.reserve(std::max(oldSize + room, text.capacity() * 2));
    text.resize(oldSize + room);
    const QChar *end = decoder.appendToBuffer(text.data() + oldSize, bytes);
    text.truncate(end - text.constData());
}

// Does the line, decoded in the ANSI code page and lower-cased, contain keyword (ASCII, lower case)?
// The keyword's characters can only come from single bytes, so the raw bytes must hold them too;
// only then is the line decoded to make sure.
bool LineNamesKeyword(QByteArrayView line, QByteArrayView keyword)
{
    line = UpToNul(line);
    if (!line.toByteArray().toLower().contains(keyword))
        return false;
    return GbkToText(line).toLower().contains(QLatin1StringView(keyword.data(), keyword.size()));
}

// Turns the lines of a body into the fetch's text.
class PageDecoder
{
public:
    explicit PageDecoder(const QString &stopMarker) : m_stopMarker(stopMarker) {}

    // Takes the next line; false when the fetch should read no further. A line inBlock stays valid
    // until the next flush.
    bool addLine(QByteArrayView line, bool inBlock = false)
    {
        if (m_stopped)
            return false; // a line read after the marker is dropped
        if (!m_encoding)
            return settle(line), true;
        // Look for the marker in the text gathered so far (the part not searched yet).
        if (!m_stopMarker.isEmpty()) {
            const qsizetype from = std::max<qsizetype>(0, m_searchedUpTo - m_stopMarker.size() + 1);
            const qsizetype at = m_text.indexOf(m_stopMarker, from);
            m_searchedUpTo = m_text.size();
            if (at >= 0) {
                m_text.remove(0, at);
                AppendDecoded(m_text, UpToNul(line), *m_encoding);
                m_stopped = true;
                return false;
            }
        }
        if (m_stopMarker.isEmpty() && inBlock && line.endsWith('\n') && !line.contains('\0')) {
            // Whole lines that follow each other in the network block decode alike in one run.
            if (!m_pending.isEmpty() && m_pending.data() + m_pending.size() == line.data())
                m_pending = QByteArrayView(m_pending.data(), m_pending.size() + line.size());
            else
                flush(), m_pending = line;
            return true;
        }
        flush();
        AppendDecoded(m_text, UpToNul(line), *m_encoding);
        return true;
    }

    // Decodes the lines held back; due before the block they lie in goes away.
    void flush()
    {
        if (!m_pending.isEmpty())
            AppendDecoded(m_text, m_pending, *m_encoding);
        m_pending = {};
    }

    QString finish()
    {
        flush();
        if (!m_encoding)
            settleAs(m_guess.value_or(PageEncoding::Gbk));
        return m_text;
    }

private:
    void settle(QByteArrayView line)
    {
        m_raw += UpToNul(line);
        m_lineEnds.push_back(m_raw.size());
        if (LineNamesKeyword(line, "utf-8"))
            settleAs(PageEncoding::Utf8);
        else if (LineNamesKeyword(line, "gb2312") || LineNamesKeyword(line, "gbk"))
            settleAs(PageEncoding::Gbk);
        else if (!m_guess)
            m_guess = GuessPageEncoding(line);
    }

    // The lines read so far become text: as one UTF-8 run, or line by line as GBK.
    void settleAs(PageEncoding encoding)
    {
        m_encoding = encoding;
        if (encoding == PageEncoding::Utf8) {
            AppendDecoded(m_text, m_raw, PageEncoding::Utf8);
        } else {
            qsizetype start = 0;
            for (qsizetype end : m_lineEnds) {
                AppendGbkToText(m_text, QByteArrayView(m_raw).sliced(start, end - start));
                start = end;
            }
        }
        m_raw = QByteArray();
        m_lineEnds = {};
    }

    QString m_stopMarker;
    std::optional<PageEncoding> m_encoding; // unset until a line settles it
    std::optional<PageEncoding> m_guess;
    QByteArray m_raw;                  // the lines read before the code page is settled
    std::vector<qsizetype> m_lineEnds; // where each of them ends in m_raw
    QString m_text;
    qsizetype m_searchedUpTo = 0;
    bool m_stopped = false;
    QByteArrayView m_pending; // whole lines of the current block not decoded yet
};

bool Fail(FetchReport *report, const HttpGet &get, const QString &error, bool accessDenied = false)
{
    if (report)
        *report = {get.status, get.bodyBytes, error, accessDenied};
    return false;
}

} // namespace

struct PageText::State
{
    explicit State(const QString &stopMarker) : page(stopMarker) {}
    LineReader lines;
    PageDecoder page;
};

PageText::PageText(const QString &stopMarker) : m_state(std::make_unique<State>(stopMarker)) {}

PageText::~PageText() = default;

bool PageText::feed(QByteArrayView block)
{
    const bool more = m_state->lines.feed(block.data(), block.size(), [&](QByteArrayView line, bool inBlock) {
        return m_state->page.addLine(line, inBlock);
    });
    m_state->page.flush();
    return more;
}

QString PageText::finish()
{
    m_state->lines.finish([&](QByteArrayView line, bool) { m_state->page.addLine(line); });
    return m_state->page.finish();
}

PageEncoding GuessPageEncoding(QByteArrayView line)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(line[i]); };
    if (line.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF)
        return PageEncoding::Utf8;
    if (line.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE && (line.size() < 3 || byte(2) != 0xFF))
        return PageEncoding::Utf8;
    for (qsizetype i = 4; i < line.size(); ++i) {
        if (byte(i) > 0xE0)
            return PageEncoding::Utf8;
        if (byte(i) > 0x80)
            return PageEncoding::Gbk;
    }
    return PageEncoding::Gbk;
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
    const bool accessDenied = get.status == 401;
    if ((get.status == 301 || get.status == 302 || get.status == 303) &&
        HeaderValue(get.rawHeaders, "Location").isNull())
        return Fail(report, get, QStringLiteral("redirect (%1) without Location").arg(get.status));

    // Second exchange: the body, if the answer is 200.
    PageText page(stopMarker);
    get.onHead = [](long status, const QByteArray &) { return status == 200; };
    get.onBody = [&](const char *data, qsizetype size) { return page.feed(QByteArrayView(data, size)); };
    if (!Perform(get))
        return Fail(report, get, get.error, accessDenied);
    if (get.status != 200)
        return Fail(report, get, QStringLiteral("HTTP status %1").arg(get.status), accessDenied);
    text = page.finish();
    if (report)
        *report = {get.status, get.bodyBytes, {}, accessDenied};
    return true;
}
