/*
 * Brings a termination signal from its handler to the event loop through a pipe: the handler
 * writes one byte, the notifier wakes on it and runs the callback. The pipe and the counter are
 * file-wide because a handler has no object to work on.
 */
#include "platform/gui/TerminationSignals.h"

#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

#include "platform/gui/WindowKit.h"

namespace {

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

int signalPipe[2] = {-1, -1};
// Lock-free, so the handler may count on any thread, two signals at a time included.
std::atomic<int> signalsReceived{0};
static_assert(std::atomic<int>::is_always_lock_free);

void SetDisposition(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

void WriteSignal(int signal) {
    // fetch_add gives the count before this signal: 0 for the first, which goes to the pipe, 1 or
    // more for later ones.
    if (signalsReceived.fetch_add(1) > 0) {
        // The signal is blocked while its handler runs: it ends the process as soon as the
        // handler returns.
        SetDisposition(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    // The handler may have interrupted code that is about to read errno.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

TTerminationSignals::TTerminationSignals(std::function<void()> onSignal)
    : m_onSignal(std::move(onSignal)) {
    if (signalPipe[0] >= 0) {
        throw std::logic_error("the termination signals are taken already");
    }
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error("no pipe for the termination signals");
    }
    m_notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    Connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
        char bytes[16];
        // Empties the pipe; being non-blocking, it ends the loop with -1 instead of waiting for
        // more.
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        m_onSignal();
    });
    signalsReceived = 0;
    // Last, once the pipe, the notifier and the counter are ready for a signal.
    for (int signal : kTerminationSignals) {
        SetDisposition(signal, WriteSignal);
    }
}

TTerminationSignals::~TTerminationSignals() {
    // The handlers go before the pipe they write to is closed.
    for (int signal : kTerminationSignals) {
        SetDisposition(signal, SIG_DFL);
    }
    m_notifier.reset();
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}
