#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

// One display of the PC as the PC last reported it. Identity: index (the PC's own number).
struct OrloRemoteMonitorInfo {
    Q_GADGET
    Q_PROPERTY(int index MEMBER index)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(int width MEMBER width)
    Q_PROPERTY(int height MEMBER height)
    Q_PROPERTY(int hz MEMBER hz)
public:
    int index = 0;
    QString name;
    int width = 0;
    int height = 0;
    int hz = 0;

    bool operator==(const OrloRemoteMonitorInfo &) const = default;
};

Q_DECLARE_METATYPE(OrloRemoteMonitorInfo)
