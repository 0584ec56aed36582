/*
 * Simulates one-shot timers on a clock moved by hand, kept in a map ordered by due time and then
 * serial number. singleShot() adds an entry, and destroying its handle cancels it.
 */
#include "platform/OrloFakeTimerSource.h"

namespace {

template <typename State> class FakeHandle final : public OrloTimerHandle {
public:
    FakeHandle(std::weak_ptr<State> state, std::pair<double, quint64> key)
        : m_state(std::move(state)), m_key(key) {}
    ~FakeHandle() override {
        // The weak pointer lets a handle outlive the source; erasing a key that has already fired
        // does nothing.
        if (auto s = m_state.lock())
            s->timers.erase(m_key);
    }

private:
    std::weak_ptr<State> m_state;
    std::pair<double, quint64> m_key;
};

} // namespace

OrloFakeTimerSource::OrloFakeTimerSource(double startSeconds) : m_state(std::make_shared<State>()) {
    m_state->now = startSeconds;
}

std::unique_ptr<OrloTimerHandle> OrloFakeTimerSource::singleShot(double seconds, std::function<void()> fire) {
    const std::pair<double, quint64> key{m_state->now + std::max(0.0, seconds), ++m_state->serial};
    m_state->timers.emplace(key, Timer{key.first, std::move(fire)});
    return std::make_unique<FakeHandle<State>>(m_state, key);
}

void OrloFakeTimerSource::advance(double seconds) {
    const double target = m_state->now + std::max(0.0, seconds);
    while (!m_state->timers.empty() && m_state->timers.begin()->first.first <= target) {
        auto it = m_state->timers.begin();
        // The clock shows the due time while a timer fires, so one set by a callback can still
        // fall within this advance: from 0, advance(10) runs a 4-second timer that rearms itself
        // at 4 and 8, then stops at 10.
        m_state->now = std::max(m_state->now, it->first.first);
        std::function<void()> fire = std::move(it->second.fire);
        m_state->timers.erase(it); // fired timers are gone even while their handle still exists
        if (fire)
            fire();
    }
    m_state->now = target;
}

double OrloFakeTimerSource::nextDueIn() const {
    if (m_state->timers.empty())
        return -1;
    return m_state->timers.begin()->first.first - m_state->now;
}
