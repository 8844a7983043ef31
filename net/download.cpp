/*
 * Fetches one URL into a file, running one Perform exchange per hop and judging the status itself.
 * While an exchange runs, onHead opens a QSaveFile for a 200 answer and onBody writes the blocks
 * to it; both work on variables of the current loop pass, so a redirect starts afresh. Once
 * Perform has returned, the write result, the optional check of the body and the time stamp follow
 * in that order, and commit comes last.
 */
#include "download.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include "curlapi.h"

#include <memory>

namespace {

constexpr int kMaxRedirects = 10;

const QList<QByteArray> kHeadersForExistingFile = {
    "Accept: */*",
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)",
};

bool Fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// The time of an HTTP date header, or an invalid time.
QDateTime HttpDate(const QByteArray &value)
{
    if (value.isEmpty() || !Curl().loaded)
        return {};
    // getdate gives -1 for a text it cannot read as a date; that becomes an invalid time, and the
    // caller then leaves the file's time alone.
    const time_t seconds = Curl().getdate(value.constData(), nullptr);
    return seconds == time_t(-1) ? QDateTime() : QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC);
}

} // namespace

bool DownloadFile(const QString &url, const QString &path, const HttpOptions &options, QString *error,
                  const BodyCheck &accept)
{
    QByteArray target = url.toUtf8();
    if (UrlScheme(target).isEmpty())
        target.prepend("http://");

    for (int redirects = 0;; ++redirects) {
        // Checked on each pass, so a redirect to another scheme, say ftp, ends here as well.
        const QByteArray scheme = UrlScheme(target);
        if (scheme != "http" && scheme != "https")
            return Fail(error, QStringLiteral("not an http or https URL: %1").arg(QString::fromUtf8(target)));

        HttpGet get;
        get.url = target;
        get.options = options;
        if (!path.isEmpty() && QFileInfo::exists(path))
            get.headers = kHeadersForExistingFile;

        std::unique_ptr<QSaveFile> file;
        QByteArray body; // kept only for accept
        get.onHead = [&](long status, const QByteArray &) {
            if (status != 200 || path.isEmpty())
                return false; // nothing of the body is wanted
            file = std::make_unique<QSaveFile>(path);
            // Unbuffered: a short write (a full disk) shows in write()'s result, where a buffered
            // flush would take it for success.
            if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
                file.reset();
                return false; // cannot be created: nothing is written
            }
            return true;
        };
        get.onBody = [&](const char *data, qsizetype size) {
            if (accept)
                body.append(data, size);
            // A short write returns false, which ends the transfer early; Perform still returns
            // true then, with stoppedByCaller set, and the 200 case below discards the file.
            return file && file->write(data, size) == size;
        };

        const bool answered = Perform(get);
        if (!answered) {
            if (file)
                file->cancelWriting();
            return Fail(error, get.error);
        }
        switch (get.status) {
        case 301:
        case 302:
        case 303: {
            const QByteArray location = HeaderValue(get.rawHeaders, "Location");
            if (location.isEmpty())
                return Fail(error, QStringLiteral("redirect (%1) without Location").arg(get.status));
            // redirects counts the hops already followed: passes 0 to 9 may each follow one, and
            // an eleventh redirect answer fails.
            if (redirects == kMaxRedirects)
                return Fail(error, QStringLiteral("more than %1 redirects").arg(kMaxRedirects));
            target = QUrl(QString::fromUtf8(target)).resolved(QUrl(QString::fromUtf8(location))).toEncoded();
            continue;
        }
        case 304:
            return true;
        case 200:
            // Without a path there is no file. stoppedByCaller is set then too, because onHead
            // declined the body, so it is looked at only when a file is open.
            if (file) {
                // A write that failed stopped the transfer early: keep nothing of it.
                if (get.stoppedByCaller || !file->flush()) {
                    file->cancelWriting();
                    Fail(error, QStringLiteral("cannot write %1: %2").arg(path, file->errorString()));
                    return true;
                }
                if (accept && !accept(body)) {
                    file->cancelWriting();
                    Fail(error, QStringLiteral("refused the content for %1").arg(path));
                    return true;
                }
                const QDateTime modified = HttpDate(HeaderValue(get.rawHeaders, "Last-Modified"));
                // Stamped after the last write, which would change the time again, and before
                // commit, which closes the file.
                if (modified.isValid())
                    file->setFileTime(modified, QFileDevice::FileModificationTime);
                if (!file->commit())
                    Fail(error, QStringLiteral("cannot write %1: %2").arg(path, file->errorString()));
            }
            return true;
        default:
            return Fail(error, QStringLiteral("HTTP status %1").arg(get.status));
        }
    }
}
