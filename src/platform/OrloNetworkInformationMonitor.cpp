/*
 * Turns QNetworkInformation's reachability and transport medium into an OrloConnectionKind and
 * emits it as pathUpdated. start() drops the old connections, connects both change signals to
 * deliver() if a back end is there, and queues a first update. Each delivery reads the state
 * afresh through currentKind(), so the values carried by the signals are not used.
 */
#include "platform/OrloNetworkInformationMonitor.h"

#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcOvalinNetInfo, "ovalin.platform.netinfo", QtWarningMsg)

OrloNetworkInformationMonitor::OrloNetworkInformationMonitor(QObject *parent) : OrloPathMonitor(parent) {}

OrloNetworkInformationMonitor::~OrloNetworkInformationMonitor() {
    disconnect(m_reachabilityConnection);
    disconnect(m_mediumConnection);
}

bool OrloNetworkInformationMonitor::ensureBackend() {
    // The static's initialiser runs once, with other threads waiting for it, so a failed load is
    // not retried later in the process.
    static const bool loaded = [] {
        if (QNetworkInformation::loadDefaultBackend()) {
            qCDebug(lcOvalinNetInfo) << "network information back end:"
                                     << QNetworkInformation::instance()->backendName();
            return true;
        }
        if (QNetworkInformation::loadBackendByName(u"glib")) {
            qCDebug(lcOvalinNetInfo) << "network information back end: glib";
            return true;
        }
        qCDebug(lcOvalinNetInfo) << "no network information back end; assuming a network";
        return false;
    }();
    // loaded only records the first outcome; the pointer is checked on each call because callers
    // dereference it without a test of their own.
    return loaded && QNetworkInformation::instance() != nullptr;
}

void OrloNetworkInformationMonitor::registerAsDefault() {
    OrloPathMonitor::setDefaultFactory(
        [](QObject *parent) -> OrloPathMonitor * { return new OrloNetworkInformationMonitor(parent); });
}

OrloConnectionKind OrloNetworkInformationMonitor::kindFor(QNetworkInformation::Reachability reachability,
                                                          QNetworkInformation::TransportMedium medium) {
    // Tested first, so a disconnected cellular link is offline, not cellular. Other
    // reachabilities, Unknown included, are decided by the medium alone.
    if (reachability == QNetworkInformation::Reachability::Disconnected) {
        return OrloConnectionKind::offline;
    }
    if (medium == QNetworkInformation::TransportMedium::Cellular) {
        return OrloConnectionKind::cellular;
    }
    return OrloConnectionKind::wifi;
}

OrloConnectionKind OrloNetworkInformationMonitor::currentKind() const {
    if (!ensureBackend()) {
        return OrloConnectionKind::wifi;
    }
    const QNetworkInformation *info = QNetworkInformation::instance();
    return kindFor(info->reachability(), info->transportMedium());
}

void OrloNetworkInformationMonitor::start() {
    // Without this a second start() would connect again, and one change would be delivered twice.
    disconnect(m_reachabilityConnection);
    disconnect(m_mediumConnection);
    if (ensureBackend()) {
        QNetworkInformation *info = QNetworkInformation::instance();
        m_reachabilityConnection =
            connect(info, &QNetworkInformation::reachabilityChanged, this, [this] { deliver(); });
        m_mediumConnection =
            connect(info, &QNetworkInformation::transportMediumChanged, this, [this] { deliver(); });
    }
    // The first path comes from the event loop, as the phone's monitor does, so that the caller has
    // finished wiring itself before it arrives.
    QTimer::singleShot(0, this, [this] { deliver(); });
}

void OrloNetworkInformationMonitor::deliver() {
    emit pathUpdated(currentKind());
}
