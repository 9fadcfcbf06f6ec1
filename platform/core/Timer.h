// A periodic timer component driven by the program's main loop.
//
// The main loop is a seam: a backend factory decides how timers are scheduled.
// Without a GUI the manual loop below drives them (tests advance it by hand);
// the GUI installs a backend on its event loop. Ticks always arrive on the thread
// that runs the loop.
#pragma once

#include <functional>
#include <memory>

#include "platform/core/Component.h"
#include "platform/core/Strings.h"

class TTimer;

// Schedules one timer: Start(interval) (re)arms it, Stop() disarms it; when the
// interval has passed the backend calls TTimer::Tick and keeps it armed.
class TTimerBackend {
public:
    virtual ~TTimerBackend() = default;
    virtual void Start(unsigned intervalMs) = 0;
    virtual void Stop() = 0;
};

using TTimerBackendFactory = std::function<std::unique_ptr<TTimerBackend>(TTimer&)>;

// Installs the backend of timers created from now on; an empty factory restores
// the manual loop.
void SetTimerBackendFactory(TTimerBackendFactory factory);

class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* owner = nullptr);
    ~TTimer() override;

    unsigned Interval() const { return m_interval; }
    void SetInterval(unsigned intervalMs);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);

    // Called by the backend when the interval has passed: runs OnTimer when enabled.
    void Tick();

    TNotifyEvent OnTimer;

private:
    void Reschedule();

    unsigned m_interval = 1000;
    bool m_enabled = true;
    std::unique_ptr<TTimerBackend> m_backend;
};

// The main loop of programs without a GUI, and of tests: time only moves when
// Advance is called, and timers fire in order of their due time.
namespace ManualTimerLoop {
// Moves the clock forward, firing every due timer (a timer may fire several times).
void Advance(unsigned ms);
// The clock's current value in milliseconds since the program started.
unsigned long long Now();
// How many timers are armed now.
int ArmedCount();
} // namespace ManualTimerLoop
