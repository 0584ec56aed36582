/*
 * Holds the process-wide factory for path monitors and creates monitors from it, falling back to
 * one that reports Wi-Fi when no factory is set or the factory returns null.
 */
#include "platform/OrloPathMonitor.h"

namespace {

// Stand-in when no platform back end was registered: one Wi-Fi update after start.
class OrloStaticPathMonitor final : public OrloPathMonitor {
public:
    using OrloPathMonitor::OrloPathMonitor;
    void start() override { emit pathUpdated(OrloConnectionKind::wifi); }
    OrloConnectionKind currentKind() const override { return OrloConnectionKind::wifi; }
};

// Built on first use, so registering does not depend on the order in which static objects are
// initialised.
OrloPathMonitor::Factory &defaultFactory() {
    static OrloPathMonitor::Factory factory;
    return factory;
}

} // namespace

void OrloPathMonitor::setDefaultFactory(Factory factory) {
    defaultFactory() = std::move(factory);
}

OrloPathMonitor *OrloPathMonitor::createDefault(QObject *parent) {
    if (const auto &factory = defaultFactory()) {
        if (OrloPathMonitor *m = factory(parent)) {
            return m;
        }
    }
    return new OrloStaticPathMonitor(parent);
}
