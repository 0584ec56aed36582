/*
 * Holds one registered phone as a copyable value, with its fields also exposed as properties
 * without change signals.
 */
#pragma once

#include <QObject>
#include <QString>

// A phone registered with the PC. Identity: id.
struct OrloDeviceEntry {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString platform MEMBER platform)
    Q_PROPERTY(double pairedAt MEMBER pairedAt)
    Q_PROPERTY(double lastSeenAt MEMBER lastSeenAt)
    Q_PROPERTY(bool locked MEMBER locked)
    Q_PROPERTY(bool revoked MEMBER revoked)
    Q_PROPERTY(bool isCurrent MEMBER isCurrent)
public:
    QString id;
    QString name;
    QString platform;
    double pairedAt = 0;
    double lastSeenAt = 0;
    bool locked = false;
    bool revoked = false;
    bool isCurrent = false;

    // Equality covers every field, so a newer lastSeenAt alone makes two entries with the same id
    // differ.
    bool operator==(const OrloDeviceEntry &) const = default;
};
