#pragma once

#include "records/OrloPalette.h"
#include "store/OrloAppStore.h"
#include "ui/kit/OrloSignalWatch.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The ground of the kit's view controllers: the store, palette and language every view is handed,
// and one derivedChanged for everything they compute from those. derivedChanged is announced when any
// of the three is replaced and whenever the store emits one of the changes the controller follows.
class OrloStoreViewController : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(OrloAppStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(OrloPalette palette READ palette WRITE setPalette NOTIFY paletteChanged)
    Q_PROPERTY(QString lang READ lang WRITE setLang NOTIFY langChanged)

public:
    OrloAppStore *store() const { return m_store; }
    void setStore(OrloAppStore *store);
    OrloPalette palette() const { return m_palette; }
    void setPalette(const OrloPalette &palette);
    QString lang() const { return m_lang; }
    void setLang(const QString &lang);

signals:
    void storeChanged();
    void paletteChanged();
    void langChanged();
    void derivedChanged();

protected:
    explicit OrloStoreViewController(QObject *parent = nullptr);

    // Connects, through `watch`, the store's signals that change what this controller derives; run
    // again for every new store, the old store's connections dropped first.
    virtual void followStore(OrloSignalWatch &watch, OrloAppStore &store) = 0;
    // What else a new store means to the subclass (after derivedChanged).
    virtual void storeReplaced() {}

    QPointer<OrloAppStore> m_store;
    OrloPalette m_palette = OrloPalette::darkPalette();
    QString m_lang = QStringLiteral("en");

private:
    OrloSignalWatch m_storeWatch;
};
