/*
 * Supplies wall-clock time and cancellable one-shot timers built on QTimer, plus a replaceable
 * source that falls back to the shared system one.
 */
#include "platform/OrloTimerSource.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

namespace {

class QtTimerHandle final : public OrloTimerHandle {
public:
    QtTimerHandle(double seconds, std::function<void()> fire) : m_timer(new QTimer) {
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer.data(), &QTimer::timeout, m_timer.data(), std::move(fire));
        // Rounds to the nearest millisecond and takes a negative delay as zero: 0.0016 s gives 2
        // ms.
        m_timer->start(static_cast<int>(std::max(0.0, seconds) * 1000.0 + 0.5));
    }
    ~QtTimerHandle() override {
        // The handle may be dropped from inside its own timeout.
        if (m_timer) {
            // deleteLater() leaves the timer alive until the event loop comes round, so it is
            // stopped first or it could still fire after the cancel.
            m_timer->stop();
            m_timer->deleteLater();
        }
    }

private:
    QPointer<QTimer> m_timer;
};

class SystemTimerSource final : public OrloTimerSource {
public:
    double nowSeconds() const override { return QDateTime::currentMSecsSinceEpoch() / 1000.0; }
    std::unique_ptr<OrloTimerHandle> singleShot(double seconds, std::function<void()> fire) override {
        return std::make_unique<QtTimerHandle>(seconds, std::move(fire));
    }
};

} // namespace

std::shared_ptr<OrloTimerSource> OrloTimerSource::system() {
    static const std::shared_ptr<OrloTimerSource> instance = std::make_shared<SystemTimerSource>();
    return instance;
}

namespace {

std::shared_ptr<OrloTimerSource> &viewSlot() {
    static std::shared_ptr<OrloTimerSource> installed;
    return installed;
}

} // namespace

std::shared_ptr<OrloTimerSource> OrloTimerSource::forViews() {
    // Looked up anew on each call, so a newly installed source serves the requests that follow,
    // not timers already pending.
    return viewSlot() ? viewSlot() : system();
}

void OrloTimerSource::setForViews(std::shared_ptr<OrloTimerSource> timers) {
    viewSlot() = std::move(timers);
}
