#pragma once

#include "platform/OrloPathMonitor.h"

#include <QMetaObject>
#include <QNetworkInformation>

// The desktop's network path from QNetworkInformation. Only "offline" is taken from it with confidence:
// the desktop back ends seldom know the transport medium, so an unknown medium (or no back end at all)
// counts as Wi-Fi and never holds the link back.
class OrloNetworkInformationMonitor final : public OrloPathMonitor {
    Q_OBJECT
public:
    explicit OrloNetworkInformationMonitor(QObject *parent = nullptr);
    ~OrloNetworkInformationMonitor() override;

    void start() override;
    OrloConnectionKind currentKind() const override;

    // The kind for a reachability and transport medium.
    static OrloConnectionKind kindFor(QNetworkInformation::Reachability reachability,
                                      QNetworkInformation::TransportMedium medium);

    // Loads the platform's default back end, else "glib"; false when neither loads. Loads once per process.
    static bool ensureBackend();
    // Makes this monitor the one the store creates. Called once at program start.
    static void registerAsDefault();

private:
    void deliver();

    QMetaObject::Connection m_reachabilityConnection;
    QMetaObject::Connection m_mediumConnection;
};
