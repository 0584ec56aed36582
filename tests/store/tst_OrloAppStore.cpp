// The store's shell: creation, start, language rules, toasts, change signals, PC switch, unpairing and
// pairing by link. Nothing here reaches a PC (addresses point at a closed port).

#include "OrloStoreTestEnv.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QtTest>

namespace {

// An address on which nothing listens.
QString closedBase() {
    // Port 0 lets the system pick a free port. Closing the probe leaves that port with no
    // listener, so a connection to it is refused at once rather than running into a timeout. The
    // number has to be read before close(), because a closed QTcpServer reports port 0.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// Sets only the fields these tests look at; the rest keep their defaults.
OrloConversation conv(const QString &cid, const QString &title, bool pinned = false) {
    OrloConversation c;
    c.cid = cid;
    c.title = title;
    c.pinned = pinned;
    return c;
}

// Derives name and token from the id, so two profiles never share a token: "pc-2" gets the name
// "PC-2" and the token "tok-pc-2". The LAN address is the only address it sets.
SavedPcProfile profile(const QString &id, const QString &lan) {
    SavedPcProfile p;
    p.pcId = id;
    p.name = id.toUpper();
    p.lan = lan;
    p.token = QStringLiteral("tok-") + id;
    return p;
}

} // namespace

// Each test builds its own OrloStoreTestEnv and takes the store by reference from make(), so the
// environment must outlive that reference and no store state passes from one test to the next.
// Stored settings are usually prepared before make(), because the store reads them on creation.
// Several tests also set or read the store's inner state directly (activePairingEpoch,
// stickyBaseUrl, the speech queues), so renaming or retyping those members breaks them.
class TstOrloAppStore : public QObject {
    Q_OBJECT

private slots:
    void firstRunUnpaired() {
        OrloStoreTestEnv env;
        OrloAppStore &s = env.make(fastTimings(), {QStringLiteral("fr-FR")});
        QCOMPARE(s.activeCid(), QString());
        QVERIFY(s.conversations().isEmpty());
        // Before start() the device's language list decides the texts, here French from "fr-FR".
        QCOMPARE(s.statusText(), QStringLiteral("Prêt"));
        QCOMPARE(s.activeTitle(), QStringLiteral("Nouvelle conversation"));
        QCOMPARE(s.connected(), false);
        QCOMPARE(s.connectionKind(), OrloConnectionKind::wifi);
        QCOMPARE(s.serverState(), QStringLiteral("idle"));
        QCOMPARE(s.serverSettings(), OrloServerSettings());
        QCOMPARE(env.monitor->startCount(), 0); // creation starts nothing

        s.start();
        QVERIFY(s.isStarted);
        // The PC's language ("en" until it reports one) wins over the device's.
        QCOMPARE(s.statusText(), QStringLiteral("Ready"));
        QCOMPARE(env.monitor->startCount(), 1);
        // Without a pairing, start() runs the network monitor but opens no socket.
        QVERIFY(!s.wsTask);
        // A second start() must be harmless: the monitor's count stays at 1.
        s.start();
        QCOMPARE(env.monitor->startCount(), 1);
    }

    // extraSaved works as a switch: 0 leaves the saved list as pair() made it, and any other value
    // appends exactly one more profile.
    void selectedConversationAtCreation_data() {
        QTest::addColumn<QString>("scoped");
        QTest::addColumn<QString>("global");
        QTest::addColumn<int>("extraSaved");
        QTest::addColumn<QString>("expected");
        QTest::newRow("scoped wins") << "c-scoped"
                                     << "c-global" << 0 << "c-scoped";
        QTest::newRow("global with one saved PC") << QString() << "c-global" << 0 << "c-global";
        // The global id does not tell which PC it belongs to. With two saved PCs it could name a
        // conversation of the other one, so nothing is selected.
        QTest::newRow("no global with two saved PCs") << QString() << "c-global" << 1 << QString();
    }
    void selectedConversationAtCreation() {
        QFETCH(QString, scoped);
        QFETCH(QString, global);
        QFETCH(int, extraSaved);
        QFETCH(QString, expected);
        OrloStoreTestEnv env;
        env.pair(closedBase());
        if (extraSaved) {
            // The list is read, extended and written back whole, so that what pair() saved stays
            // in it.
            QList<SavedPcProfile> saved = env.prefs->savedPcs();
            saved.append(profile(QStringLiteral("other"), closedBase()));
            env.prefs->setSavedPcs(saved);
        }
        env.prefs->setSelectedCid(global); // also writes this PC's own key while paired
        if (!scoped.isEmpty()) {
            env.settings->setValue(QStringLiteral("ovalin_selected_cid__pc-1"), scoped);
        } else {
            // setSelectedCid() above has just written the global id under this PC's own key too.
            // Unless that key is removed, the rows without a scoped id would find it there and
            // never test the fallback to the global one.
            env.settings->remove(QStringLiteral("ovalin_selected_cid__pc-1"));
        }
        OrloAppStore &s = env.make();
        QCOMPARE(s.activeCid(), expected);
    }

    void cachedConversationsAtCreation() {
        OrloStoreTestEnv env;
        env.pair(closedBase());
        env.prefs->saveCachedConversations(
            {conv("a", "Alpha", true), conv("b", "", false), conv("c", "Gamma", false)});
        // The stored pins name only "c" while the cache marks only "a". The two disagree on
        // purpose, so the checks below show which source wins.
        env.prefs->savePinnedCids({QStringLiteral("c")});
        env.settings->setValue(QStringLiteral("ovalin_selected_cid__pc-1"), QStringLiteral("c"));
        OrloAppStore &s = env.make();
        QCOMPARE(s.activeCid(), QStringLiteral("c"));
        QCOMPARE(s.activeTitle(), QStringLiteral("Gamma"));
        QCOMPARE(s.conversations().size(), 3);
        QCOMPARE(s.conversations().at(0).pinned, false); // pinned in the cache, not in the stored pins
        QCOMPARE(s.conversations().at(2).pinned, true);
        QCOMPARE(s.conversationsModel()->rowCount(), 3);
    }

    void titleFallsBackWhenCachedTitleEmpty() {
        OrloStoreTestEnv env;
        env.pair(closedBase());
        env.prefs->saveCachedConversations({conv("b", "")});
        env.settings->setValue(QStringLiteral("ovalin_selected_cid__pc-1"), QStringLiteral("b"));
        OrloAppStore &s = env.make();
        // A cached entry without a title loads with its cid as title.
        QCOMPARE(s.activeTitle(), QStringLiteral("b"));
    }

    // The rows together give the rule: trim, lower the case, cut the region after "-" or "_", and
    // answer "en" for a language that has no texts. So " VI-VN " becomes "vi" and "ko_KR" becomes
    // "ko", while "pt-BR" ends as "en".
    void normalizeLang_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("vi caps blanks") << " VI-VN "
                                        << "vi";
        QTest::newRow("zh hant") << "zh-Hant-TW"
                                 << "zh";
        QTest::newRow("pt-BR") << "pt-BR"
                               << "en";
        QTest::newRow("empty") << ""
                               << "en";
        QTest::newRow("auto") << "auto"
                              << "en";
        QTest::newRow("ko") << "ko_KR"
                            << "ko";
    }
    void normalizeLang() {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(OrloAppStore::normalizeLang(in), out);
    }

    // Both functions accept a full tag such as "de-DE", so callers need not normalize it first; an
    // unknown language gets the English text.
    void defaultTexts() {
        QCOMPARE(OrloAppStore::defaultIdleText(QStringLiteral("de-DE")), QStringLiteral("Bereit"));
        QCOMPARE(OrloAppStore::defaultSessionTitle(QStringLiteral("ja")), QStringLiteral("新しい会話"));
        QCOMPARE(OrloAppStore::defaultIdleText(QStringLiteral("xx")), QStringLiteral("Ready"));
    }

    void effectiveLangOrder() {
        OrloStoreTestEnv env;
        OrloAppStore &s = env.make(fastTimings(), {QStringLiteral("ja-JP")});
        // No override and no PC language yet: the initial settings say English, on any device.
        QCOMPARE(s.effectiveLang(), QStringLiteral("en"));
        // The override beats the PC's language and is normalized as well: "fr-CA" counts as "fr".
        env.prefs->setLangOverride(QStringLiteral("fr-CA"));
        QCOMPARE(s.effectiveLang(), QStringLiteral("fr"));
        env.prefs->setLangOverride(QString());
        // Applies the language as if the PC had reported it. With the override cleared it decides,
        // and "de-AT" is reduced to "de"; the device's Japanese still plays no part.
        s.applySettingsFields(QJsonObject{{"lang", "de-AT"}});
        QCOMPARE(s.effectiveLang(), QStringLiteral("de"));
    }

    void autoOverrideIsNoOverride() {
        // "auto" and "system" mean: follow the PC and the device, not English.
        OrloStoreTestEnv env;
        env.prefs->setLangOverride(QStringLiteral("auto"));
        OrloAppStore &s = env.make(fastTimings(), {QStringLiteral("ja-JP")});
        // normalizeLang() turns "auto" into "en", so the store must recognize "auto" before
        // normalizing the override. Otherwise this text would be "Ready" instead of the device's
        // Japanese.
        QCOMPARE(s.statusText(), QStringLiteral("待機中"));
        s.applySettingsFields(QJsonObject{{"lang", "vi"}});
        QCOMPARE(s.effectiveLang(), QStringLiteral("vi"));
        // Capitals and surrounding blanks do not turn the word into a language.
        env.prefs->setLangOverride(QStringLiteral(" System "));
        QCOMPARE(s.effectiveLang(), QStringLiteral("vi"));

        // Choosing "auto" in the settings keeps it a choice of no language.
        s.updateServerSettings(QJsonObject{{"lang", "auto"}});
        QCOMPARE(env.prefs->langOverride(), QStringLiteral("auto"));
        // The choice is kept in the preferences only. If "auto" replaced the language the PC
        // reported, effectiveLang() would have nothing left to follow.
        QCOMPARE(s.serverSettings().lang, QStringLiteral("vi"));
        QCOMPARE(s.effectiveLang(), QStringLiteral("vi"));
    }

    void appVersion() {
        // The application version belongs to the whole process, so it is remembered here and put
        // back at the end for the tests that follow.
        const QString before = QCoreApplication::applicationVersion();
        QCoreApplication::setApplicationVersion(QStringLiteral("  "));
        // A version of blanks counts as none and gives the built-in number, so this literal has to
        // change together with that fallback.
        QCOMPARE(OrloAppStore::appVersion(), QStringLiteral("1.0.45"));
        QCoreApplication::setApplicationVersion(QStringLiteral(" 2.3.1 "));
        QCOMPARE(OrloAppStore::appVersion(), QStringLiteral("2.3.1"));
        QCoreApplication::setApplicationVersion(before);
    }

    void settersEmitOnlyOnChange() {
        OrloStoreTestEnv env;
        OrloAppStore &s = env.make();
        QSignalSpy status(&s, &OrloAppStore::statusTextChanged);
        QSignalSpy msgs(&s, &OrloAppStore::messagesChanged);
        QSignalSpy settings(&s, &OrloAppStore::serverSettingsChanged);
        s.setStatusText(QStringLiteral("x"));
        s.setStatusText(QStringLiteral("x"));
        QCOMPARE(status.count(), 1);
        OrloMessage m(5, 1, "user", "text", "hi", 0, {}, {}, "", {}, {}, std::nullopt, "");
        s.setMessages({m});
        // The list is compared by content: an equal list, passed anew, sends no second signal.
        s.setMessages({m});
        QCOMPARE(msgs.count(), 1);
        // A new store already holds default settings, so setting them again is no change.
        s.setServerSettings(OrloServerSettings());
        QCOMPARE(settings.count(), 0);
        s.setRequestedSettingsHubTabValue(QVariant(2));
        QCOMPARE(s.requestedSettingsHubTab(), std::optional<int>(2));
        // An invalid QVariant clears the request, which keeps "no tab" distinct from every tab
        // number.
        s.setRequestedSettingsHubTabValue(QVariant());
        QCOMPARE(s.requestedSettingsHubTab(), std::nullopt);
    }

    void toasts() {
        OrloStoreTestEnv env;
        OrloAppStore &s = env.make();
        s.showToast(QStringLiteral("   "));
        QCOMPARE(s.toastMessage(), std::nullopt);
        s.showToast(QStringLiteral("  first \n"));
        QCOMPARE(s.toastMessage(), std::optional<QString>(QStringLiteral("first")));
        // A blank toast leaves the one on screen and its timer alone.
        s.showToast(QStringLiteral("\n"));
        QCOMPARE(s.toastText(), QStringLiteral("first"));
        // The waits place the next check about 150 ms after the first toast and 80 ms after the
        // second. The toast time of the test timings must lie between the two. If the second toast
        // did not restart the timer, the first one's end would take it off the screen early.
        QTest::qWait(70);
        s.showToast(QStringLiteral("second"));
        QCOMPARE(s.toastText(), QStringLiteral("second"));
        QTest::qWait(80); // past the first toast's end, before the second's
        QCOMPARE(s.toastText(), QStringLiteral("second"));
        QTRY_COMPARE_WITH_TIMEOUT(s.toastMessage(), std::nullopt, 2000);
    }

    void switchPairedPc() {
        OrloStoreTestEnv env;
        const QString base = closedBase();
        env.pair(base);
        QList<SavedPcProfile> saved = env.prefs->savedPcs();
        saved.append(profile(QStringLiteral("pc-2"), closedBase()));
        env.prefs->setSavedPcs(saved);
        OrloAppStore &s = env.make();
        s.setActiveCid(QStringLiteral("c1"));
        s.setConversations({conv("c1", "One")});
        s.stickyBaseUrl = base;

        // An unknown id is ignored: the epoch does not move and the conversation stays.
        s.switchPairedPc(QStringLiteral("nobody"));
        QCOMPARE(s.activePairingEpoch, 0);
        s.switchPairedPc(QStringLiteral(" pc-1 ")); // already active while paired
        QCOMPARE(s.activePairingEpoch, 0);
        QCOMPARE(s.activeCid(), QStringLiteral("c1"));

        s.switchPairedPc(QStringLiteral("  pc-2\n"));
        // The epoch counts changes of pairing. A request remembers the number it began under, so
        // an answer from the former PC that arrives late can be recognized and dropped.
        QCOMPARE(s.activePairingEpoch, 1);
        QCOMPARE(env.prefs->pairedPcId(), QStringLiteral("pc-2"));
        QCOMPARE(s.lastScopeKey, QStringLiteral("pc-2"));
        QVERIFY(s.conversations().isEmpty());
        QCOMPARE(s.activeCid(), QString());
        QCOMPARE(s.activeTitle(), QStringLiteral("New conversation"));
        // The sticky address belongs to the former PC. Since it is tried before the other
        // candidates, keeping it would send the new PC's requests to the old one first.
        QVERIFY(!s.stickyBaseUrl);
        QCOMPARE(s.bootTtsPrimed, false);
        QVERIFY(s.isStarted); // the reconnect of the switch starts the link
    }

    // Ids are trimmed but their case counts, so "pctwo" does not find "PcTwo" and nothing is
    // switched.
    void switchIsCaseSensitive() {
        OrloStoreTestEnv env;
        env.pair(closedBase());
        QList<SavedPcProfile> saved = env.prefs->savedPcs();
        saved.append(profile(QStringLiteral("PcTwo"), closedBase()));
        env.prefs->setSavedPcs(saved);
        OrloAppStore &s = env.make();
        s.switchPairedPc(QStringLiteral("pctwo"));
        QCOMPARE(s.activePairingEpoch, 0);
    }

    void unpair() {
        OrloStoreTestEnv env;
        env.pair(closedBase());
        OrloAppStore &s = env.make(fastTimings(), {QStringLiteral("de")});
        // Unpairing leaves the override in place, and that is why the texts below are German.
        // Without it the initial settings would say English, whatever the device speaks.
        env.prefs->setLangOverride(QStringLiteral("de"));
        s.setActiveCid(QStringLiteral("c1"));
        s.setConversations({conv("c1", "One")});
        s.setServerState(QStringLiteral("thinking"));
        s.unpairDevice();
        QCOMPARE(s.activePairingEpoch, 1);
        QVERIFY(!env.prefs->isPaired());
        // With no PC paired, the scope falls back to the shared name "default".
        QCOMPARE(s.lastScopeKey, QStringLiteral("default"));
        QCOMPARE(s.statusText(), QStringLiteral("Bereit"));
        QCOMPARE(s.activeTitle(), QStringLiteral("Neues Gespräch"));
        QCOMPARE(s.serverState(), QStringLiteral("idle"));
        QVERIFY(s.conversations().isEmpty());
        QCOMPARE(s.activeCid(), QString());
    }

    // Unlike start(), which runs the monitor even without a pairing, reconnect() here only clears
    // the connection and the chat and starts nothing.
    void reconnectWhileUnpaired() {
        OrloStoreTestEnv env;
        OrloAppStore &s = env.make();
        s.setConversations({conv("c1", "One")});
        s.setConnected(true);
        s.reconnect(true);
        QVERIFY(!s.isStarted);
        QCOMPARE(s.connected(), false);
        QVERIFY(s.conversations().isEmpty());
        QCOMPARE(s.statusText(), QStringLiteral("Ready"));
        QCOMPARE(env.monitor->startCount(), 0);
    }

    void reconnectSameScopeKeepsChat() {
        OrloStoreTestEnv env;
        env.pair(closedBase());
        OrloAppStore &s = env.make();
        OrloMessage m(5, 1, "user", "text", "hi", 0, {}, {}, "", {}, {}, std::nullopt, "");
        s.setMessages({m});
        // Invented ids, there only to show that the reconnect empties both containers.
        s.playedTtsIds = {4, 5};
        s.ttsQueue = {6};
        s.bootTtsPrimed = true;
        s.reconnect(false);
        QCOMPARE(s.messages().size(), 1);
        // The PC is the same, so the epoch stays and the messages are kept; only the record of
        // what was spoken or queued begins anew.
        QCOMPARE(s.activePairingEpoch, 0);
        QVERIFY(s.playedTtsIds.isEmpty());
        QVERIFY(s.ttsQueue.isEmpty());
        QCOMPARE(s.bootTtsPrimed, false);
        QVERIFY(s.isStarted);
        QCOMPARE(env.monitor->startCount(), 1);
        s.reconnect(false);
        QCOMPARE(env.monitor->startCount(), 1); // the monitor starts once
    }

    void pairingByLinkWaitsForConfirmation() {
        OrloStoreTestEnv env;
        OrloAppStore &s = env.make();
        OrloQrPayload p;
        p.app = QStringLiteral("ovalin");
        p.name = QString();
        p.lan = closedBase();
        p.tok = QStringLiteral("secret-token");
        p.pcId = QStringLiteral("pc-9");
        QSignalSpy pending(&s, &OrloAppStore::pendingPairingChanged);
        s.offerPendingPairing(p);
        // An offer is only announced and held. Nothing may be written to the preferences until the
        // user confirms it.
        QCOMPARE(pending.count(), 1);
        QVERIFY(!env.prefs->isPaired());
        QVERIFY(env.prefs->savedPcs().isEmpty());
        const QVariantMap shown = s.pendingPairingMap();
        QCOMPARE(shown.value("pcId").toString(), QStringLiteral("pc-9"));
        // The token must not appear among the values meant for display.
        QVERIFY(!shown.values().contains(QVariant(QStringLiteral("secret-token"))));

        s.rejectPendingPairing();
        QVERIFY(!s.pendingPairing());
        QVERIFY(!env.prefs->isPaired());
        // Rejecting discards the offer, so a later confirmation finds nothing, returns false and
        // pairs nothing.
        QVERIFY(!s.confirmPendingPairing());

        // An earlier rejection does not block the same payload; offered again and confirmed, it is
        // stored and the link starts without a separate start().
        s.offerPendingPairing(p);
        QVERIFY(s.confirmPendingPairing());
        QVERIFY(env.prefs->isPaired());
        QCOMPARE(env.prefs->pairedPcId(), QStringLiteral("pc-9"));
        QVERIFY(s.isStarted);
        QVERIFY(s.toastText().contains(QStringLiteral("Ovalin-PC")));
    }
};

// Runs on a QCoreApplication without a display, which still gives the event loop that the timers
// and sockets here need.
QTEST_GUILESS_MAIN(TstOrloAppStore)
#include "tst_OrloAppStore.moc"
