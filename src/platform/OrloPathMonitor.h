#pragma once

#include <QHashFunctions>

#include "records/OrloConnectionKind.h"

#include <QObject>

#include <functional>

// What the store needs to know of the network path: the current kind and every update of it.
// The platform layer reports each update, also when the kind did not change; the store itself
// decides what a change is. Desktop and phone back ends derive from this; tests use
// OrloFakePathMonitor.
class OrloPathMonitor : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<OrloPathMonitor *(QObject *parent)>;

    explicit OrloPathMonitor(QObject *parent = nullptr) : QObject(parent) {}
    ~OrloPathMonitor() override = default;

    // Begins watching; the first update may be delivered at once or later. Calling it again restarts.
    virtual void start() = 0;
    virtual OrloConnectionKind currentKind() const = 0;

    // The real back end registers itself here at program start; without one the store gets a
    // monitor that reports Wi-Fi and never changes.
    static void setDefaultFactory(Factory factory);
    static OrloPathMonitor *createDefault(QObject *parent);

signals:
    // Delivered on the GUI thread.
    void pathUpdated(OrloConnectionKind kind);
};
