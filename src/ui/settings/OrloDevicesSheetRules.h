#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

class OrloAppStore;
class QQmlEngine;
class QJSEngine;

// What the devices sheet shows for the store's phone list: which of its three contents, and for each
// phone its badges and its second line. The view only draws these answers.
class OrloDevicesSheetRules : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("store/OrloAppStore.h")
    QML_ELEMENT
    QML_SINGLETON

public:
    // Not default-constructible on purpose: the engine then makes the instance through create().
    explicit OrloDevicesSheetRules(QObject *parent);
    static OrloDevicesSheetRules *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // Exactly one of "loading" (a request runs and nothing is listed yet), "cards" (anything listed)
    // and "empty".
    Q_INVOKABLE static QString content(bool isDevicesBusy, int count);
    // The badges after the name, in order: current first, then revoked or else locked. Each entry is
    // {key, text, colorName} with the palette colour's name.
    Q_INVOKABLE static QVariantList badges(bool isCurrent, bool revoked, bool locked, const QString &lang);
    // The platform, " · " and the first 16 characters of the id.
    Q_INVOKABLE static QString subtitle(const QString &platform, const QString &id);
    // Every phone not yet revoked can be revoked, this one included.
    Q_INVOKABLE static bool canRevoke(bool revoked) { return !revoked; }

    // Revokes one phone and shows the store's message (when not empty) as a toast, also after the
    // sheet has closed.
    Q_INVOKABLE static void revoke(OrloAppStore *store, const QString &deviceId);
    // Reloads the list; the result shows through the store's list.
    Q_INVOKABLE static void refresh(OrloAppStore *store);
};
