#pragma once

#include "http.h"

#include <QByteArrayView>
#include <QString>

#include <memory>

// Reads one web page as text. The body is read line by line (a line ends after a line feed, or after
// 20,478 bytes; carriage returns are dropped) and its code page settled from the page itself: a line
// naming utf-8, or gb2312/gbk, decides; otherwise a guess on the first line. A stop marker ends the
// reading shortly after its first appearance, and the text then starts at the marker.

// How a page's bytes are read as text.
enum class PageEncoding {
    Gbk, // the code page of Chinese pages that are not UTF-8
    Utf8,
};

inline constexpr qsizetype kLongestLine = 20'478;

// What the user is told of a site that asks for credentials (an answer of 401): the widget has none
// to give. The fetch only reports it (FetchReport::accessDenied); its caller decides who is told.
inline constexpr auto kAccessDeniedText = u"Access to the secured http site is denied!";

// The encoding the raw bytes of one line suggest.
PageEncoding GuessPageEncoding(QByteArrayView lineBytes);

// Turns a page body, handed over in blocks as the network delivers it, into the fetch's text.
class PageText
{
public:
    explicit PageText(const QString &stopMarker = {});
    ~PageText();
    PageText(const PageText &) = delete;
    PageText &operator=(const PageText &) = delete;

    // Takes the next block; false once the stop marker has been read and no more is wanted.
    bool feed(QByteArrayView block);
    // The text of everything fed, after the last line (which may lack its line feed).
    QString finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

struct FetchReport
{
    long status = 0;           // of the exchange that decided, 0 when none answered
    qint64 bytesReceived = 0;  // body bytes received in the end
    QString error;             // why the fetch failed; empty when it succeeded
    bool accessDenied = false; // the first answer was 401: the site wants credentials
};

// Fetches url (http only) and stores the decoded body in text; false, with the reason in report (when
// given), on failure, and text keeps its value. Every fetch sends its GET twice: the first answer is
// checked (a 401 is reported as accessDenied, a redirect answer must name a Location), only the second
// one's body is read and it must be 200.
bool FetchUrlText(const QString &url, QString &text, const QString &stopMarker = {},
                  const HttpOptions &options = DefaultFetchOptions(), FetchReport *report = nullptr);
