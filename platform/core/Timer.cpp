/*
 * Runs each timer through a backend that a replaceable factory supplies at construction. The
 * setters pass through Reschedule, which arms or disarms that backend, and a due backend calls
 * back into Tick. With no factory set, the backends share one list and one clock, which stands
 * still until Advance moves it.
 */
#include "platform/core/Timer.h"

#include <algorithm>
#include <vector>

namespace {

class ManualBackend;

struct ManualLoopState {
    unsigned long long now = 0;
    std::vector<ManualBackend*> armed;
};

ManualLoopState& Loop() {
    static ManualLoopState state;
    return state;
}

class ManualBackend : public TTimerBackend {
public:
    explicit ManualBackend(TTimer& timer) : m_timer(timer) {}
    ~ManualBackend() override { Stop(); }

    void Start(unsigned intervalMs) override {
        // Leaves the list first, so that re-arming never enters the same backend twice.
        Stop();
        // At least 1: a zero step would leave m_due in place and Advance would never end.
        m_interval = std::max(1u, intervalMs);
        m_due = Loop().now + m_interval;
        Loop().armed.push_back(this);
    }
    void Stop() override {
        auto& armed = Loop().armed;
        armed.erase(std::remove(armed.begin(), armed.end(), this), armed.end());
    }

    unsigned long long Due() const { return m_due; }
    void Fire() {
        // Moved before the tick, so that a handler which re-arms the timer has the last word. With
        // interval 30, Advance(100) from 0 fires at 30, 60 and 90 and leaves 120 due.
        m_due += m_interval;
        m_timer.Tick();
    }

private:
    TTimer& m_timer;
    unsigned m_interval = 1;
    unsigned long long m_due = 0;
};

TTimerBackendFactory& Factory() {
    static TTimerBackendFactory factory;
    return factory;
}

} // namespace

void SetTimerBackendFactory(TTimerBackendFactory factory) { Factory() = std::move(factory); }

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
    m_backend = Factory() ? Factory()(*this) : std::make_unique<ManualBackend>(*this);
    Reschedule();
}

TTimer::~TTimer() { m_backend.reset(); }

void TTimer::SetInterval(unsigned intervalMs) {
    if (intervalMs != m_interval) {
        m_interval = intervalMs;
        Reschedule();
    }
}

void TTimer::SetEnabled(bool enabled) {
    if (enabled != m_enabled) {
        m_enabled = enabled;
        Reschedule();
    }
}

void TTimer::Reschedule() {
    if (m_enabled && m_interval > 0) {
        m_backend->Start(m_interval);
    } else {
        m_backend->Stop();
    }
}

void TTimer::Tick() {
    if (m_enabled && OnTimer) {
        OnTimer(this);
    }
}

namespace ManualTimerLoop {

void Advance(unsigned ms) {
    ManualLoopState& loop = Loop();
    unsigned long long target = loop.now + ms;
    for (;;) {
        // Searched anew each round, because a handler can change the list.
        auto next = std::min_element(loop.armed.begin(), loop.armed.end(),
                                     [](ManualBackend* a, ManualBackend* b) { return a->Due() < b->Due(); });
        if (next == loop.armed.end() || (*next)->Due() > target) {
            break;
        }
        // Set before firing, so that a timer started in the handler counts from this moment, not
        // from target.
        loop.now = (*next)->Due();
        (*next)->Fire();
    }
    loop.now = target;
}

unsigned long long Now() { return Loop().now; }
int ArmedCount() { return static_cast<int>(Loop().armed.size()); }

} // namespace ManualTimerLoop
