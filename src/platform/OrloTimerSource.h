#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

// A pending one-shot timer; destroying the handle cancels it.
class OrloTimerHandle {
public:
    virtual ~OrloTimerHandle() = default;
};

// Wall clock and one-shot timers, injectable so that tests can drive time by hand
// (OrloFakeTimerSource). Timers fire on the thread that created them (the GUI thread here).
class OrloTimerSource {
public:
    virtual ~OrloTimerSource() = default;

    virtual double nowSeconds() const = 0; // seconds since 1970
    [[nodiscard]] virtual std::unique_ptr<OrloTimerHandle> singleShot(double seconds,
                                                                      std::function<void()> fire) = 0;

    // The real clock and QTimer-based timers; shared, lives for the process.
    static std::shared_ptr<OrloTimerSource> system();
    // What the views schedule their delayed actions with: system() unless a test installed its own
    // (nullptr restores system()). GUI thread only.
    static std::shared_ptr<OrloTimerSource> forViews();
    static void setForViews(std::shared_ptr<OrloTimerSource> timers);
};
