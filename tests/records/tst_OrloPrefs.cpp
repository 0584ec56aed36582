/*
 * Runs the settings store through first start, loading, changes, restarts and secure store
 * failures. Each test seeds the plain settings, the secure store or both, opens an OrloPrefs over
 * them, and compares its values with what the two stores then hold. Four values count as secrets
 * and belong in the secure store alone; a copy found in the plain settings is moved there. A
 * restart is played by dropping the OrloPrefs and its QSettings while the secure store lives on.
 * Seeding has to come before open(), since stored values are taken in at that point.
 */
#include "platform/OrloMemorySecureStore.h"
#include "records/OrloPrefs.h"

#include <memory>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The settings store over a real QSettings file and an in-memory secure store.
class TstOrloPrefs : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Created on first use by settings() and shared by the test and the OrloPrefs it opens, so
    // both see the same values without a sync.
    std::unique_ptr<QSettings> m_settings;
    // Outlives a reopen, as a system keychain outlives the process. OrloPrefs gets a plain pointer
    // to it, so it must also outlive each instance.
    std::unique_ptr<OrloMemorySecureStore> m_store;

    QString path() const { return m_dir->filePath(QStringLiteral("prefs.ini")); }
    QSettings *settings() {
        if (!m_settings)
            m_settings = std::make_unique<QSettings>(path(), QSettings::IniFormat);
        return m_settings.get();
    }
    std::unique_ptr<OrloPrefs> open() { return std::make_unique<OrloPrefs>(settings(), m_store.get()); }
    // Simulates a restart: the settings file is written and read again.
    std::unique_ptr<OrloPrefs> reopen(std::unique_ptr<OrloPrefs> &old) {
        if (old)
            QVERIFY_RESULT(old->flushSecureStore(1000));
        // The OrloPrefs goes first because it was given a raw pointer to the QSettings. Destroying
        // the QSettings then writes its pending changes, and open() builds a new one on the same
        // file.
        old.reset();
        m_settings.reset();
        return open();
    }
    // QVERIFY expands to a bare return, which does not compile in a function that returns a value,
    // such as reopen().
    template <typename T> bool QVERIFY_RESULT(T v) { return bool(v); }

    void storePairing(const QString &token = QStringLiteral("tok"),
                      const QString &name = QStringLiteral("Desk")) {
        settings()->setValue("ovalin_paired_pc_name", name);
        settings()->setValue("ovalin_lan_url", "192.168.1.20");
        m_store->setItem("ovalin_auth_token", token);
    }

    static QString key32(char c) { return QString::fromLatin1(QByteArray(32, c).toBase64()); }

private slots:
    // Qt Test calls init() and cleanup() around each test function and each data row, so no row
    // sees files or secrets left by another.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_store = std::make_unique<OrloMemorySecureStore>();
    }
    void cleanup() {
        // The QSettings goes before the directory, since its destructor may still write to the
        // file there.
        m_settings.reset();
        m_store.reset();
        m_dir.reset();
    }

    void firstRunDefaults() {
        auto p = open();
        QCOMPARE(p->uiTheme(), QStringLiteral("system"));
        QVERIFY(p->playOnPhone());
        QVERIFY(p->showLiveTasks());
        QVERIFY(!p->continuousVoice());
        QVERIFY(p->autoCorrectEnabled());
        QVERIFY(!p->siriPriorityMode());
        QVERIFY(!p->deviceLocked());
        QVERIFY(p->savedPcs().isEmpty() && p->savedCloudLinkedPcs().isEmpty());
        QVERIFY(!p->isPaired());
        QVERIFY(!p->secureStoreError());
        QVERIFY(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                    .match(p->deviceId())
                    .hasMatch());
        // The device id is the one key a first start writes. Defaults stay in memory, so an absent
        // key still means that the user has chosen nothing.
        QCOMPARE(settings()->allKeys(), QStringList{"ovalin_device_id"});
        QCOMPARE(settings()->value("ovalin_device_id").toString(), p->deviceId());
        QVERIFY(m_store->items().isEmpty());
        // A second start keeps the id.
        const QString id = p->deviceId();
        auto q = reopen(p);
        QCOMPARE(q->deviceId(), id);
    }

    void blankDeviceIdReplaced() {
        // An id of blanks counts as missing. The new one is 36 characters long, a UUID without
        // braces, and is stored at once so that the next start finds it.
        settings()->setValue("ovalin_device_id", "   ");
        auto p = open();
        QCOMPARE(p->deviceId().size(), 36);
        QCOMPARE(settings()->value("ovalin_device_id").toString(), p->deviceId());
    }

    void themeLoading_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("loaded");
        // The loaded theme is trimmed and put in lower case, and whatever is then neither light
        // nor dark becomes "system".
        QTest::newRow("Dark in capitals with blanks") << " DARK \n"
                                                      << "dark";
        QTest::newRow("light") << "light"
                               << "light";
        QTest::newRow("unknown") << "sepia"
                                 << "system";
        QTest::newRow("empty") << ""
                               << "system";
    }
    void themeLoading() {
        QFETCH(QString, stored);
        QFETCH(QString, loaded);
        settings()->setValue("ovalin_ui_theme", stored);
        auto p = open();
        QCOMPARE(p->uiTheme(), loaded);
        QCOMPARE(settings()->value("ovalin_ui_theme").toString(), stored); // not rewritten by loading
    }

    void siriPriorityMode() {
        settings()->setValue("ovalin_siri_priority_mode", true);
        settings()->setValue("ovalin_play_on_phone", true);
        auto p = open();
        // With the mode on, loading turns playback off in memory only; the stored true stays as it
        // was.
        QVERIFY(!p->playOnPhone());
        QCOMPARE(settings()->value("ovalin_play_on_phone").toBool(), true);

        // Playback may be turned back on while the mode is on.
        p->setPlayOnPhone(true);
        QVERIFY(p->playOnPhone());
        QCOMPARE(settings()->value("ovalin_play_on_phone").toBool(), true);

        // Turning the mode off leaves playback as it is. Turning it on switches playback off and,
        // unlike loading, stores that false, so the last step has no earlier true to bring back.
        p->setSiriPriorityMode(false);
        QVERIFY(p->playOnPhone());
        QSignalSpy playSpy(p.get(), &OrloPrefs::playOnPhoneChanged);
        p->setSiriPriorityMode(true);
        QVERIFY(!p->playOnPhone());
        QCOMPARE(playSpy.count(), 1);
        QCOMPARE(settings()->value("ovalin_siri_priority_mode").toBool(), true);
        QCOMPARE(settings()->value("ovalin_play_on_phone").toBool(), false);
        p->setSiriPriorityMode(false);
        QVERIFY(!p->playOnPhone());
    }

    void signalsOnlyOnRealChange() {
        auto p = open();
        QSignalSpy nameSpy(p.get(), &OrloPrefs::serverNameChanged);
        QSignalSpy anySpy(p.get(), &OrloPrefs::changed);
        QSignalSpy pairedSpy(p.get(), &OrloPrefs::isPairedChanged);
        p->setServerName("A");
        p->setServerName("A");
        QCOMPARE(nameSpy.count(), 1);
        QCOMPARE(anySpy.count(), 1);
        // A token without an address is no pairing, so the paired signal waits for the address and
        // then fires once. Setting the same address again is silent.
        p->setAuthToken("t");
        QCOMPARE(pairedSpy.count(), 0);
        p->setLanUrl("http://127.0.0.1:1");
        QCOMPARE(pairedSpy.count(), 1);
        QVERIFY(p->isPaired());
        p->setLanUrl("http://127.0.0.1:1");
        QCOMPARE(pairedSpy.count(), 1);
        // Every set writes, also an unchanged one (a stored theme is rewritten in its clean form).
        settings()->setValue("ovalin_ui_theme", " Dark ");
        // The new instance loads " Dark " as "dark", so the set below changes nothing in memory.
        // The stored text becoming "dark" proves that the write still took place.
        auto q = reopen(p);
        q->setUiTheme("dark");
        QCOMPARE(settings()->value("ovalin_ui_theme").toString(), QStringLiteral("dark"));
    }

    void selectedCidWrites() {
        auto p = open();
        p->setSelectedCid("c1");
        QCOMPARE(settings()->value("ovalin_selected_cid").toString(), QStringLiteral("c1"));
        // While unpaired, only the global key is written, with no scoped key for a "default" PC.
        // Once paired, the selection goes to both the global key and one scoped by the PC, here
        // "desk" from the name "Desk".
        QVERIFY(!settings()->contains("ovalin_selected_cid__default"));
        p->setServerName("Desk");
        p->setLanUrl("http://127.0.0.1:1");
        p->setAuthToken("t");
        p->setSelectedCid("c2");
        QCOMPARE(settings()->value("ovalin_selected_cid").toString(), QStringLiteral("c2"));
        QCOMPARE(settings()->value("ovalin_selected_cid__desk").toString(), QStringLiteral("c2"));
    }

    void savedPcsDedupedAtLoad() {
        // Ids are trimmed before comparing and the first entry wins, so " a " drops "a". An empty
        // id counts as "default", so "empty" drops "dflt". Case matters, so "A" stays beside "a".
        const QList<SavedPcProfile> stored{{" a ", "first", "", "", "", "", ""},
                                           {"a", "second", "", "", "", "", ""},
                                           {"", "empty", "", "", "", "", ""},
                                           {"default", "dflt", "", "", "", "", ""},
                                           {"A", "upper", "", "", "", "", ""}};
        m_store->setItem("ovalin_saved_pcs_json", QString::fromUtf8(SavedPcProfile::encodeList(stored)));
        auto p = open();
        QStringList names;
        for (const auto &s : p->savedPcs())
            names << s.name;
        QCOMPARE(names, (QStringList{"first", "empty", "upper"}));
        QCOMPARE(m_store->writeCount(), 0); // not paired: nothing written
    }

    void corruptSavedListWithPairing() {
        storePairing("tok", "Desk");
        m_store->setItem("ovalin_saved_pcs_json", "{broken");
        auto p = open();
        // The unreadable list counts as empty, and the current pairing is then added as its one
        // entry. The id comes from the name, the address is completed, and the result replaces the
        // broken text in the secure store.
        QCOMPARE(p->savedPcs().size(), 1);
        const SavedPcProfile s = p->savedPcs().first();
        QCOMPARE(s.pcId, QStringLiteral("desk"));
        QCOMPARE(s.token, QStringLiteral("tok"));
        QCOMPARE(s.lan, QStringLiteral("http://192.168.1.20:18788"));
        QCOMPARE(SavedPcProfile::decodeList(m_store->item("ovalin_saved_pcs_json").toUtf8()),
                 std::optional<QList<SavedPcProfile>>(QList<SavedPcProfile>{s}));
    }

    void migratedProfileFromName() {
        storePairing("tok", "Office Desk");
        auto p = open();
        QCOMPARE(p->savedPcs().size(), 1);
        // With no stored PC id, one is made from the name: lower case, with the blank turned into
        // an underscore. The display name keeps its form.
        QCOMPARE(p->savedPcs().first().pcId, QStringLiteral("office_desk"));
        QCOMPARE(p->savedPcs().first().name, QStringLiteral("Office Desk"));
    }

    void scopedSelectionWinsEvenEmpty() {
        storePairing();
        settings()->setValue("ovalin_selected_cid", "global");
        // The key is present but empty, meaning that nothing is selected on this PC. Presence
        // decides, not content, so the global value must not fill the gap.
        settings()->setValue("ovalin_selected_cid__desk", "");
        auto p = open();
        QCOMPARE(p->selectedCid(), QString());
        QCOMPARE(settings()->value("ovalin_selected_cid").toString(),
                 QStringLiteral("global")); // nothing written
    }

    void globalSelectionKeptWithoutScopedKey() {
        storePairing();
        settings()->setValue("ovalin_selected_cid", " global ");
        auto p = open();
        // Without a scoped key the global selection is used, trimmed.
        QCOMPARE(p->selectedCid(), QStringLiteral("global"));
    }

    void isPaired() {
        auto p = open();
        // A token of blanks counts as none, so an address alone does not pair. Below, the last
        // working address is enough even with an empty LAN address.
        p->setAuthToken("   ");
        p->setLanUrl("http://x");
        QVERIFY(!p->isPaired());
        p->setLanUrl("");
        p->setAuthToken("t");
        p->setLastWorkingUrl("http://x");
        QVERIFY(p->isPaired());
    }

    void legacySecretsMoveToSecureStore_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("token") << "ovalin_auth_token";
        QTest::newRow("e2ee key") << "ovalin_e2ee_key_b64";
        QTest::newRow("session token") << "ovalin_account_session_token";
        QTest::newRow("saved pcs") << "ovalin_saved_pcs_json";
    }
    void legacySecretsMoveToSecureStore() {
        QFETCH(QString, key);
        // The saved list has to be valid encoded text, because the test also expects it to decode
        // to one profile. The other three secrets can be any string.
        const QString value =
            key == "ovalin_saved_pcs_json"
                ? QString::fromUtf8(SavedPcProfile::encodeList({{"id", "n", "", "", "", "t", ""}}))
                : QStringLiteral("secret-value");
        settings()->setValue(key, value);
        auto p = open();
        // The store answers at once here, so the move is complete when open() returns. The reopen
        // below shows that the plain copy does not come back.
        QCOMPARE(m_store->item(key), value);
        QVERIFY(!settings()->contains(key));
        if (key == "ovalin_auth_token")
            QCOMPARE(p->authToken(), value);
        if (key == "ovalin_saved_pcs_json")
            QCOMPARE(p->savedPcs().size(), 1);
        auto q = reopen(p);
        QVERIFY(!settings()->contains(key));
        QCOMPARE(m_store->item(key), value);
    }

    void legacyCopyGoesOnlyAfterAsyncWrite() {
        settings()->setValue("ovalin_e2ee_key_b64", key32('m'));
        // The store now holds its answers back, so opening hands over the write without learning
        // whether it worked. The plain copy may go only after the flush has brought the answer;
        // dropping it sooner could lose the key.
        m_store->setDeferred(true);
        auto p = open();
        QCOMPARE(p->e2eeKeyB64(), key32('m'));
        // The keychain has not answered yet: the clear copy is still the only one.
        QVERIFY(settings()->contains("ovalin_e2ee_key_b64"));
        QVERIFY(p->flushSecureStore(1000));
        QVERIFY(!settings()->contains("ovalin_e2ee_key_b64"));
        QCOMPARE(m_store->item("ovalin_e2ee_key_b64"), key32('m'));
    }

    void legacyCopyKeptWhenSecureWriteFails() {
        settings()->setValue("ovalin_auth_token", "legacy");
        m_store->setFailWrites(true);
        auto p = open();
        // The old value is usable in this run although it could not be moved, and its plain copy
        // stays, being the only stored one.
        QCOMPARE(p->authToken(), QStringLiteral("legacy"));
        QVERIFY(p->secureStoreError());
        QCOMPARE(settings()->value("ovalin_auth_token").toString(), QStringLiteral("legacy"));
        m_store->setFailWrites(false);
        // The spy starts after the error was raised, so its single signal is the one that clears
        // it. The same retry finishes the move and removes the plain copy.
        QSignalSpy errSpy(p.get(), &OrloPrefs::secureStoreErrorChanged);
        p->retrySecureStore();
        QVERIFY(!p->secureStoreError());
        QCOMPARE(errSpy.count(), 1);
        QCOMPARE(m_store->item("ovalin_auth_token"), QStringLiteral("legacy"));
        QVERIFY(!settings()->contains("ovalin_auth_token"));
    }

    void leftoverClearCopyRemovedWhenSecureHasValue() {
        settings()->setValue("ovalin_auth_token", "old");
        m_store->setItem("ovalin_auth_token", "current");
        auto p = open();
        // When both stores have a value, the secure one wins and the plain one is deleted without
        // being copied over it.
        QCOMPARE(p->authToken(), QStringLiteral("current"));
        QVERIFY(!settings()->contains("ovalin_auth_token"));
    }

    void secretsNeverWrittenToDefaults() {
        auto p = open();
        p->setAuthToken("t");
        p->setE2eeKeyB64(key32('k'));
        p->setAccountSessionToken("s");
        p->setSavedPcs({{"id", "n", "", "", "", "tok", ""}});
        for (const char *k : {"ovalin_auth_token", "ovalin_e2ee_key_b64", "ovalin_account_session_token",
                              "ovalin_saved_pcs_json"})
            QVERIFY2(!settings()->contains(k), k);
        QCOMPARE(m_store->item("ovalin_auth_token"), QStringLiteral("t"));
        QCOMPARE(m_store->item("ovalin_account_session_token"), QStringLiteral("s"));
        QVERIFY(p->hasE2EE());
        // Nothing secret in the settings file itself.
        settings()->sync();
        QFile f(path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray all = f.readAll();
        // This would also catch a key name such as ovalin_auth_token, since it contains "tok". The
        // one-letter secrets are too short to search for and are covered by the key checks above.
        QVERIFY(!all.contains("tok"));
        QVERIFY(!all.contains(key32('k').toLatin1()));
    }

    void everythingSurvivesRestart() {
        m_store->setDeferred(true); // like a real keychain: answers arrive later
        auto p = open();
        p->setServerName("Desk");
        p->setLanUrl("http://127.0.0.1:5");
        p->setTsUrl("http://100.64.0.7:18788");
        p->setExtUrl("https://pc.example.org");
        p->setLastWorkingUrl("http://127.0.0.1:5");
        p->setAuthToken("tok");
        p->setLangOverride("vi");
        p->setUiTheme("dark");
        p->setPlayOnPhone(false);
        p->setShowLiveTasks(false);
        p->setContinuousVoice(true);
        p->setSelectedCid("c9");
        p->setE2eeKeyB64(key32('z'));
        p->setPairedPcId("pc-1");
        // The saved entry has the same id as the paired PC, so loading does not add the current PC
        // a second time and the list still has one entry.
        p->setSavedPcs({{"pc-1", "Desk", "http://127.0.0.1:5", "", "", "tok", key32('z')}});
        p->setSavedCloudLinkedPcs({{"pc-2", "Laptop", 5.5, "linux"}});
        p->setAccountEmail("a@b.c");
        p->setAccountDisplayName("A");
        p->setAccountSessionToken("sess");
        p->setDeviceLocked(true);
        p->setAutoCorrectEnabled(false);
        const QString id = p->deviceId();

        // The secure writes are still waiting here; the flush inside reopen() lets them land
        // before the old instance goes.
        auto q = reopen(p);
        QCOMPARE(q->serverName(), QStringLiteral("Desk"));
        QCOMPARE(q->lanUrl(), QStringLiteral("http://127.0.0.1:5"));
        QCOMPARE(q->tsUrl(), QStringLiteral("http://100.64.0.7:18788"));
        QCOMPARE(q->extUrl(), QStringLiteral("https://pc.example.org"));
        QCOMPARE(q->lastWorkingUrl(), QStringLiteral("http://127.0.0.1:5"));
        QCOMPARE(q->authToken(), QStringLiteral("tok"));
        QCOMPARE(q->langOverride(), QStringLiteral("vi"));
        QCOMPARE(q->uiTheme(), QStringLiteral("dark"));
        QVERIFY(!q->playOnPhone());
        QVERIFY(!q->showLiveTasks());
        QVERIFY(q->continuousVoice());
        QCOMPARE(q->selectedCid(), QStringLiteral("c9"));
        QCOMPARE(q->e2eeKeyB64(), key32('z'));
        QCOMPARE(q->pairedPcId(), QStringLiteral("pc-1"));
        QCOMPARE(q->savedPcs().size(), 1);
        QCOMPARE(q->savedPcs().first().ek, key32('z'));
        QCOMPARE(q->savedCloudLinkedPcs(), (QList<CloudLinkedPc>{{"pc-2", "Laptop", 5.5, "linux"}}));
        QCOMPARE(q->accountEmail(), QStringLiteral("a@b.c"));
        QCOMPARE(q->accountDisplayName(), QStringLiteral("A"));
        QCOMPARE(q->accountSessionToken(), QStringLiteral("sess"));
        QVERIFY(q->deviceLocked());
        QVERIFY(!q->autoCorrectEnabled());
        QCOMPARE(q->deviceId(), id);
        QVERIFY(q->isPaired());
        QVERIFY(!q->secureStoreError());
    }

    void hydratingValuesAreNormalised() {
        settings()->setValue("ovalin_lan_url", " 192.168.1.20/ ");
        settings()->setValue("ovalin_paired_pc_id", " pc ");
        m_store->setItem("ovalin_auth_token", " tok \n");
        auto p = open();
        // Loading trims the address, drops the trailing slash and adds the missing scheme and
        // port. The id and the token are only trimmed.
        QCOMPARE(p->lanUrl(), QStringLiteral("http://192.168.1.20:18788"));
        QCOMPARE(p->pairedPcId(), QStringLiteral("pc"));
        QCOMPARE(p->authToken(), QStringLiteral("tok"));
    }

    void unreadableKeychainKeepsPairing() {
        storePairing("tok", "Desk");
        const QString savedText =
            QString::fromUtf8(SavedPcProfile::encodeList({{"other", "Other", "http://x", "", "", "t2", ""}}));
        m_store->setItem("ovalin_saved_pcs_json", savedText);
        m_store->setFailReads(true);
        auto p = open();
        // A failed read must not be taken for an absent value. Otherwise loading would rebuild the
        // saved list from the current PC alone and write it over the stored one, losing "other".
        QVERIFY(p->secureStoreError());
        QVERIFY(!p->isPaired()); // the token is unknown for now
        QCOMPARE(m_store->writeCount(), 0);
        // The stored secrets are untouched: nothing derived from "no value" was written back.
        QCOMPARE(m_store->item("ovalin_saved_pcs_json"), savedText);
        QCOMPARE(m_store->item("ovalin_auth_token"), QStringLiteral("tok"));
        QCOMPARE(settings()->value("ovalin_lan_url").toString(), QStringLiteral("192.168.1.20"));

        // Still unreadable: retrying changes nothing.
        p->retrySecureStore();
        QVERIFY(p->secureStoreError());

        m_store->setFailReads(false);
        QSignalSpy pairedSpy(p.get(), &OrloPrefs::isPairedChanged);
        // The retry runs the load that could not be done at the start. The address was known all
        // along, so the token completes the pairing, with one signal.
        p->retrySecureStore();
        QVERIFY(!p->secureStoreError());
        QCOMPARE(p->authToken(), QStringLiteral("tok"));
        QVERIFY(p->isPaired());
        QCOMPARE(pairedSpy.count(), 1);
        // The current PC joins the saved list behind nothing lost.
        QCOMPARE(p->savedPcs().size(), 2);
        QCOMPARE(p->savedPcs().at(0).pcId, QStringLiteral("desk"));
        QCOMPARE(p->savedPcs().at(1).pcId, QStringLiteral("other"));
    }

    void failedStoreIsAskedOnceAtStart() {
        m_store->setFailReads(true);
        auto p = open();
        // The first failed read ends the loading, so a broken store is not asked once per secret.
        // The retry reads all four secrets: 1 + 4 = 5.
        QCOMPARE(m_store->readCount(), 1);
        QVERIFY(p->secureStoreError());
        m_store->setFailReads(false);
        p->retrySecureStore();
        QCOMPARE(m_store->readCount(), 5);
        QVERIFY(!p->secureStoreError());
    }

    void valuesSetWhileUnreadableAreKeptAndMerged() {
        m_store->setItem("ovalin_saved_pcs_json", QString::fromUtf8(SavedPcProfile::encodeList(
                                                      {{"old", "Old", "http://o", "", "", "t", ""}})));
        m_store->setItem("ovalin_auth_token", "old-token");
        m_store->setFailReads(true);
        auto p = open();
        // The pairing is made while the stored secrets are unknown, so its token waits in memory
        // instead of replacing "old-token" unseen.
        p->saveManualPairing("New", "127.0.0.1:9", "", "new-token");
        QCOMPARE(m_store->item("ovalin_auth_token"), QStringLiteral("old-token")); // held back
        m_store->setFailReads(false);
        p->retrySecureStore();
        QVERIFY(!p->secureStoreError());
        // A value set in the meantime beats the stored one once reading works. The saved list is
        // merged instead: the new PC comes first, with its id made from "New", and the stored PC
        // is kept.
        QCOMPARE(p->authToken(), QStringLiteral("new-token"));
        QCOMPARE(m_store->item("ovalin_auth_token"), QStringLiteral("new-token"));
        QStringList ids;
        for (const auto &s : p->savedPcs())
            ids << s.pcId;
        QCOMPARE(ids, (QStringList{"new", "old"}));
    }

    // A secret set while the keyring is locked is held, not lost: the lock is shown (so the user can be
    // asked to unlock), a dismissed prompt keeps it waiting, and it is written as soon as the keyring
    // opens, however it was opened.
    void writeIntoALockedKeyringWaitsForTheUnlock() {
        auto p = open();
        // Only writes are locked, and only after open(), so loading has succeeded and the secret
        // set next is the one thing waiting.
        m_store->setLockedWrites(true);
        p->setAccountSessionToken("s");
        QVERIFY(p->secureStoreLocked());
        QVERIFY(!m_store->contains("ovalin_account_session_token"));
        p->unlockSecureStore();
        QCOMPARE(m_store->unlockRequestCount(), 1);
        m_store->answerUnlock(false);
        QVERIFY(p->secureStoreLocked());
        QVERIFY(!m_store->contains("ovalin_account_session_token"));
        // The lock is already showing, so the one signal counted is its end. No retry is called:
        // the store's own unlock sets off the waiting write.
        QSignalSpy locked(p.get(), &OrloPrefs::secureStoreLockedChanged);
        m_store->unlockElsewhere();
        QCOMPARE(m_store->item("ovalin_account_session_token"), QStringLiteral("s"));
        QVERIFY(!p->secureStoreLocked());
        QVERIFY(!p->secureStoreError());
        QCOMPARE(locked.count(), 1);
        QVERIFY(!settings()->contains("ovalin_account_session_token"));
    }

    void failedWriteIsRetried() {
        auto p = open();
        m_store->setFailWrites(true);
        QSignalSpy errSpy(p.get(), &OrloPrefs::secureStoreErrorChanged);
        p->setAuthToken("t");
        QVERIFY(p->secureStoreError());
        QCOMPARE(errSpy.count(), 1);
        // A failed write raises the error but never falls back to the plain settings. The token
        // stays in memory until the retry stores it.
        QVERIFY(!settings()->contains("ovalin_auth_token"));
        m_store->setFailWrites(false);
        p->retrySecureStore();
        QVERIFY(!p->secureStoreError());
        QCOMPARE(m_store->item("ovalin_auth_token"), QStringLiteral("t"));
    }

    void noSecureStoreAtAll() {
        // A null store is allowed and reported as an error from the start. Secrets then have
        // nowhere to be kept, and the plain settings are still no substitute.
        OrloPrefs p(settings(), nullptr);
        QVERIFY(p.secureStoreError());
        p.setAuthToken("t");
        QVERIFY(!settings()->contains("ovalin_auth_token"));
    }
};

// Settings and signals need only a QCoreApplication, so the tests run without a display. The moc
// file is included below because the Q_OBJECT class is defined in this source file, not in a
// header.
QTEST_GUILESS_MAIN(TstOrloPrefs)
#include "tst_OrloPrefs.moc"
