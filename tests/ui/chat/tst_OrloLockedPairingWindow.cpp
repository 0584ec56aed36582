// The chat window over a keyring that locks: two fake PCs record what reaches them. A PC paired while
// the keyring is locked and lost at the quit never receives the other PC's token at the next start;
// a PC forgotten while locked is shown as no pairing at all; a secret that waited for the keyring and
// is written once it opens leaves a live link alone.
#include "FakePc.h"
#include "ViewDriver.h"

#include "platform/OrloFakePathMonitor.h"
#include "platform/OrloMemorySecureStore.h"
#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "store/OrloAppStore.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class tst_OrloLockedPairingWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<OrloMemorySecureStore> m_keyring;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<OrloAppStore> m_store;
    std::unique_ptr<ViewDriver> m_view;
    std::unique_ptr<FakePc> m_old;
    std::unique_ptr<FakePc> m_new;
    const QString en = QStringLiteral("en");

    // A start of the program: settings read afresh from their file, the window shown, the link started.
    bool launch() {
        m_settings =
            std::make_unique<QSettings>(m_dir->filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
        m_settings->setValue(QLatin1String(OrloPrefs::kLangOverride), en);
        OrloAppStoreDeps deps;
        deps.prefs = new OrloPrefs(m_settings.get(), m_keyring.get());
        deps.makeVoice = false;
        deps.pathMonitor = new OrloFakePathMonitor;
        deps.deviceLanguages = QStringList{QStringLiteral("en-US")};
        deps.deviceName = QStringLiteral("Test Phone");
        deps.timings.pollSocketOpenMs = 90;
        deps.timings.pollHttpOnlyMs = 50;
        deps.timings.pollDisconnectedMs = 110;
        m_store = std::make_unique<OrloAppStore>(deps);
        m_view = std::make_unique<ViewDriver>(m_store.get());
        if (!m_view->load(QStringLiteral("ContentView"), {}, QSize(390, 844))) {
            qWarning("%s", qPrintable(m_view->errors()));
            return false;
        }
        m_store->start();
        return true;
    }
    // A quit: the window and the store go; what still waits for the keyring goes with them.
    void quit() {
        m_store->prefs()->flushSecureStore(1000);
        m_view.reset();
        m_store.reset();
        QCoreApplication::sendPostedEvents();
        m_settings->sync();
        m_settings.reset();
    }
    void setLocked(bool locked) {
        m_keyring->setLockedReads(locked);
        m_keyring->setLockedWrites(locked);
    }
    // Pairs with the old PC, as the manual pairing sheet does, and waits for the link to ask it.
    bool pairOld() {
        m_store->prefs()->saveManualPairing(QStringLiteral("Old"), m_old->baseUrl(), QString(),
                                            QStringLiteral("old-token"), QString(), QStringLiteral("pc-old"));
        m_store->reconnect(true);
        return m_old->waitForRequest(QStringLiteral("/api/orlo/state"));
    }
    QString text(const char *name) const {
        QQuickItem *item = m_view->find(QString::fromLatin1(name));
        return item ? item->property("text").toString() : QStringLiteral("<missing>");
    }

    // Every request and socket handshake a PC received carried its own token or none.
    static void checkTokens(const FakePc &pc, const QString &own) {
        QList<FakePc::Request> all = pc.requests();
        all += pc.wsHandshakes();
        for (const FakePc::Request &r : all) {
            for (const QByteArray &header : {QByteArray("X-Orlo-Token"), QByteArray("X-Pelto-Token")}) {
                const QString sent = QString::fromUtf8(r.header(header));
                QVERIFY2(sent.isEmpty() || sent == own,
                         qPrintable(QStringLiteral("%1 on %2 carried %3")
                                        .arg(QString::fromLatin1(header), r.path, sent)));
            }
            const QString query = r.query.queryItemValue(QStringLiteral("token"));
            QVERIFY2(query.isEmpty() || query == own,
                     qPrintable(r.path + QStringLiteral(" ?token=") + query));
        }
    }

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_keyring = std::make_unique<OrloMemorySecureStore>();
        m_old = std::make_unique<FakePc>();
        m_new = std::make_unique<FakePc>();
        QVERIFY(m_old->start());
        QVERIFY(m_new->start());
        for (FakePc *pc : {m_old.get(), m_new.get()}) {
            pc->setReply(QStringLiteral("*"), QStringLiteral("/api/orlo/state"),
                         FakePc::Reply::json(
                             QJsonObject{{"ok", true}, {"state", "idle"}, {"messages", QJsonArray()}}));
        }
    }
    void cleanup() {
        m_view.reset();
        m_store.reset();
        // Requests cut off with the store end on the event loop: let them end now.
        QCoreApplication::sendPostedEvents();
        m_settings.reset();
        m_old.reset();
        m_new.reset();
        m_keyring.reset();
        m_dir.reset();
    }

    // Paired with the old PC; the keyring locks; a new PC is paired and the program quits before the
    // keyring opens. The next start (keyring open, or first locked and then opened) sends the old
    // PC's token to the new PC never, and says the new pairing was not kept.
    void quitWhileLockedSendsNoTokenAstray_data() {
        QTest::addColumn<bool>("startLocked");
        QTest::newRow("start with the keyring open") << false;
        QTest::newRow("start locked, then opened") << true;
    }
    void quitWhileLockedSendsNoTokenAstray() {
        QFETCH(bool, startLocked);
        QVERIFY(launch());
        QVERIFY(pairOld());

        // One answer of the old PC is held back until the new PC is paired.
        FakePc::Reply late = FakePc::Reply::json(QJsonObject{{"ok", true}, {"state", "idle"}});
        late.hold = true;
        m_old->queueReply(QStringLiteral("*"), QStringLiteral("/api/orlo/state"), late);
        QTRY_COMPARE(m_old->heldCount(), 1);

        setLocked(true);
        m_store->prefs()->saveManualPairing(QStringLiteral("New"), m_new->baseUrl(), QString(),
                                            QStringLiteral("new-token"), QString(), QStringLiteral("pc-new"));
        m_store->reconnect(true);
        m_old->releaseHeld();
        // The old PC's answers still on their way must not make it the new pairing's address: the polls
        // keep going to the new PC, with its own token.
        QVERIFY(m_new->waitForRequestCount(QStringLiteral("/api/orlo/state"), 4));
        checkTokens(*m_old, QStringLiteral("old-token"));
        QVERIFY(m_store->prefs()->secureStoreLocked());
        quit();
        checkTokens(*m_old, QStringLiteral("old-token"));
        checkTokens(*m_new, QStringLiteral("new-token"));
        m_old->clearRequests();
        m_new->clearRequests();

        setLocked(startLocked);
        QVERIFY(launch());
        if (startLocked) {
            // The settings name the new PC, whose token cannot be read: the lock, nothing sent.
            QCOMPARE(text("chipWord"), OrloI18n::t(QStringLiteral("header_keyring_locked"), en));
            QVERIFY(!m_store->prefs()->isPaired());
            m_keyring->unlockElsewhere();
        }
        const QString notKept =
            OrloI18n::tf(QStringLiteral("pairing_not_kept_toast"), en, {QStringLiteral("New")});
        // Whatever the start does, it does at once: the notice, or (were the pairing mixed) a request.
        QTRY_VERIFY(text("toastText") == notKept || !m_new->requests().isEmpty() ||
                    !m_old->requests().isEmpty());
        checkTokens(*m_old, QStringLiteral("old-token"));
        checkTokens(*m_new, QStringLiteral("new-token"));
        QCOMPARE(text("toastText"), notKept);
        // No pairing: the invitation to pair and the hero, not the lock.
        QCOMPARE(text("chipWord"), OrloI18n::t(QStringLiteral("Pair"), en));
        QTRY_VERIFY(m_view->find(QStringLiteral("heroEmptyState")));
        QVERIFY(!m_store->prefs()->isPaired());

        // The old PC is still a saved PC, whole: switching to it sends it its own token.
        m_store->switchPairedPc(QStringLiteral("pc-old"));
        QVERIFY(m_old->waitForRequest(QStringLiteral("/api/orlo/state")));
        checkTokens(*m_old, QStringLiteral("old-token"));
        QVERIFY(m_new->requests().isEmpty());
    }

    // Forgotten while the keyring is locked: no pairing is shown, not a locked one, and a send says
    // "not paired".
    void forgetWhileLockedShowsNoPairing() {
        QVERIFY(launch());
        QVERIFY(pairOld());
        setLocked(true);
        m_store->unpairDevice();
        QVERIFY(m_store->prefs()->secureStoreLocked());
        QTRY_COMPARE(text("chipWord"), OrloI18n::t(QStringLiteral("Pair"), en));
        QTRY_VERIFY(m_view->find(QStringLiteral("heroEmptyState")));
        QVERIFY(!m_store->sendText(QStringLiteral("hello")));
        QCOMPARE(m_store->toastText(), OrloI18n::t(QStringLiteral("not_paired_toast"), en));

        // Quit before the keyring opens; the next start with it open holds no pairing.
        quit();
        setLocked(false);
        // What the quit run had already sent may still be read by the PC after this point (on a busy
        // machine it was): the next start's requests are those on connections made after it.
        const int connectionsBefore = m_old->acceptedConnections();
        QVERIFY(launch());
        QVERIFY(!m_store->prefs()->isPaired());
        QCOMPARE(text("chipWord"), OrloI18n::t(QStringLiteral("Pair"), en));
        QStringList sentByTheNextStart;
        for (const FakePc::Request &r : m_old->requests()) {
            if (r.connection > connectionsBefore) {
                sentByTheNextStart << QString::fromLatin1(r.method + ' ' + r.target);
            }
        }
        QVERIFY2(sentByTheNextStart.isEmpty(), qPrintable(sentByTheNextStart.join(QStringLiteral(", "))));
    }

    // A session token set while the keyring is locked is written when it opens; the live link to the
    // PC stays up (no new socket, no new start of the link).
    void writtenAfterUnlockKeepsTheLiveLink() {
        QVERIFY(launch());
        QVERIFY(pairOld());
        QVERIFY(m_old->waitForWsClient());
        QTRY_VERIFY(m_store->connected());
        const int handshakes = m_old->wsHandshakes().size();

        setLocked(true);
        m_store->prefs()->setAccountSessionToken(QStringLiteral("session-b"));
        QVERIFY(m_store->prefs()->secureStoreLocked());
        QVERIFY(m_store->prefs()->isPaired());
        m_keyring->unlockElsewhere();
        QVERIFY(!m_store->prefs()->secureStoreLocked());
        QCOMPARE(m_keyring->item(QLatin1String(OrloPrefs::kAccountSessionToken)),
                 QStringLiteral("session-b"));
        // A reconnect would drop the socket at once and open another before the next polls.
        m_old->clearRequests();
        QVERIFY(m_old->waitForRequestCount(QStringLiteral("/api/orlo/state"), 3));
        QCOMPARE(m_old->wsHandshakes().size(), handshakes);
        QCOMPARE(m_old->wsClientCount(), 1);
        QVERIFY(m_store->connected());
    }
};

QTEST_MAIN(tst_OrloLockedPairingWindow)
#include "tst_OrloLockedPairingWindow.moc"
