/*
 * Carries a signal from its handler, where few calls are allowed, into the Qt event loop.
 * OnSignal() writes the number as one byte into a socket pair; the notifier wakes on the other end
 * and readSignal() emits it.
 */
#include "quitsignals.h"

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The write end of the pipe the handler reports through; a handler may do little more than write.
volatile std::sig_atomic_t g_writeFd = -1;

void OnSignal(int number)
{
    const unsigned char byte = static_cast<unsigned char>(number);
    if (g_writeFd >= 0) [[maybe_unused]]
        const ssize_t written = ::write(g_writeFd, &byte, 1);
}

} // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, m_fds) != 0)
        return;
    // Set before the handlers are installed, so that the first signal already finds its
    // descriptor.
    g_writeFd = m_fds[1];
    m_notifier = new QSocketNotifier(m_fds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readSignal);
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kSignals)
        ::sigaction(number, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    // Handlers go first, then the descriptors they write to.
    for (const int number : kSignals)
        std::signal(number, SIG_DFL);
    g_writeFd = -1;
    for (const int fd : m_fds) {
        if (fd >= 0)
            ::close(fd);
    }
}

void QuitSignals::readSignal()
{
    unsigned char byte = 0;
    // The socket does not block, so the loop ends once it is drained.
    while (::read(m_fds[0], &byte, 1) == 1)
        emit quitRequested(byte);
}
