/*
 * Runs OrloPrefs against a real ini file in a temporary directory and an in-memory secure store,
 * so each test starts with nothing stored. init() builds the directory, settings and store;
 * prefs() creates the object under test on first use and gives it a clock that reads m_now, which
 * makes the age checks repeatable. The tests pair through savePairing(), saveManualPairing() or
 * plain setters, then compare the getters with the raw keys. The object holds raw pointers to the
 * settings and the store, so it has to be dropped before either of them is replaced.
 */
#include "platform/OrloMemorySecureStore.h"
#include "records/OrloPrefs.h"

#include <memory>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Per-PC scope, cached lists, saved PCs, pairing and candidate addresses.
class TstOrloPrefsPairing : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // The fixture owns the settings and the store and lends them out as raw pointers. Members are
    // destroyed in reverse order, so m_prefs has to stay declared after both.
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<OrloMemorySecureStore> m_store;
    std::unique_ptr<OrloPrefs> m_prefs;
    // The clock lambda reads this member at the time of the call, so a changed value also reaches
    // an OrloPrefs that already exists.
    QDateTime m_now = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);

    // Creation waits for the first call, so a test can write raw settings before the object
    // exists, and can swap m_settings and get a new object on top of it. A reference taken earlier
    // dangles once m_prefs is reset.
    OrloPrefs &prefs() {
        if (!m_prefs) {
            m_prefs = std::make_unique<OrloPrefs>(m_settings.get(), m_store.get());
            m_prefs->setClock([this] { return m_now; });
        }
        return *m_prefs;
    }
    QSettings &settings() { return *m_settings; }

    // Gives 44 characters of base64 for 32 equal bytes, a form that savePairing() accepts as a
    // key.
    static QString key32(char c) { return QString::fromLatin1(QByteArray(32, c).toBase64()); }
    // The token and key come before the overlay and external addresses, so a payload without a LAN
    // address must still pass values for them. Everything is copied as given: trimming and address
    // normalisation are left to the code under test.
    static OrloQrPayload payload(const QString &pcId, const QString &name, const QString &lan,
                                 const QString &tok = QStringLiteral("tok"), const QString &ek = QString(),
                                 const QString &ts = QString(), const QString &ext = QString()) {
        OrloQrPayload p;
        p.app = QStringLiteral("ovalin");
        p.pcId = pcId;
        p.name = name;
        p.lan = lan;
        p.ts = ts;
        p.ext = ext;
        p.tok = tok;
        p.ek = ek;
        return p;
    }
    // Keeps the stored order, so comparing with this list checks the position of profiles as well
    // as their presence.
    QStringList savedIds() {
        QStringList ids;
        for (const auto &s : prefs().savedPcs())
            ids << s.pcId;
        return ids;
    }

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        m_settings = std::make_unique<QSettings>(m_dir->filePath("p.ini"), QSettings::IniFormat);
        m_store = std::make_unique<OrloMemorySecureStore>();
        m_prefs.reset();
    }
    // The preferences go first because they point at the other two. The settings go while m_dir
    // still exists, since QSettings writes pending changes when it is destroyed and needs the
    // directory for that.
    void cleanup() {
        m_prefs.reset();
        m_settings.reset();
        m_store.reset();
    }

    // --- scope ---------------------------------------------------------------------------------------

    void sanitizeScopeId_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // The ends are trimmed first, leaving "My #PC  x". Then each remaining blank or # becomes
        // its own underscore; runs are not merged, hence two underscores in both places.
        QTest::newRow("blanks and #") << "  My #PC  x \n"
                                      << "My__PC__x";
        QTest::newRow("empty") << ""
                               << "default";
        QTest::newRow("blanks only") << " \t "
                                     << "default";
        QTest::newRow("allowed punctuation") << "a.b_c-d"
                                             << "a.b_c-d";
        QTest::newRow("colon and slash") << "10.0.0.1:18788/x"
                                         << "10.0.0.1_18788_x";
        // Letters outside ASCII pass through, so two PCs named in other scripts do not collapse
        // into the same row of underscores.
        QTest::newRow("other scripts kept")
            << QString::fromUtf8("Bàn_Làm-Việc.1 デスク") << QString::fromUtf8("Bàn_Làm-Việc.1_デスク");
        // The emoji takes two UTF-16 units but must give one underscore, so replacement has to go
        // by code point and not by QChar.
        QTest::newRow("emoji is one scalar") << QString::fromUtf8("pc\xF0\x9F\x98\x80") << "pc_";
        // The result is cut at 48 characters.
        QTest::newRow("60 chars") << QString(60, QLatin1Char('a')) << QString(48, QLatin1Char('a'));
        QTest::newRow("case kept") << "OfficePC"
                                   << "OfficePC";
        // The "default" fallback depends on the trimmed input being empty, not on whether a letter
        // or digit is left.
        QTest::newRow("underscores only") << "___"
                                          << "___";
    }
    void sanitizeScopeId() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(OrloPrefs::sanitizeScopeId(input), expected);
    }

    void sanitizeScopeIdCountsGraphemes() {
        // "e" with a combining acute accent counts once.
        QString text;
        for (int i = 0; i < 50; ++i)
            text += QStringLiteral("e\u0301");
        // Of the 50 pairs 48 are kept, and each is two UTF-16 units, so the size is 96. A limit
        // counted in units would stop after 24 letters. The accent is also kept, not turned into
        // an underscore.
        const QString out = OrloPrefs::sanitizeScopeId(text);
        QCOMPARE(out.size(), 96);
        QCOMPARE(out, text.left(96));
    }

    void effectivePcIdRules() {
        // Each setter below adds a stronger source for the id while the weaker ones stay set:
        // first the LAN address, then the server name, then the paired id. With none of them the
        // id is empty, but the scope key still has to be usable and becomes "default".
        auto &p = prefs();
        QCOMPARE(p.effectivePcId(), QString());
        QCOMPARE(p.deviceScopeKey(), QStringLiteral("default"));
        QCOMPARE(p.scopedSelectedCidKey(), QStringLiteral("ovalin_selected_cid__default"));
        QCOMPARE(p.scopedPinnedCidsKey(), QStringLiteral("ovalin_pinned_cids__default"));
        QCOMPARE(p.scopedCachedConvsKey(), QStringLiteral("ovalin_cached_convs__default"));

        p.setLanUrl("http://192.168.1.20:18788");
        // The scheme is dropped and the colon replaced, so the address can be part of a settings
        // key.
        QCOMPARE(p.effectivePcId(), QStringLiteral("192.168.1.20_18788"));
        p.setServerName(" My Desk ");
        // An id derived from the name is trimmed, lowercased and sanitised.
        QCOMPARE(p.effectivePcId(), QStringLiteral("my_desk"));
        p.setPairedPcId("  pc #1 ");
        // A paired id is only trimmed. The blank and the # survive here and are replaced only in
        // the scope key, so the two values must not be used for each other.
        QCOMPARE(p.effectivePcId(), QStringLiteral("pc #1"));
        QCOMPARE(p.deviceScopeKey(), QStringLiteral("pc__1"));
        QCOMPARE(p.scopedCachedConvsKey(), QStringLiteral("ovalin_cached_convs__pc__1"));
    }

    void scopedSelectionFallback() {
        settings().setValue("ovalin_selected_cid", " g ");
        auto &p = prefs();
        p.setPairedPcId("a");
        QCOMPARE(p.loadScopedSelectedCid(), QStringLiteral("g"));
        // With two saved PCs the unscoped selection could belong to either, so it is no longer
        // used as a fallback. The result stays empty until a key for scope "a" exists.
        p.setSavedPcs({{"a", "A", "", "", "", "", ""}, {"b", "B", "", "", "", "", ""}});
        QCOMPARE(p.loadScopedSelectedCid(), QString());
        settings().setValue("ovalin_selected_cid__a", " mine ");
        QCOMPARE(p.loadScopedSelectedCid(), QStringLiteral("mine"));
    }

    void pinnedIds() {
        auto &p = prefs();
        p.setPairedPcId("pc");
        // Written past savePinnedCids() to show what loading does alone: it trims, drops blanks
        // and the id "new", but keeps the second "x". Saving the same list also removes the
        // duplicate.
        settings().setValue("ovalin_pinned_cids__pc", QStringList{" x ", "", "new", "y", "x"});
        QCOMPARE(p.loadPinnedCids(), (QStringList{"x", "y", "x"}));
        p.savePinnedCids({" x ", "", "new", "y", "x"});
        QCOMPARE(p.loadPinnedCids(), (QStringList{"x", "y"}));
        p.savePinnedCids({"only"});
        QCOMPARE(p.loadPinnedCids(), QStringList{"only"});
        // An empty list is stored as a value and the key is not removed, so "nothing pinned" stays
        // distinct from "never stored".
        p.savePinnedCids({});
        QVERIFY(settings().contains("ovalin_pinned_cids__pc"));
        QCOMPARE(p.loadPinnedCids(), QStringList());
        // Survives a file round trip, one-item list included.
        p.savePinnedCids({"a1"});
        // The old object must go before its settings are replaced. From here p dangles, which is
        // why the last check calls prefs() again. An ini file gives a one-item list back as a
        // plain string, so loading has to cope with that form too.
        m_prefs.reset();
        m_settings->sync();
        m_settings = std::make_unique<QSettings>(m_dir->filePath("p.ini"), QSettings::IniFormat);
        QCOMPARE(prefs().loadPinnedCids(), QStringList{"a1"});
    }

    void cachedConversations() {
        auto &p = prefs();
        QList<OrloConversation> list;
        // One entry more than the 80 that are kept; the surplus is cut from the end, so "c0" stays
        // first.
        for (int i = 0; i < 81; ++i) {
            OrloConversation c;
            c.cid = QStringLiteral("c%1").arg(i);
            c.title = QStringLiteral("T%1").arg(i);
            c.unread = i;
            c.updatedAt = 1700000000.5;
            c.running = true;
            c.runState = "busy";
            c.starred = i % 2;
            list << c;
        }
        p.saveCachedConversations(list); // not paired: nothing
        QVERIFY(!settings().contains(p.scopedCachedConvsKey()));
        // An address and a token are enough to count as paired, without an id. The address also
        // changes the scope, so the list is saved under another key than the one checked above.
        p.setLanUrl("http://127.0.0.1:1");
        p.setAuthToken("t");
        p.saveCachedConversations(list);
        const auto back = p.loadCachedConversations();
        QCOMPARE(back.size(), 80);
        QCOMPARE(back.first().cid, QStringLiteral("c0"));
        // Index 3 is odd and not zero, so both the starred flag and the unread count differ from
        // their defaults and prove that they were stored.
        QCOMPARE(back.at(3).unread, 3);
        QCOMPARE(back.at(3).updatedAt, 1700000000.5);
        QVERIFY(back.at(3).starred);
        QVERIFY(!back.at(3).running); // not cached
        QVERIFY(back.at(3).runState.isEmpty());
    }

    void cachedEntryRules() {
        auto &p = prefs();
        // Unlike saving, loading works without a pairing. Of the six entries three survive: the
        // second "a" is a duplicate once " a " is trimmed, and the entries with a missing or
        // numeric cid are dropped.
        settings().setValue(
            p.scopedCachedConvsKey(),
            R"([{"cid":" a ","title":"  ","unread":-3},{"cid":"b","project":" P ","unread":"4"},)"
            R"({"cid":"a","title":"dup"},{"title":"no cid"},{"cid":5},)"
            R"({"cid":"c","workspace":"W","project":"P","pinned":true,"updated_at":12,"unread":2.5}])");
        const auto list = p.loadCachedConversations();
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[0].cid, QStringLiteral("a"));
        // A blank title is replaced by the cid.
        QCOMPARE(list[0].title, QStringLiteral("a"));
        // A negative count is raised to 0.
        QCOMPARE(list[0].unread, 0);
        // The project name stands in only when there is no workspace; the entry with both keeps
        // "W".
        QCOMPARE(list[1].workspace, QStringLiteral("P"));
        // The count was the string "4", which is not converted.
        QCOMPARE(list[1].unread, 0);
        QCOMPARE(list[2].workspace, QStringLiteral("W"));
        QVERIFY(list[2].pinned);
        QCOMPARE(list[2].updatedAt, 12.0);

        // The top level must be an array. A lone object and text that is not JSON both give an
        // empty list and no failure.
        settings().setValue(p.scopedCachedConvsKey(), R"({"cid":"a"})");
        QVERIFY(p.loadCachedConversations().isEmpty());
        settings().setValue(p.scopedCachedConvsKey(), "not json");
        QVERIFY(p.loadCachedConversations().isEmpty());
    }

    // --- addresses -----------------------------------------------------------------------------------

    void isLanBaseUrl_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("lan");
        QTest::newRow("home") << "http://192.168.1.20:18788" << true;
        QTest::newRow("ten") << "http://10.0.0.9:18788" << true;
        // Blanks are trimmed and case is ignored for both the scheme and the host.
        QTest::newRow("mdns in capitals") << "  HTTP://Desk.LOCAL:18788 " << true;
        QTest::newRow("172.16") << "http://172.16.0.1:1" << true;
        QTest::newRow("172.24") << "http://172.24.8.9:1" << true;
        QTest::newRow("172.31") << "http://172.31.255.254:1" << true;
        QTest::newRow("loopback") << "http://127.0.0.1:1" << true;
        QTest::newRow("localhost") << "http://localhost:1" << true;
        // The private block runs from 172.16 to 172.31, so these rows sit just outside it. 172.2
        // and 172.217 catch a check that compares text prefixes instead of the whole second
        // number.
        QTest::newRow("172.15") << "http://172.15.0.1:1" << false;
        QTest::newRow("172.32") << "http://172.32.0.1:1" << false;
        QTest::newRow("172.2") << "http://172.2.0.1:1" << false;
        QTest::newRow("172.217") << "http://172.217.3.4:1" << false;
        QTest::newRow("overlay") << "http://100.64.0.7:18788" << false;
        QTest::newRow("second loopback") << "http://127.0.0.2:1" << false;
        QTest::newRow("empty") << "" << false;
    }
    void isLanBaseUrl() {
        QFETCH(QString, url);
        QFETCH(bool, lan);
        QCOMPARE(OrloPrefs::isLanBaseUrl(url), lan);
    }

    void candidateUrls_data() {
        QTest::addColumn<QString>("lan");
        QTest::addColumn<QString>("ts");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("last");
        QTest::addColumn<bool>("cellular");
        QTest::addColumn<QStringList>("expected");
        const QString lan = "http://192.168.1.20:18788";
        const QString ts = "http://100.64.0.7:18788";
        const QString ext = "https://pc.example.org";
        // On wifi the LAN address leads even though the overlay address worked last. The last
        // address equals a stored one, so it appears once.
        QTest::newRow("wifi, last is overlay") << lan << ts << "" << ts << false << QStringList{lan, ts};
        QTest::newRow("cellular, last is overlay") << lan << ts << "" << ts << true << QStringList{ts, lan};
        // Duplicates are found without regard to case, and the spelling of the last working
        // address is the one that stays. As a LAN address it goes behind the overlay on cellular.
        QTest::newRow("cellular, last is LAN in capitals")
            << lan << ts << ""
            << "HTTP://192.168.1.20:18788" << true << QStringList{ts, "HTTP://192.168.1.20:18788"};
        // A last working LAN address that differs from the stored one is tried before it on wifi.
        QTest::newRow("wifi, last is LAN first") << "http://192.168.1.21:18788" << ts << ext << lan << false
                                                 << QStringList{lan, "http://192.168.1.21:18788", ts, ext};
        // On cellular a last address that is not on the LAN leads, and the stored LAN address
        // drops to the end.
        QTest::newRow("cellular, last is external first")
            << lan << ts << ext << "http://198.51.100.2:443" << true
            << QStringList{"http://198.51.100.2:443", ts, ext, lan};
        // The same four addresses on wifi: now the last working one comes after all the stored
        // ones, because it is not on the LAN.
        QTest::newRow("wifi, last not LAN goes last")
            << lan << ts << ext << "http://198.51.100.2:443" << false
            << QStringList{lan, ts, ext, "http://198.51.100.2:443"};
        QTest::newRow("nothing") << ""
                                 << ""
                                 << ""
                                 << "" << false << QStringList{};
        QTest::newRow("bare stored values are normalised") << "192.168.1.20"
                                                           << ""
                                                           << ""
                                                           << "" << false << QStringList{lan};
    }
    void candidateUrls() {
        QFETCH(QString, lan);
        QFETCH(QString, ts);
        QFETCH(QString, ext);
        QFETCH(QString, last);
        QFETCH(bool, cellular);
        QFETCH(QStringList, expected);
        auto &p = prefs();
        p.setLanUrl(lan);
        p.setTsUrl(ts);
        p.setExtUrl(ext);
        p.setLastWorkingUrl(last);
        QCOMPARE(p.candidateUrls(cellular), expected);
    }

    // --- pairing -------------------------------------------------------------------------------------

    void savePairingDropsInvalidKey() {
        auto &p = prefs();
        // A key that does not validate leaves the stored key empty and makes hasE2EE() false. The
        // parser is stricter and refuses such a code outright.
        p.savePairing(payload("pc", "Desk", "192.168.1.20", "tok", "c2hvcnQ="));
        QCOMPARE(p.e2eeKeyB64(), QString());
        QVERIFY(!p.hasE2EE());
        // The same PC is paired again with blanks around a valid key. The trimmed key has to reach
        // both the current settings and the saved profile.
        p.savePairing(payload("pc", "Desk", "192.168.1.20", "tok", " " + key32('k') + " "));
        QCOMPARE(p.e2eeKeyB64(), key32('k'));
        QVERIFY(p.hasE2EE());
        QCOMPARE(p.savedPcs().first().ek, key32('k'));
    }

    void savePairingWithoutIdOrName() {
        auto &p = prefs();
        // Without an id or a name the default name is used, and the profile is saved under its
        // lowercased form. The paired id itself stays empty. The external address is the only one
        // given, so it becomes the last working address.
        p.savePairing(payload("", "", "", "tok", "", "", "198.51.100.2:443"));
        QCOMPARE(p.serverName(), QStringLiteral("Ovalin-PC"));
        QCOMPARE(p.pairedPcId(), QString());
        QCOMPARE(p.lastWorkingUrl(), QStringLiteral("http://198.51.100.2:443"));
        QCOMPARE(savedIds(), QStringList{"ovalin-pc"});
        QVERIFY(p.isPaired());
        // Read from the store directly, to show that the token is kept there under its own key.
        QCOMPARE(m_store->item("ovalin_auth_token"), QStringLiteral("tok"));
    }

    void savePairingTwiceKeepsOneProfile() {
        auto &p = prefs();
        p.savePairing(payload("a", "A", "192.168.1.2", "t1"));
        p.savePairing(payload("b", "B", "192.168.1.3", "t2"));
        // Once trimmed, the id matches the first profile, so that one is updated and moved to the
        // front instead of a third being added. The last working address follows the new LAN
        // address.
        p.savePairing(payload(" a ", "A2", "192.168.1.4", "t3"));
        QCOMPARE(savedIds(), (QStringList{"a", "b"}));
        QCOMPARE(p.savedPcs().first().name, QStringLiteral("A2"));
        QCOMPARE(p.savedPcs().first().token, QStringLiteral("t3"));
        QCOMPARE(p.lastWorkingUrl(), QStringLiteral("http://192.168.1.4:18788"));
        QCOMPARE(p.pairedPcId(), QStringLiteral("a"));
    }

    void savePairingRestoresSelection() {
        auto &p = prefs();
        // A selection for "b" exists before that PC is paired, so pairing has to load it and not
        // carry over "ca".
        settings().setValue("ovalin_selected_cid__b", "cb");
        p.savePairing(payload("a", "A", "192.168.1.2"));
        p.setSelectedCid("ca");
        p.savePairing(payload("b", "B", "192.168.1.3"));
        QCOMPARE(p.selectedCid(), QStringLiteral("cb"));
        // Pairing put B at the front, so index 1 is A. Its selection was stored under its own
        // scope by setSelectedCid(), which is why it can come back here.
        p.applySavedPc(p.savedPcs().at(1));
        QCOMPARE(p.pairedPcId(), QStringLiteral("a"));
        QCOMPARE(p.selectedCid(), QStringLiteral("ca"));
        // The unscoped key mirrors the selection of the current PC.
        QCOMPARE(settings().value("ovalin_selected_cid").toString(), QStringLiteral("ca"));
    }

    void replaceMark_data() {
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<QString>("incoming");
        QTest::addColumn<QStringList>("expected");
        // Before the last pairing the order is c, a. Pairing b puts it in front, and a fresh mark
        // removes a, giving b, c.
        QTest::newRow("299 s, other PC") << 299 << "b" << QStringList{"b", "c"};
        QTest::newRow("301 s, other PC") << 301 << "b" << QStringList{"b", "c", "a"};
        // The limit of 300 seconds is inclusive; at 301 the mark has expired and "a" stays.
        QTest::newRow("300 s counts") << 300 << "b" << QStringList{"b", "c"};
        // A negative age puts the mark 50 seconds ahead of the clock, as after a clock change, and
        // it still counts as fresh.
        QTest::newRow("future mark counts") << -50 << "b" << QStringList{"b", "c"};
        // Pairing the marked PC itself must not delete it; it only moves to the front.
        QTest::newRow("same PC again") << 10 << "a" << QStringList{"a", "c"};
    }
    void replaceMark() {
        QFETCH(int, ageSeconds);
        QFETCH(QString, incoming);
        QFETCH(QStringList, expected);
        auto &p = prefs();
        p.savePairing(payload("a", "A", "192.168.1.2"));
        p.savePairing(payload("c", "C", "192.168.1.5"));
        // Applying a profile changes the current PC without changing the order, so the list is
        // still c, a.
        p.applySavedPc(p.savedPcs().at(1)); // A is current again
        p.setPendingReplacePcId(QStringLiteral("a"));
        p.setPendingReplaceSetAt(m_now.addSecs(-ageSeconds));
        p.savePairing(payload(incoming, incoming.toUpper(), "192.168.1.9"));
        QCOMPARE(savedIds(), expected);
        // The mark is used up by the next pairing, even when it had expired or named the same PC.
        // Otherwise it could remove a profile at some later pairing.
        QVERIFY(!p.pendingReplacePcId());
        QVERIFY(!p.pendingReplaceSetAt());
    }

    void replaceMarkWithoutTimeCounts() {
        auto &p = prefs();
        p.savePairing(payload("a", "A", "192.168.1.2"));
        p.markPendingReplaceOfCurrentPc();
        QCOMPARE(p.pendingReplacePcId(), std::optional<QString>(QStringLiteral("a")));
        // Only the time is removed. A mark without one counts as fresh, and a manual pairing
        // honours it just as a scanned one does.
        p.setPendingReplaceSetAt(std::nullopt);
        p.saveManualPairing("B", "192.168.1.3", "", "t", "", "b");
        QCOMPARE(savedIds(), QStringList{"b"});
    }

    void manualPairingExternalOnly() {
        auto &p = prefs();
        // An overlay address left over from before. Manual pairing takes none, so it has to be
        // cleared, or the new PC would inherit the address of another.
        p.setTsUrl("http://100.64.0.7:18788");
        p.saveManualPairing(" Lab ", "", "198.51.100.2:443/", " tok ", "bogus");
        QCOMPARE(p.serverName(), QStringLiteral("Lab"));
        QCOMPARE(p.tsUrl(), QString());
        QCOMPARE(p.extUrl(), QStringLiteral("http://198.51.100.2:443"));
        QCOMPARE(p.lastWorkingUrl(), QStringLiteral("http://198.51.100.2:443"));
        QCOMPARE(p.authToken(), QStringLiteral("tok"));
        QCOMPARE(p.e2eeKeyB64(), QString());
        QCOMPARE(savedIds(), QStringList{"lab"});
        QCOMPARE(p.savedPcs().first().ts, QString());
    }

    void applySavedPcDoesNotReorder() {
        auto &p = prefs();
        p.savePairing(payload("a", "A", "192.168.1.2", "t1", key32('a')));
        p.savePairing(payload("b", "", "", "t2", "", "100.64.0.7", ""));
        // This is a copy, so breaking its key leaves the saved list alone. Applying it must check
        // the key again and end up with none.
        SavedPcProfile profile = p.savedPcs().at(1);
        profile.ek = "broken";
        p.applySavedPc(profile);
        // Applying keeps the order, while savePairing() moves the profile to the front.
        QCOMPARE(savedIds(), (QStringList{"b", "a"}));
        QCOMPARE(p.serverName(), QStringLiteral("A"));
        QCOMPARE(p.authToken(), QStringLiteral("t1"));
        QCOMPARE(p.e2eeKeyB64(), QString());
        // The last working address is taken from the profile: the LAN address here, and the
        // overlay address for B, which has no other.
        QCOMPARE(p.lastWorkingUrl(), QStringLiteral("http://192.168.1.2:18788"));
        SavedPcProfile bProfile = p.savedPcs().at(0);
        p.applySavedPc(bProfile);
        QCOMPARE(p.serverName(), QStringLiteral("Ovalin-PC"));
        QCOMPARE(p.lastWorkingUrl(), QStringLiteral("http://100.64.0.7:18788"));
    }

    void removeSavedPc() {
        auto &p = prefs();
        p.setSavedPcs({{"a", "A", "", "", "", "", ""}, {"b", "B", "", "", "", "", ""}});
        p.setSavedCloudLinkedPcs({{"b", "B", 0, ""}, {"c", "C", 0, ""}});
        // The id is trimmed before it is compared, and the PC leaves both the paired list and the
        // cloud list.
        p.removeSavedPc("  b ");
        QCOMPARE(savedIds(), QStringList{"a"});
        QCOMPARE(p.savedCloudLinkedPcs().size(), 1);
        QCOMPARE(p.savedCloudLinkedPcs().first().pcId, QStringLiteral("c"));
        QVERIFY(settings().value("ovalin_cloud_linked_pcs_json").toString().contains("\"c\""));
    }

    void syncActivePcIdMovesScope() {
        auto &p = prefs();
        // No id is given, so the profile and the scope take their name from the server name:
        // "office_desk".
        p.saveManualPairing("Office Desk", "192.168.1.2", "", "tok");
        QCOMPARE(savedIds(), QStringList{"office_desk"});
        // The second profile shows that only the entry of the current PC is renamed.
        p.setSavedPcs(p.savedPcs() + QList<SavedPcProfile>{{"other", "O", "", "", "", "t9", ""}});
        p.setSelectedCid("c1");
        p.savePinnedCids({"p1", "p2"});
        p.setLanUrl("http://192.168.1.2:18788");
        OrloConversation conv;
        conv.cid = "c1";
        conv.title = "Title";
        p.saveCachedConversations({conv});

        // Learning the real id changes the scope key, which would make the selection, pins and
        // cached list seem lost. They are therefore copied to the new scope, and the saved profile
        // is renamed in place of a second one being added.
        p.syncActivePcIdFromServer("  pc-42 ");
        QCOMPARE(p.pairedPcId(), QStringLiteral("pc-42"));
        QCOMPARE(p.deviceScopeKey(), QStringLiteral("pc-42"));
        QCOMPARE(savedIds(), (QStringList{"pc-42", "other"}));
        QCOMPARE(p.savedPcs().first().name, QStringLiteral("Office Desk"));
        QCOMPARE(p.loadScopedSelectedCid(), QStringLiteral("c1"));
        QCOMPARE(p.loadPinnedCids(), (QStringList{"p1", "p2"}));
        QCOMPARE(p.loadCachedConversations().size(), 1);
        // The old keys stay.
        QVERIFY(settings().contains("ovalin_pinned_cids__office_desk"));

        // A second report of the same id refreshes and moves the profile to the front.
        p.setSavedPcs({{"other", "O", "", "", "", "t9", ""}, {"pc-42", "old", "", "", "", "tok", ""}});
        // The profile already has this id, but an old name and the second place. The sync writes
        // the current server name into it and moves it forward.
        p.syncActivePcIdFromServer("pc-42");
        QCOMPARE(savedIds(), (QStringList{"pc-42", "other"}));
        QCOMPARE(p.savedPcs().first().name, QStringLiteral("Office Desk"));
        // A blank id is ignored and does not clear the pairing.
        p.syncActivePcIdFromServer("   ");
        QCOMPARE(p.pairedPcId(), QStringLiteral("pc-42"));
    }

    void syncDoesNotOverwriteNewScopeValues() {
        auto &p = prefs();
        p.saveManualPairing("Desk", "192.168.1.2", "", "tok");
        p.savePinnedCids({"old"});
        // The new scope already has pins, so the copy must skip that key; otherwise "old" would
        // replace them.
        settings().setValue("ovalin_pinned_cids__new", QStringList{"already", "there"});
        p.syncActivePcIdFromServer("new");
        QCOMPARE(p.loadPinnedCids(), (QStringList{"already", "there"}));
    }

    void unpair() {
        auto &p = prefs();
        p.savePairing(payload("a", "A", "192.168.1.2", "t1", key32('a')));
        p.savePairing(payload("b", "B", "192.168.1.3", "t2"));
        p.setSelectedCid("cb");
        p.setDeviceLocked(true);
        p.setAccountEmail("me@example.org");
        p.setLangOverride("fr");
        // B was paired last, so only its profile goes and A remains. Everything describing the
        // current connection is cleared, including the token in the secure store, while the
        // account and language settings do not belong to a pairing and stay.
        p.unpair();
        QCOMPARE(savedIds(), QStringList{"a"});
        QVERIFY(!p.isPaired());
        QVERIFY(p.serverName().isEmpty() && p.lanUrl().isEmpty() && p.lastWorkingUrl().isEmpty());
        QVERIFY(p.authToken().isEmpty() && p.e2eeKeyB64().isEmpty() && p.pairedPcId().isEmpty());
        QVERIFY(p.selectedCid().isEmpty());
        QVERIFY(!p.deviceLocked());
        QCOMPARE(m_store->item("ovalin_auth_token"), QString());
        QCOMPARE(settings().value("ovalin_selected_cid__b").toString(),
                 QStringLiteral("cb")); // per-PC key stays
        // The mirror is cleared although the scoped key is kept, so pairing B again can restore
        // "cb" but no other PC picks it up.
        QCOMPARE(settings().value("ovalin_selected_cid").toString(), QString());
        QCOMPARE(p.accountEmail(), QStringLiteral("me@example.org"));
        QCOMPARE(p.langOverride(), QStringLiteral("fr"));
    }

    void unpairWithNothingStored() {
        auto &p = prefs();
        // With nothing paired the current id is empty, and so is the id of this profile. A bare
        // comparison would match and delete it, so an empty id must not remove anything.
        p.setSavedPcs({{"", "Unnamed", "", "", "", "", ""}});
        p.unpair();
        QCOMPARE(p.savedPcs().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TstOrloPrefsPairing)
#include "tst_OrloPrefsPairing.moc"
