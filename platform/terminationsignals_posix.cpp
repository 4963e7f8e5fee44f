#include "platform/terminationsignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The write end of the pair; the handler may do no more than write one byte to it.
int g_writeEnd = -1;

void onSignal(int signalNumber) {
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_writeEnd, &byte, 1);
}

} // namespace

// The self-pipe: the handler writes a byte, and the notifier reads it on the UI thread.
class TerminationSignals::Watch final {
public:
    int fds[2] = {-1, -1};
    QSocketNotifier* notifier = nullptr;
    struct sigaction previous[std::size(kSignals)] = {};
};

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
    , m_watch(new Watch) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_watch->fds) != 0)
        return;
    // A flood of signals must never block the handler.
    ::fcntl(m_watch->fds[0], F_SETFL, O_NONBLOCK);
    ::fcntl(m_watch->fds[1], F_SETFL, O_NONBLOCK);
    g_writeEnd = m_watch->fds[1];
    m_watch->notifier = new QSocketNotifier(m_watch->fds[0], QSocketNotifier::Read, this);
    connect(m_watch->notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[64];
        int first = 0;
        for (ssize_t n; (n = ::read(m_watch->fds[0], bytes, sizeof bytes)) > 0;)
            if (first == 0)
                first = bytes[0];
        if (first != 0)
            emit requested(first);
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &m_watch->previous[i]);
}

TerminationSignals::~TerminationSignals() {
    if (m_watch->notifier) {
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &m_watch->previous[i], nullptr);
        g_writeEnd = -1;
        delete m_watch->notifier;
        ::close(m_watch->fds[0]);
        ::close(m_watch->fds[1]);
    }
    delete m_watch;
}
