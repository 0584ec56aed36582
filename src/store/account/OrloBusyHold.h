#pragma once

#include "store/OrloAppStore.h"

#include <QPointer>

// Keeps the store's account, devices or personal-voice busy state on while it lives. Calls that overlap each
// hold their own, so the state goes off only when the last of them ends.
class OrloBusyHold {
public:
    enum class Kind { Account, Devices, PersonalVoice };

    OrloBusyHold(OrloAppStore *store, Kind kind) : m_store(store), m_kind(kind) {
        if (m_store) {
            switch (m_kind) {
            case Kind::Account:
                m_store->beginAccountBusy();
                break;
            case Kind::Devices:
                m_store->beginDevicesBusy();
                break;
            case Kind::PersonalVoice:
                m_store->beginPersonalVoiceBusy();
                break;
            }
        }
    }
    ~OrloBusyHold() { release(); }
    OrloBusyHold(const OrloBusyHold &) = delete;
    OrloBusyHold &operator=(const OrloBusyHold &) = delete;

    // Ends this hold now; later calls do nothing.
    void release() {
        if (m_store && !m_released) {
            switch (m_kind) {
            case Kind::Account:
                m_store->endAccountBusy();
                break;
            case Kind::Devices:
                m_store->endDevicesBusy();
                break;
            case Kind::PersonalVoice:
                m_store->endPersonalVoiceBusy();
                break;
            }
        }
        m_released = true;
    }

private:
    QPointer<OrloAppStore> m_store;
    Kind m_kind;
    bool m_released = false;
};
