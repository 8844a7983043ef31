/*
 * Passes a text to an installed handler or, without one, to standard error. Message boxes and
 * notices have a handler each but share Swap, Tell and one mutex.
 */
#include "messagebox.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex g_mutex;
MessageBoxHandler g_handler;
MessageBoxHandler g_noticeHandler;

MessageBoxHandler Swap(MessageBoxHandler &installed, MessageBoxHandler handler)
{
    const std::lock_guard lock(g_mutex);
    std::swap(installed, handler);
    return handler;
}

void Tell(const MessageBoxHandler &installed, const QString &text)
{
    // The handler is copied under the lock and called after its release: it may block until a box
    // is closed, or install another handler, which would deadlock on a held mutex.
    MessageBoxHandler handler;
    {
        const std::lock_guard lock(g_mutex);
        handler = installed;
    }
    if (handler) {
        handler(text);
        return;
    }
    const QByteArray line = "zavu: " + text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

} // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    return Swap(g_handler, std::move(handler));
}

void ShowMessageBox(const QString &text)
{
    Tell(g_handler, text);
}

MessageBoxHandler SetNoticeHandler(MessageBoxHandler handler)
{
    return Swap(g_noticeHandler, std::move(handler));
}

void ShowNotice(const QString &text)
{
    Tell(g_noticeHandler, text);
}
