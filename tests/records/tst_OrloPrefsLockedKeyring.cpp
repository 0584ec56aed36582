// Pairings, forgets and sign-ins made while the keyring is locked, followed by quits and starts: every
// start holds a whole pairing (one PC's addresses, name, id, token and key, as saved together) or none,
// and the same for the account. The settings live in a real QSettings file that each start reads
// again; the keyring is an in-memory store whose lock survives the quit, as a real keyring's does.
#include "platform/OrloMemorySecureStore.h"
#include "records/OrloPrefs.h"

#include <memory>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Pc {
    QString id;
    QString name;
    QString lan;
    QString token;
    QString ek;
};

QString key32(char c) {
    return QString::fromLatin1(QByteArray(32, c).toBase64());
}

const Pc kOld{QStringLiteral("pc-old"), QStringLiteral("Old"), QStringLiteral("http://192.168.1.20:18788"),
              QStringLiteral("old-token"), key32('o')};
const Pc kNew{QStringLiteral("pc-new"), QStringLiteral("New"), QStringLiteral("http://10.9.8.7:18788"),
              QStringLiteral("new-token"), key32('n')};

} // namespace

class TstOrloPrefsLockedKeyring : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<OrloMemorySecureStore> m_keyring;

    // A start: the settings file is read afresh.
    std::unique_ptr<OrloPrefs> start() {
        m_settings =
            std::make_unique<QSettings>(m_dir->filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
        return std::make_unique<OrloPrefs>(m_settings.get(), m_keyring.get());
    }
    // A quit: what waits for the keyring is only in memory and goes with the process.
    void quit(std::unique_ptr<OrloPrefs> &p) {
        p->flushSecureStore(1000);
        p.reset();
        m_settings->sync();
        m_settings.reset();
    }
    void setLocked(bool locked) {
        m_keyring->setLockedReads(locked);
        m_keyring->setLockedWrites(locked);
    }
    static void pair(OrloPrefs &p, const Pc &pc) {
        p.saveManualPairing(pc.name, pc.lan, "", pc.token, pc.ek, pc.id);
    }
    static SavedPcProfile profileOf(const Pc &pc) {
        return SavedPcProfile{pc.id, pc.name, pc.lan, QString(), QString(), pc.token, pc.ek};
    }

    // The PC that an address belongs to; nullptr for an address of no PC.
    static const Pc *owner(const QString &url) {
        for (const Pc *pc : {&kOld, &kNew}) {
            if (url.compare(pc->lan, Qt::CaseInsensitive) == 0)
                return pc;
        }
        return nullptr;
    }

    // The start holds expected whole (nullptr: no pairing at all), and its token goes only to the
    // addresses of the PC it was given for.
    static void checkHolds(const OrloPrefs &p, const Pc *expected) {
        for (bool cellular : {false, true}) {
            for (const QString &url : p.candidateUrls(cellular)) {
                const Pc *pc = owner(url);
                QVERIFY2(pc, qPrintable(QStringLiteral("an address of no PC: ") + url));
                QVERIFY2(p.authToken().isEmpty() || p.authToken() == pc->token,
                         qPrintable(QStringLiteral("%1's token would go to %2").arg(p.authToken(), url)));
                QCOMPARE(p.e2eeKeyB64(), pc->ek);
            }
        }
        if (!expected) {
            QVERIFY(!p.isPaired());
            QVERIFY(p.candidateUrls(false).isEmpty());
            QVERIFY(p.authToken().isEmpty());
            QVERIFY(p.e2eeKeyB64().isEmpty());
            QVERIFY(p.pairedPcId().isEmpty());
            QVERIFY(p.serverName().isEmpty());
        } else {
            QVERIFY(p.isPaired());
            QCOMPARE(p.candidateUrls(false), QStringList{expected->lan});
            QCOMPARE(p.authToken(), expected->token);
            QCOMPARE(p.e2eeKeyB64(), expected->ek);
            QCOMPARE(p.pairedPcId(), expected->id);
            QCOMPARE(p.serverName(), expected->name);
        }
        // A saved PC comes back whole or not at all.
        for (const SavedPcProfile &s : p.savedPcs()) {
            QVERIFY2(s == profileOf(kOld) || s == profileOf(kNew), qPrintable(s.pcId));
        }
    }

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_keyring = std::make_unique<OrloMemorySecureStore>();
    }
    void cleanup() {
        m_settings.reset();
        m_keyring.reset();
        m_dir.reset();
    }

    void startHoldsWholeOrNone_data() {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("holds");   // "old", "new" or "none"
        QTest::addColumn<QString>("notKept"); // the PC whose pairing the start says was not kept
        QTest::newRow("new pairing, quit while locked, start unlocked") << "pairQuitLocked"
                                                                        << "none"
                                                                        << "New";
        QTest::newRow("new pairing, quit and start locked") << "pairQuitStartLocked"
                                                            << "none"
                                                            << "New";
        QTest::newRow("new pairing, unlocked before quit") << "pairUnlockQuit"
                                                           << "new"
                                                           << "";
        QTest::newRow("forget while locked") << "forgetLocked"
                                             << "none"
                                             << "";
        QTest::newRow("saved-PC switch while locked") << "switchLocked"
                                                      << "old"
                                                      << "";
        QTest::newRow("session token while locked") << "accountLocked"
                                                    << "old"
                                                    << "";
    }
    void startHoldsWholeOrNone() {
        QFETCH(QString, scenario);
        QFETCH(QString, holds);
        QFETCH(QString, notKept);

        auto p = start();
        pair(*p, kOld);
        p->setAccountEmail(QStringLiteral("a@example.org"));
        p->setAccountSessionToken(QStringLiteral("session-a"));
        if (scenario == QLatin1String("switchLocked")) {
            pair(*p, kNew);
        }
        QVERIFY(p->flushSecureStore(1000));
        QVERIFY(!p->secureStoreError());

        // The keyring locks, then the change.
        setLocked(true);
        if (scenario.startsWith(QLatin1String("pair"))) {
            pair(*p, kNew);
            QVERIFY(p->isPaired());
            QVERIFY(p->secureStoreLocked());
            QVERIFY(!p->pairingLocked());
            checkHolds(*p, &kNew); // this run has it whole in memory
        } else if (scenario == QLatin1String("forgetLocked")) {
            p->unpair();
            // No pairing is shown as one locked in the keyring: it is gone, not unreadable.
            QVERIFY(!p->isPaired());
            QVERIFY(!p->pairingLocked());
            QVERIFY(p->secureStoreLocked()); // the forget itself waits to be written
            checkHolds(*p, nullptr);
        } else if (scenario == QLatin1String("switchLocked")) {
            p->applySavedPc(profileOf(kOld));
            checkHolds(*p, &kOld);
        } else if (scenario == QLatin1String("accountLocked")) {
            p->setAccountEmail(QStringLiteral("b@example.org"));
            p->setAccountSessionToken(QStringLiteral("session-b"));
        }

        if (scenario == QLatin1String("pairUnlockQuit")) {
            m_keyring->unlockElsewhere();
            QVERIFY(!p->secureStoreLocked());
        }
        quit(p);

        if (scenario == QLatin1String("pairQuitStartLocked")) {
            p = start();
            // The settings name a PC whose token cannot be read: locked, not paired, nothing to send.
            QVERIFY(!p->isPaired());
            QVERIFY(p->pairingLocked());
            QVERIFY(p->authToken().isEmpty());
            QVERIFY(p->candidateUrls(false).isEmpty() || p->authToken().isEmpty());
            QVERIFY(p->pairingNotKept().isEmpty()); // not known yet
            QSignalSpy said(p.get(), &OrloPrefs::notKeptChanged);
            m_keyring->unlockElsewhere();
            QVERIFY(!p->secureStoreLocked());
            QVERIFY(!p->pairingLocked());
            QCOMPARE(said.count(), 1);
        } else {
            setLocked(false);
            p = start();
        }

        const Pc *expected = holds == QLatin1String("old")   ? &kOld
                             : holds == QLatin1String("new") ? &kNew
                                                             : nullptr;
        checkHolds(*p, expected);
        QCOMPARE(p->pairingNotKept(), notKept);
        QVERIFY(!p->secureStoreError());

        // The account likewise: its e-mail with its own session, or signed out.
        const QString email = p->accountEmail();
        const QString session = p->accountSessionToken();
        QVERIFY2((email == QLatin1String("a@example.org") && session == QLatin1String("session-a")) ||
                     (email == QLatin1String("b@example.org") && session == QLatin1String("session-b")) ||
                     (email.isEmpty() && session.isEmpty()),
                 qPrintable(email + QLatin1Char(' ') + session));
        QCOMPARE(p->accountNotKept(), scenario == QLatin1String("accountLocked"));

        // Settled is settled: a further quit and start holds the same, and says nothing again.
        QVERIFY(p->flushSecureStore(1000));
        quit(p);
        p = start();
        checkHolds(*p, expected);
        QVERIFY(p->pairingNotKept().isEmpty());
        QVERIFY(!p->accountNotKept());
        QVERIFY(!m_settings->contains(QLatin1String(OrloPrefs::kPairingUnconfirmed)));
        QVERIFY(!m_settings->contains(QLatin1String(OrloPrefs::kAccountUnconfirmed)));
        // No secret ever went into the plain settings.
        for (const QString &k : m_settings->allKeys()) {
            const QString v = m_settings->value(k).toString();
            for (const QString &secret : {kOld.token, kNew.token, kOld.ek, kNew.ek,
                                          QStringLiteral("session-a"), QStringLiteral("session-b")}) {
                QVERIFY2(!v.contains(secret), qPrintable(k));
            }
        }
    }

    // A saved pairing of an earlier version (no mark in the settings) loads as it always did.
    void existingPairingStillLoads() {
        {
            QSettings s(m_dir->filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
            s.setValue(QLatin1String(OrloPrefs::kPairedPcName), kOld.name);
            s.setValue(QLatin1String(OrloPrefs::kLanUrl), kOld.lan);
            s.setValue(QLatin1String(OrloPrefs::kPairedPcId), kOld.id);
        }
        m_keyring->setItem(QLatin1String(OrloPrefs::kAuthToken), kOld.token);
        m_keyring->setItem(QLatin1String(OrloPrefs::kE2eeKeyB64), kOld.ek);
        auto p = start();
        checkHolds(*p, &kOld);
        QVERIFY(p->pairingNotKept().isEmpty());
        QCOMPARE(p->savedPcs(), QList<SavedPcProfile>{profileOf(kOld)});
    }

    // The mark is gone once the keyring has taken the secrets, and only then.
    void markLastsWhileTheKeyringWaits() {
        auto p = start();
        pair(*p, kOld);
        QVERIFY(!m_settings->contains(QLatin1String(OrloPrefs::kPairingUnconfirmed)));
        setLocked(true);
        pair(*p, kNew);
        QCOMPARE(m_settings->value(QLatin1String(OrloPrefs::kPairingUnconfirmed)).toString(), kNew.name);
        m_keyring->unlockElsewhere();
        QVERIFY(!m_settings->contains(QLatin1String(OrloPrefs::kPairingUnconfirmed)));
        QCOMPARE(m_keyring->item(QLatin1String(OrloPrefs::kAuthToken)), kNew.token);
    }
};

QTEST_GUILESS_MAIN(TstOrloPrefsLockedKeyring)
#include "tst_OrloPrefsLockedKeyring.moc"
