// SIGTERM, SIGINT and SIGHUP (a desktop log-out, Ctrl+C, a closed terminal) turned into a
// call on the main thread, so that the program ends through its own closing (a running
// import commits, the connection goes) instead of the default end, which skips every
// destructor. A second signal ends the program at once: the user insists, or the closing
// hangs.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

// One at a time. The first signal only writes a byte into a pipe (all a signal handler may
// safely do); the event loop reads it and calls `onSignal`. Any later signal, wherever the
// program is (the event loop may not turn again while it closes), gets the signal's default
// action at once: the process ends by that signal.
class TTerminationSignals {
public:
    explicit TTerminationSignals(std::function<void()> onSignal);
    TTerminationSignals(const TTerminationSignals&) = delete;
    TTerminationSignals& operator=(const TTerminationSignals&) = delete;
    // Gives the signals their default end again.
    ~TTerminationSignals();

private:
    std::function<void()> m_onSignal;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
