#pragma once

#include "platform/OrloTimerSource.h"

#include <map>
#include <memory>

// A clock that moves only when a test says so; advance() fires the timers that fall due, in order.
class OrloFakeTimerSource final : public OrloTimerSource {
public:
    explicit OrloFakeTimerSource(double startSeconds = 1'700'000'000.0);

    double nowSeconds() const override { return m_state->now; }
    std::unique_ptr<OrloTimerHandle> singleShot(double seconds, std::function<void()> fire) override;

    void advance(double seconds);
    void setNow(double seconds) { m_state->now = seconds; }
    int pendingCount() const { return static_cast<int>(m_state->timers.size()); }
    // Seconds until the next timer falls due; negative when none is pending.
    double nextDueIn() const;

private:
    struct Timer {
        double due = 0;
        std::function<void()> fire;
    };
    struct State {
        double now = 0;
        quint64 serial = 0;
        std::map<std::pair<double, quint64>, Timer> timers; // ordered by due time, then creation
    };
    std::shared_ptr<State> m_state;
};
