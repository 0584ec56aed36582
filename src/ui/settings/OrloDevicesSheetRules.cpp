/*
 * Turns device state into what the sheet shows, and starts the store's requests to revoke a device
 * and to reload the list. The display functions keep no state of their own and work from their
 * arguments, with badge texts looked up by key and language. revoke() and refresh() start
 * coroutines and do not wait for the result.
 */
#include "ui/settings/OrloDevicesSheetRules.h"

#include "records/OrloI18n.h"
#include "store/OrloAppStore.h"

#include <QPointer>

#include <QQmlEngine>
#include <QVariantMap>

namespace {

QVariantMap badge(const QString &key, const QString &colorName, const QString &lang) {
    return QVariantMap{{QStringLiteral("key"), key},
                       {QStringLiteral("text"), OrloI18n::t(key, lang)},
                       {QStringLiteral("colorName"), colorName}};
}

// Both parameters are taken by value, because the coroutine can outlive the caller's arguments
// once it is suspended.
QCoro::Task<> revokeAndToast(QPointer<OrloAppStore> store, QString deviceId) {
    const OrloAccountResult result = co_await store->revokeDevice(deviceId);
    // The store can be destroyed during the wait; the QPointer is then null and the toast is
    // skipped.
    if (store && !result.message.isEmpty()) {
        store->showToast(result.message);
    }
}

QCoro::Task<> fetchIgnoringResult(QPointer<OrloAppStore> store) {
    co_await store->fetchDevices();
}

} // namespace

OrloDevicesSheetRules::OrloDevicesSheetRules(QObject *parent) : QObject(parent) {}

OrloDevicesSheetRules *OrloDevicesSheetRules::create(QQmlEngine *qmlEngine, QJSEngine *) {
    return new OrloDevicesSheetRules(qmlEngine);
}

QString OrloDevicesSheetRules::content(bool isDevicesBusy, int count) {
    // Checked before the busy flag, so reloading a filled list keeps the cards on screen.
    if (count > 0) {
        return QStringLiteral("cards");
    }
    return isDevicesBusy ? QStringLiteral("loading") : QStringLiteral("empty");
}

QVariantList OrloDevicesSheetRules::badges(bool isCurrent, bool revoked, bool locked, const QString &lang) {
    QVariantList out;
    if (isCurrent) {
        out.append(badge(QStringLiteral("device_current_badge"), QStringLiteral("accentBlue"), lang));
    }
    // Revoked hides locked: a current phone with both flags set gets the blue and the red badge,
    // not the amber one.
    if (revoked) {
        out.append(badge(QStringLiteral("device_revoked_badge"), QStringLiteral("accentRed"), lang));
    } else if (locked) {
        out.append(badge(QStringLiteral("device_locked_badge"), QStringLiteral("accentAmber"), lang));
    }
    return out;
}

QString OrloDevicesSheetRules::subtitle(const QString &platform, const QString &id) {
    return platform + QStringLiteral(" · ") + id.left(16);
}

void OrloDevicesSheetRules::revoke(OrloAppStore *store, const QString &deviceId) {
    if (store == nullptr || deviceId.isEmpty()) {
        return;
    }
    // Dropping the returned task does not stop the coroutine; it runs on after this returns.
    revokeAndToast(store, deviceId);
}

void OrloDevicesSheetRules::refresh(OrloAppStore *store) {
    if (store == nullptr) {
        return;
    }
    fetchIgnoringResult(store);
}
