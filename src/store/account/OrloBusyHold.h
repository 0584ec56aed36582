#pragma once

#include "store/OrloAppStore.h"

#include <QPointer>

// Keeps the store's account or devices busy state on while it lives. Calls that overlap each hold
// their own, so the state goes off only when the last of them ends.
class OrloBusyHold {
public:
    enum class Kind { Account, Devices };

    OrloBusyHold(OrloAppStore *store, Kind kind) : m_store(store), m_kind(kind) {
        if (m_store) {
            m_kind == Kind::Account ? m_store->beginAccountBusy() : m_store->beginDevicesBusy();
        }
    }
    ~OrloBusyHold() { release(); }
    OrloBusyHold(const OrloBusyHold &) = delete;
    OrloBusyHold &operator=(const OrloBusyHold &) = delete;

    // Ends this hold now; later calls do nothing.
    void release() {
        if (m_store && !m_released) {
            m_kind == Kind::Account ? m_store->endAccountBusy() : m_store->endDevicesBusy();
        }
        m_released = true;
    }

private:
    QPointer<OrloAppStore> m_store;
    Kind m_kind;
    bool m_released = false;
};
