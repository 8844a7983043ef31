#pragma once

#include <QFile>
#include <QStringList>

#include <chrono>
#include <future>
#include <optional>
#include <type_traits>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

// Runs work on a thread and gives its result, or nothing when it did not end within the time: a call
// that blocks on a FIFO then fails its test instead of hanging the run. The FIFOs named are opened for
// reading and writing at that point and closed again, which releases an open() or a read() blocked on
// them, so the thread ends and the test can go on to its failure.
template <typename Work>
std::optional<std::invoke_result_t<Work>> WithinSeconds(int seconds, Work work, const QStringList &fifos = {})
{
    auto future = std::async(std::launch::async, std::move(work));
    if (future.wait_for(std::chrono::seconds(seconds)) == std::future_status::ready)
        return future.get();
    for (const QString &fifo : fifos) {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }
    future.wait();
    return std::nullopt;
}
