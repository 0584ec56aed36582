#pragma once

#include <QObject>

// The feature report of the PC, as far as the phone uses it: only the device-lock flag.
struct OrloTierInfo {
    Q_GADGET
    Q_PROPERTY(bool deviceLockEnabled MEMBER deviceLockEnabled)
public:
    bool deviceLockEnabled = false; // the PC's "device_lock_enabled"

    bool operator==(const OrloTierInfo &) const = default;
};
