#pragma once

#include "platform/OrloPathMonitor.h"

// A path monitor driven by hand, for tests: setKind() delivers one update (also an unchanged kind).
class OrloFakePathMonitor final : public OrloPathMonitor {
    Q_OBJECT
public:
    explicit OrloFakePathMonitor(QObject *parent = nullptr) : OrloPathMonitor(parent) {}

    void start() override { ++m_startCount; }
    OrloConnectionKind currentKind() const override { return m_kind; }

    void setKind(OrloConnectionKind kind) {
        m_kind = kind;
        emit pathUpdated(kind);
    }
    int startCount() const { return m_startCount; }

private:
    OrloConnectionKind m_kind = OrloConnectionKind::wifi;
    int m_startCount = 0;
};
