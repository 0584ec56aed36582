// The ask action's window content driven like a user would: type, send, read the answer, close.
#include "StoreRig.h"
#include "ViewDriver.h"

#include "intents/OrloIntentWindow.h"
#include "intents/OrloSiriBridge.h"
#include "platform/OrloMemorySecureStore.h"
#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The steps form one run, and each relies on the state the one before it left: the send button
// needs typed text, the answer needs the send, and the field is gone once the answer shows.
class tst_IntentPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void typeSendReadClose() {
        StoreRig rig;
        QVERIFY(rig.ready());
        QTemporaryDir dir;
        // The bridge reads an INI file of its own in a temporary directory, so it needs the
        // address of the rig's PC here and the rig's token in the secure store below.
        QSettings settings(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
        settings.setValue(QLatin1String(OrloPrefs::kLanUrl), rig.pc().baseUrl());
        // The stored override is English while the view is loaded in German, so the language check
        // further down can tell which of the two wins.
        settings.setValue(QLatin1String(OrloPrefs::kLangOverride), QStringLiteral("en"));
        OrloMemorySecureStore secure;
        secure.setItem(QLatin1String(OrloPrefs::kAuthToken), rig.prefs().authToken());
        OrloSiriBridge bridge(&settings, &secure);
        OrloIntentWindow intent(OrloIntentCommand::Kind::Ask, &bridge);
        intent.start();

        // Declared after the intent, the driver is destroyed before it; the view holds a plain
        // pointer to the intent.
        ViewDriver d(nullptr);
        d.setLang(QStringLiteral("de"));
        QVERIFY2(d.load(QStringLiteral("IntentPanel"), {{"intent", QVariant::fromValue<QObject *>(&intent)}}),
                 qPrintable(d.errors()));
        // The host's language is the texts' language.
        QCOMPARE(intent.lang(), QStringLiteral("de"));
        QCOMPARE(d.find(QStringLiteral("intentQuestion"))->property("text").toString(),
                 OrloI18n::t(QStringLiteral("What would you like to ask Ovalin?"), QStringLiteral("de")));
        QVERIFY(!d.find(QStringLiteral("intentSend"))->isEnabled()); // nothing typed yet

        QVERIFY(d.focus(QStringLiteral("intentField")));
        d.type(QStringLiteral("hello panel"));
        QVERIFY(d.find(QStringLiteral("intentSend"))->isEnabled());
        QVERIFY(d.click(QStringLiteral("intentSend")));
        // The reply arrives through the event loop, so this waits for it; success and the recorded
        // request are read afterwards.
        QTRY_VERIFY(intent.answered());
        QVERIFY(intent.succeeded());
        QCOMPARE(rig.pc().requestsTo(QStringLiteral("/api/orlo/text")).last().json().value("text").toString(),
                 QStringLiteral("hello panel"));
        d.settle();
        QVERIFY(d.find(QStringLiteral("intentAnswer"))->isVisible());
        QCOMPARE(d.find(QStringLiteral("intentAsked"))->property("text").toString(),
                 QStringLiteral("hello panel"));
        QVERIFY(!d.find(QStringLiteral("intentField"))->isVisible());

        // The string form of the signal is looked up by name at run time, which also works for a
        // signal declared in QML.
        QSignalSpy close(d.view(), SIGNAL(closeRequested()));
        QVERIFY(d.click(QStringLiteral("intentClose")));
        QCOMPARE(close.size(), 1);
        // The stem "rror" matches both "Error" and "error"; other messages the driver collected do
        // not fail the test.
        QVERIFY(d.errors().isEmpty() || !d.errors().contains(QStringLiteral("rror")));
    }
};

QTEST_MAIN(tst_IntentPanel)
#include "tst_IntentPanel.moc"
