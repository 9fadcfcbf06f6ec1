// SIGTERM and SIGINT (a desktop log-out, Ctrl+C) turned into a call on the main thread, so
// that the program ends through its own closing (a running import commits, the
// connection goes) instead of the default end, which skips every destructor.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

// One at a time. The handler only writes a byte into a pipe (all a signal handler may
// safely do); the event loop reads it and calls `onSignal`.
class TTerminationSignals {
public:
    explicit TTerminationSignals(std::function<void()> onSignal);
    TTerminationSignals(const TTerminationSignals&) = delete;
    TTerminationSignals& operator=(const TTerminationSignals&) = delete;
    // Gives the two signals their default end again.
    ~TTerminationSignals();

private:
    std::function<void()> m_onSignal;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
