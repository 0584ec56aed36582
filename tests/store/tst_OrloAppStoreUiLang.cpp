// The store announces the UI language the views translate with whenever its sources change.

#include "OrloStoreTestEnv.h"

#include <QJsonObject>
#include <QtTest>

class tst_OrloAppStoreUiLang : public QObject {
    Q_OBJECT
private slots:
    void followsOverridePcAndDevice();
};

void tst_OrloAppStoreUiLang::followsOverridePcAndDevice() {
    OrloStoreTestEnv env;
    OrloAppStore &store = env.make(fastTimings(), {QStringLiteral("fr-FR")});
    QSignalSpy spy(&store, &OrloAppStore::uiLangChanged);
    QCOMPARE(store.property("uiLang").toString(), store.effectiveLang());

    // The PC's language, read from its state, replaces the device's.
    store.applySettingsFields(QJsonObject{{"lang", "de"}});
    QCOMPARE(store.property("uiLang").toString(), QStringLiteral("de"));
    QCOMPARE(spy.count(), 1);

    // The same state again announces nothing.
    store.applySettingsFields(QJsonObject{{"lang", "de"}});
    QCOMPARE(spy.count(), 1);

    // A stored override wins.
    env.prefs->setLangOverride(QStringLiteral("ja"));
    QCOMPARE(store.property("uiLang").toString(), QStringLiteral("ja"));
    QCOMPARE(spy.count(), 2);

    // A setting sent from the phone.
    store.updateServerSettings(QJsonObject{{"lang", "vi"}});
    QCOMPARE(store.property("uiLang").toString(), QStringLiteral("vi"));
    QCOMPARE(spy.count(), 3);
    QCOMPARE(store.property("uiLang").toString(), store.effectiveLang());
}

QTEST_GUILESS_MAIN(tst_OrloAppStoreUiLang)
#include "tst_OrloAppStoreUiLang.moc"
