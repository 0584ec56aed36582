// The bridge that reaches the paired PC without the store: what it reads from the settings and the
// keychain, how it tries the addresses, what it sends and how it reads the answers. Against fake PCs on
// 127.0.0.1, with secrets in memory and settings in a temporary file.
#include "intents/OrloSiriBridge.h"

#include "../store/OrloStoreTestEnv.h"
#include "FakePc.h"
#include "platform/OrloMemorySecureStore.h"
#include "records/OrloCrypto.h"
#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using Config = OrloSiriBridge::PairingConfig;
using Reading = OrloSiriBridge::AnswerReading;
using Kind = OrloSiriBridge::AnswerReading::Kind;

// Every test follows the same path: it puts addresses in m_settings and secrets in m_secure,
// scripts the replies of m_pc, posts through a fresh bridge, then checks the result, the requests
// the fake PC recorded and the last working address. All four members are rebuilt for each data
// row, so nothing stored by one row reaches the next.
class tst_OrloSiriBridge : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<OrloMemorySecureStore> m_secure;
    std::unique_ptr<FakePc> m_pc;

    // sync() writes the value to the file at once instead of leaving that to the event loop.
    void set(const char *key, const QVariant &value) {
        m_settings->setValue(QLatin1String(key), value);
        m_settings->sync();
    }
    // A missing key reads as an empty string here, so a test that must tell "absent" from "empty"
    // has to ask contains() instead.
    QString stored(const char *key) const { return m_settings->value(QLatin1String(key)).toString(); }
    // Stores the two halves a request needs, the address in the settings and the token in the
    // keychain. It fills only the LAN slot; tests that need an address tried before this one put
    // it in kLastWorkingUrl.
    void pairWith(const QString &lan, const QString &token = QStringLiteral("tok-1")) {
        set(OrloPrefs::kLanUrl, lan);
        m_secure->setItem(QLatin1String(OrloPrefs::kAuthToken), token);
    }
    // The bridge gets plain pointers while the fixture keeps ownership, so it must not be used
    // after cleanup(). The limit is for each address: two hanging ones take 10 s at the default,
    // still within the 20 s that post() waits.
    OrloSiriBridge bridge(int attemptMs = 5000) {
        OrloSiriBridge b(m_settings.get(), m_secure.get());
        b.setAttemptTimeoutMs(attemptMs);
        return b;
    }
    OrloSiriBridge::Result post(const OrloSiriBridge &b,
                                const QString &endpoint = QStringLiteral("/api/orlo/wake"),
                                const QJsonObject &payload = {}) {
        // The bridge passed in is often a temporary that lives until the end of the calling
        // expression, so waiting here keeps it alive while its task runs. If the wait gives
        // nothing, the marker text matches no expected result and the test fails with a readable
        // difference.
        const auto r = awaitTask(b.postJson(endpoint, payload), 20000);
        return r.value_or(OrloSiriBridge::Result{false, QStringLiteral("<did not finish>")});
    }
    // Takes the expected text from the translation table, so rewording an entry does not break the
    // tests. A key may be the English sentence itself or an identifier such as
    // intent_keychain_unreadable.
    static QString en(const char *key) { return OrloI18n::t(QString::fromLatin1(key), QStringLiteral("en")); }
    // A port on 127.0.0.1 where nothing listens.
    static quint16 closedPort() {
        QTcpServer s;
        // Port 0 lets the system pick a free port. Its number has to be read before close(),
        // because a server that is not listening reports port 0.
        s.listen(QHostAddress::LocalHost, 0);
        const quint16 port = s.serverPort();
        s.close();
        return port;
    }

private Q_SLOTS:
    // Runs before each test and again before each data row. The override is set to English so that
    // en() gives the expected text on a machine of any language; tests about other languages
    // overwrite or remove it.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // An explicit path and the INI format keep the tests away from the user's own settings on
        // every platform.
        m_settings =
            std::make_unique<QSettings>(m_dir->filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
        m_secure = std::make_unique<OrloMemorySecureStore>();
        m_pc = std::make_unique<FakePc>();
        QVERIFY(m_pc->start());
        set(OrloPrefs::kLangOverride, QStringLiteral("en"));
    }
    // The settings go before the directory, because QSettings may still write its file when
    // destroyed and needs the directory for that.
    void cleanup() {
        m_pc.reset();
        m_settings.reset();
        m_secure.reset();
        m_dir.reset();
    }

    // --- the stored pairing ---------------------------------------------------------------------------

    void candidatesInOrderNormalisedWithoutDuplicates_data() {
        QTest::addColumn<QStringList>("stored"); // last working, LAN, Tailscale, external
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all four, in order")
            << QStringList{"http://192.168.1.5:18788", "192.168.1.5", "100.64.0.2", "example.org:9000"}
            << QStringList{"http://192.168.1.5:18788", "http://100.64.0.2:18788", "http://example.org:9000"};
        // The earlier spelling wins. The first value loses its final slash but keeps its capitals,
        // and the LAN value, which then differs only in case, is dropped.
        QTest::newRow("last working equal to LAN ignoring case is tried once, first")
            << QStringList{"HTTP://Desk.local:18788/", "http://desk.local:18788", "", ""}
            << QStringList{"HTTP://Desk.local:18788"};
        // In the third value the slash is followed by a line break, so the white space has to be
        // trimmed before the slash can be recognised as the last character.
        QTest::newRow("blanks and empties skipped")
            << QStringList{"  ", "", "\n10.0.0.7/\n", ""} << QStringList{"http://10.0.0.7:18788"};
        QTest::newRow("nothing stored") << QStringList{"", "", "", ""} << QStringList{};
    }
    void candidatesInOrderNormalisedWithoutDuplicates() {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, expected);
        // The order must match the columns of the rows, and it is also the order in which the
        // candidates are expected. Empty values are written too, so those rows test a key that is
        // present but empty.
        const char *keys[] = {OrloPrefs::kLastWorkingUrl, OrloPrefs::kLanUrl, OrloPrefs::kTsUrl,
                              OrloPrefs::kExtUrl};
        for (int i = 0; i < 4; ++i) {
            set(keys[i], stored.at(i));
        }
        QCOMPARE(bridge().loadConfig().candidateUrls, expected);
    }

    void conversationAndLanguage_data() {
        QTest::addColumn<QVariant>("cid");
        QTest::addColumn<QVariant>("lang");
        QTest::addColumn<QString>("expectedCid");
        QTest::addColumn<QString>("expectedLang");
        // Asked at run time because the answer depends on the machine the tests run on.
        const QString device = OrloI18n::resolveEffectiveLang();
        QTest::newRow("nothing stored") << QVariant() << QVariant() << "default" << device;
        QTest::newRow("blank cid, auto") << QVariant(" \n") << QVariant("auto") << "default" << device;
        QTest::newRow("system follows the device")
            << QVariant("c-7") << QVariant("system") << "c-7" << device;
        // Only the outer spaces of the conversation go: "  c 8 " becomes "c 8". The language is
        // trimmed and put in lower case, so " VI " becomes "vi".
        QTest::newRow("trimmed cid, override kept") << QVariant("  c 8 ") << QVariant(" VI ") << "c 8"
                                                    << "vi";
        QTest::newRow("regional code reduced") << QVariant("x") << QVariant("fr-CA") << "x"
                                               << "fr";
        // A code that is set but not known falls back to English, not to the language of the
        // device.
        QTest::newRow("unknown language is English") << QVariant("x") << QVariant("tlh") << "x"
                                                     << "en";
    }
    void conversationAndLanguage() {
        QFETCH(QVariant, cid);
        QFETCH(QVariant, lang);
        QFETCH(QString, expectedCid);
        QFETCH(QString, expectedLang);
        // init() stored "en"; without this removal the row with nothing stored would get English
        // instead of the device language. An invalid QVariant in a row leaves its key absent.
        m_settings->remove(QLatin1String(OrloPrefs::kLangOverride));
        if (cid.isValid()) {
            set(OrloPrefs::kSelectedCid, cid);
        }
        if (lang.isValid()) {
            set(OrloPrefs::kLangOverride, lang);
        }
        const Config c = bridge().loadConfig();
        QCOMPARE(c.cid, expectedCid);
        QCOMPARE(c.lang, expectedLang);
        QCOMPARE(bridge().language(), expectedLang);
    }

    void secretsComeFromTheKeychainOnly() {
        set(OrloPrefs::kLanUrl, m_pc->baseUrl());
        // A clear-text copy left in the settings by an old version is never used.
        set(OrloPrefs::kAuthToken, QStringLiteral("clear-text-token"));
        set(OrloPrefs::kE2eeKeyB64, OrloStoreTestEnv::key32('k'));
        Config c = bridge().loadConfig();
        // The keychain is empty but can be read. A missing item is not a read failure, so the flag
        // stays true and the secrets are just empty.
        QVERIFY(c.secretsReadable);
        QCOMPARE(c.token, QString());
        QCOMPARE(c.e2eeKeyB64, QString());

        // Both secrets are stored with white space around them and must come back trimmed. The
        // token is later sent as a header value, where a line break cannot stand.
        m_secure->setItem(QLatin1String(OrloPrefs::kAuthToken), QStringLiteral("  tok-9 \n"));
        m_secure->setItem(QLatin1String(OrloPrefs::kE2eeKeyB64),
                          QStringLiteral(" ") + OrloStoreTestEnv::key32('k'));
        c = bridge().loadConfig();
        QCOMPARE(c.token, QStringLiteral("tok-9"));
        QCOMPARE(c.e2eeKeyB64, OrloStoreTestEnv::key32('k'));
    }

    void keychainIsNotAskedWithoutAnAddress() {
        m_secure->setItem(QLatin1String(OrloPrefs::kAuthToken), QStringLiteral("tok"));
        const Config c = bridge().loadConfig();
        // Checked before post() runs, so the count is that of loadConfig() alone. A token is there
        // to be found, which leaves the missing address as the only reason not to ask.
        QCOMPARE(m_secure->readCount(), 0);
        QVERIFY(c.candidateUrls.isEmpty());
        QCOMPARE(post(bridge()), (OrloSiriBridge::Result{false, en("Not paired to a computer yet")}));
        QCOMPARE(m_pc->requests().size(), 0);
    }

    void unreadableKeychainIsItsOwnFailure() {
        pairWith(m_pc->baseUrl());
        m_secure->setFailReads(true);
        const Config c = bridge().loadConfig();
        // This flag is what separates a keychain that failed from one that holds no token. In both
        // cases nothing is sent, but the user gets a different text.
        QVERIFY(!c.secretsReadable);
        const auto r = post(bridge());
        QCOMPARE(r, (OrloSiriBridge::Result{false, en("intent_keychain_unreadable")}));
        // The comparison above takes its text from the translation table, so it would still pass
        // if both entries had the same wording. This line makes sure that they differ.
        QVERIFY(r.reply != en("Not paired to a computer yet"));
        QCOMPARE(m_pc->requests().size(), 0);
        // Translated like the other texts.
        set(OrloPrefs::kLangOverride, QStringLiteral("de"));
        QCOMPARE(post(bridge()).reply, OrloI18n::t(QStringLiteral("intent_keychain_unreadable"), "de"));
    }

    void answersWhileTheKeychainIsSlow() {
        pairWith(m_pc->baseUrl());
        m_secure->setDeferred(true); // answers later, on the event loop, like the real keychain
        m_pc->setReply("POST", "/api/orlo/wake", FakePc::Reply::json({{"ok", true}}));
        // The wait inside post() has to keep the event loop running, otherwise the deferred read
        // would never finish. An answer without a reply text gives "Done.".
        QCOMPARE(post(bridge()), (OrloSiriBridge::Result{true, en("Done.")}));
    }

    // --- not paired ----------------------------------------------------------------------------------

    // A pairing whose secrets never reached the keychain (the window quit while it was locked): the
    // token there may be another PC's, so nothing is sent to the address the settings name.
    void unconfirmedPairingSendsNothing() {
        // Address and token are both present, so only the unconfirmed mark set next can stop the
        // request.
        pairWith(m_pc->baseUrl(), QStringLiteral("other-pcs-token"));
        set(OrloPrefs::kPairingUnconfirmed, QStringLiteral("New"));
        QCOMPARE(post(bridge()), (OrloSiriBridge::Result{false, en("Not paired to a computer yet")}));
        QCOMPARE(m_pc->requests().size(), 0);
    }

    void notPairedSendsNothing_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("withAddress");
        QTest::newRow("no token") << QString() << true;
        QTest::newRow("blank token") << QStringLiteral(" \n\t") << true;
        QTest::newRow("token but no address") << QStringLiteral("tok") << false;
    }
    void notPairedSendsNothing() {
        QFETCH(QString, token);
        QFETCH(bool, withAddress);
        if (withAddress) {
            set(OrloPrefs::kLanUrl, m_pc->baseUrl());
        }
        // A null token means that no item is stored at all. The blank one is stored as it is and
        // must count as no token once trimmed, which is why this asks isNull() and not isEmpty().
        if (!token.isNull()) {
            m_secure->setItem(QLatin1String(OrloPrefs::kAuthToken), token);
        }
        set(OrloPrefs::kLangOverride, QStringLiteral("vi"));
        QCOMPARE(post(bridge()),
                 (OrloSiriBridge::Result{false,
                                         OrloI18n::t(QStringLiteral("Not paired to a computer yet"), "vi")}));
        QCOMPARE(m_pc->requests().size(), 0);
    }

    // --- the request ---------------------------------------------------------------------------------

    void plainRequestWithExactlyTheTokenHeaders() {
        pairWith(m_pc->baseUrl(), QStringLiteral("tok-1"));
        m_pc->setReply("POST", "/api/orlo/text", FakePc::Reply::json({{"ok", true}, {"reply", "hi"}}));
        const QJsonObject payload{{"text", "hello"}, {"n", 1}};
        QCOMPARE(post(bridge(), QStringLiteral("/api/orlo/text"), payload),
                 (OrloSiriBridge::Result{true, "hi"}));
        const auto reqs = m_pc->requestsTo(QStringLiteral("/api/orlo/text"));
        QCOMPARE(reqs.size(), 1);
        const FakePc::Request &r = reqs.first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.header("content-type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(r.header("x-orlo-token"), QByteArray("tok-1"));
        QCOMPARE(r.header("authorization"), QByteArray("Bearer tok-1"));
        // No key is stored in this test, so the sealing header must be missing as well;
        // sealedBothWaysWithAKey covers the case where it is sent. The name is passed to QVERIFY2
        // so that a failure tells which header was found.
        for (const char *absent :
             {"x-orlo-device-id", "x-orlo-device-name", "x-orlo-platform", "x-pelto-token",
              "x-orlo-account-token", "x-conversation-id", "x-orlo-e2ee", "cookie"}) {
            QVERIFY2(!r.headers.contains(absent), absent);
        }
        QVERIFY(!r.wasSealed);
        QCOMPARE(QJsonDocument::fromJson(r.body).object(), payload);
        // Stricter than comparing the objects: the body has to be the compact form, byte for byte.
        QCOMPARE(r.body, QJsonDocument(payload).toJson(QJsonDocument::Compact));
    }

    void oneTrailingSlashDroppedBeforeTheEndpoint() {
        // The settings store keeps addresses normalised; one written by hand may still end in "/".
        pairWith(m_pc->baseUrl() + QStringLiteral("/"));
        m_pc->setReply("POST", "/api/orlo/wake", FakePc::Reply::json({{"ok", true}}));
        QVERIFY(post(bridge()).ok);
        QCOMPARE(m_pc->requests().size(), 1);
        // If the slash were kept, joining the address and the endpoint would give
        // "//api/orlo/wake". The address remembered afterwards has no slash either.
        QCOMPARE(m_pc->requests().first().target, QByteArray("/api/orlo/wake"));
        QCOMPARE(stored(OrloPrefs::kLastWorkingUrl), m_pc->baseUrl());
    }

    void duplicateAddressIsTriedOnce() {
        pairWith(m_pc->baseUrl());
        set(OrloPrefs::kLastWorkingUrl, m_pc->baseUrl());
        set(OrloPrefs::kExtUrl, m_pc->baseUrl() + QStringLiteral("/"));
        // The page is not JSON, so the bridge moves on to its next candidate. A usable answer
        // would end the search at the first address and hide a duplicate; here three slots hold
        // the same address and one request must arrive.
        m_pc->setReply("POST", "/api/orlo/wake", FakePc::Reply::raw("<html>busy</html>", "text/html"));
        QCOMPARE(post(bridge()), (OrloSiriBridge::Result{false, en("Could not reach paired computer")}));
        QCOMPARE(m_pc->requests().size(), 1);
    }

    void hangingFirstAddressThenTheSecondAnswers() {
        FakePc second;
        QVERIFY(second.start());
        set(OrloPrefs::kLastWorkingUrl, m_pc->baseUrl());
        pairWith(second.baseUrl());
        FakePc::Reply hang = FakePc::Reply::json({{"ok", true}, {"reply", "too late"}});
        // The reply is held back until releaseHeld(), so the first address accepts the request and
        // then stays silent.
        hang.hold = true;
        m_pc->setReply("POST", "/api/orlo/text", hang);
        second.setReply("POST", "/api/orlo/text",
                        FakePc::Reply::json({{"reply", "  <orlo>From two</orlo>\n\n\n\nok "}}));

        // After 400 ms the first address is given up and the second is asked. Its reply is cleaned
        // on the way: the tags go, the four line breaks become two and the outer spaces are
        // trimmed.
        const auto r = post(bridge(400), QStringLiteral("/api/orlo/text"), {{"text", "q"}});
        QCOMPARE(r, (OrloSiriBridge::Result{true, QStringLiteral("From two\n\nok")}));
        QCOMPARE(m_pc->requests().size(), 1);
        QCOMPARE(second.requests().size(), 1);
        QCOMPARE(stored(OrloPrefs::kLastWorkingUrl), second.baseUrl());
        // Released only after the checks, so the late reply cannot influence them.
        m_pc->releaseHeld();
    }

    void answersThatAreNoAnswer_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("HTML page") << 200 << QByteArray("<!doctype html><p>router login</p>");
        // A member called reply inside an array does not count; the top level has to be an object.
        QTest::newRow("array") << 200 << QByteArray("[{\"reply\":\"no\"}]");
        QTest::newRow("empty body") << 200 << QByteArray();
        QTest::newRow("JSON text") << 200 << QByteArray("\"reply\"");
        QTest::newRow("truncated object") << 200 << QByteArray("{\"reply\":\"x\"");
        // This is a valid object with status 200. Read as a plain answer it would pass for a
        // success without a reply and give "Done.", so an envelope that cannot be opened has to be
        // recognised first.
        QTest::newRow("envelope without a key")
            << 200 << QByteArray("{\"e2ee\":\"aes-256-gcm-v1\",\"iv\":\"AAAA\",\"ct\":\"AAAA\"}");
        // A rejected token gets no text of its own: the next address is tried, and when all have
        // failed the user sees the general one.
        QTest::newRow("401") << 401 << QByteArray("{\"ok\":false,\"error\":\"invalid token\"}");
        // The body alone would be a good answer, so this row and the next show that the status
        // decides first.
        QTest::newRow("404") << 404 << QByteArray("{\"reply\":\"x\"}");
        QTest::newRow("500") << 500 << QByteArray("{\"reply\":\"x\"}");
        QTest::newRow("204 no content") << 204 << QByteArray();
    }
    void answersThatAreNoAnswer() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        FakePc second;
        QVERIFY(second.start());
        set(OrloPrefs::kLastWorkingUrl, m_pc->baseUrl());
        pairWith(second.baseUrl());
        m_pc->setReply("POST", "/api/orlo/wake", FakePc::Reply::raw(body, "application/json", status));
        second.setReply("POST", "/api/orlo/wake", FakePc::Reply::raw(body, "application/json", status));

        QCOMPARE(post(bridge()), (OrloSiriBridge::Result{false, en("Could not reach paired computer")}));
        QCOMPARE(m_pc->requests().size(), 1);
        QCOMPARE(second.requests().size(), 1); // every address was tried, one after another
        QCOMPARE(stored(OrloPrefs::kLastWorkingUrl), m_pc->baseUrl()); // unchanged

        // The next address is tried after such an answer, and becomes the last working one.
        second.setReply("POST", "/api/orlo/wake", FakePc::Reply::json({{"ok", true}}));
        // The first address still gives its bad answer, so this success can only come from the
        // second.
        QCOMPARE(post(bridge()), (OrloSiriBridge::Result{true, en("Done.")}));
        QCOMPARE(stored(OrloPrefs::kLastWorkingUrl), second.baseUrl());
    }

    void unreachableAddressesThenNothing() {
        pairWith(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
        set(OrloPrefs::kExtUrl, QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
        set(OrloPrefs::kLangOverride, QStringLiteral("ja"));
        QCOMPARE(post(bridge()).reply, OrloI18n::t(QStringLiteral("Could not reach paired computer"), "ja"));
        // Asks contains() because stored() would also be empty for an empty value: after a
        // complete failure the key must not be written at all.
        QVERIFY(!m_settings->contains(QLatin1String(OrloPrefs::kLastWorkingUrl)));
    }

    void redirectIsNotFollowed() {
        FakePc elsewhere;
        QVERIFY(elsewhere.start());
        pairWith(m_pc->baseUrl());
        // Status 307 asks the client to repeat the same method and body at the new location, so
        // following it would send the POST on to the other host.
        FakePc::Reply moved = FakePc::Reply::raw("", "text/plain", 307);
        moved.headers.append({"Location", (elsewhere.baseUrl() + QStringLiteral("/api/orlo/wake")).toUtf8()});
        m_pc->setReply("POST", "/api/orlo/wake", moved);
        // Answers any request with success, so a followed redirect would show in the result as
        // well as in the request count.
        elsewhere.setReply("*", "*", FakePc::Reply::json({{"ok", true}}));
        QCOMPARE(post(bridge()).ok, false);
        QCOMPARE(elsewhere.requests().size(), 0); // the token never reached the other host
    }

    void successTexts_data() {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("reply") << QJsonObject{{"ok", true}, {"reply", "It is 5 pm."}} << "It is 5 pm.";
        QTest::newRow("no ok member") << QJsonObject{{"reply", "Sure"}} << "Sure";
        QTest::newRow("empty object") << QJsonObject{} << en("Done.");
        QTest::newRow("blank reply") << QJsonObject{{"reply", " \n "}} << en("Done.");
        // The tags are removed before the reply is tested for being empty, so this one ends as
        // "Done." and not as an empty text.
        QTest::newRow("only tags") << QJsonObject{{"reply", "<orlo></orlo>"}} << en("Done.");
        // A value that is not a string is treated as missing, not converted: the result is "Done."
        // and not "42".
        QTest::newRow("reply not a text") << QJsonObject{{"reply", 42}} << en("Done.");
        QTest::newRow("ok true with an error member")
            << QJsonObject{{"ok", true}, {"error", "x"}} << en("Done.");
        // Only the JSON value false refuses. The string "false" does not, so the reply is used.
        QTest::newRow("ok as text is no refusal") << QJsonObject{{"ok", "false"}, {"reply", "r"}} << "r";
    }
    void successTexts() {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, expected);
        pairWith(m_pc->baseUrl());
        m_pc->setReply("POST", "/api/orlo/text", FakePc::Reply::json(answer));
        QCOMPARE(post(bridge(), QStringLiteral("/api/orlo/text"), {{"text", "q"}}),
                 (OrloSiriBridge::Result{true, expected}));
    }

    void refusalIsAFailureFromAWorkingAddress_data() {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("expected");
        // With both members filled, error wins over message, and it is cleaned of tags like a
        // reply.
        QTest::newRow("error") << QJsonObject{{"ok", false}, {"error", "<orlo>Busy</orlo>"}, {"message", "m"}}
                               << "Busy";
        // An empty error counts as missing, so message is used next.
        QTest::newRow("message") << QJsonObject{{"ok", false}, {"error", ""}, {"message", "Screen locked"}}
                                 << "Screen locked";
        // A reply that comes with a refusal is never shown; without error and message the general
        // text is used.
        QTest::newRow("neither") << QJsonObject{{"ok", false}, {"reply", "ignored"}}
                                 << en("Could not reach paired computer");
        QTest::newRow("error not a text")
            << QJsonObject{{"ok", false}, {"error", 3}} << en("Could not reach paired computer");
    }
    void refusalIsAFailureFromAWorkingAddress() {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, expected);
        FakePc second;
        QVERIFY(second.start());
        set(OrloPrefs::kLastWorkingUrl, second.baseUrl());
        pairWith(m_pc->baseUrl());
        // This address would answer with success, so a bridge that went on after the refusal would
        // return true and fail the comparison below.
        m_pc->setReply("POST", "/api/orlo/wake", FakePc::Reply::json({{"ok", true}}));
        second.setReply("POST", "/api/orlo/wake", FakePc::Reply::json(answer));
        QCOMPARE(post(bridge()), (OrloSiriBridge::Result{false, expected}));
        QCOMPARE(m_pc->requests().size(), 0); // the PC answered: no other address is tried
        // The value was the same before the call; this shows that a refusal does not clear or
        // replace it.
        QCOMPARE(stored(OrloPrefs::kLastWorkingUrl), second.baseUrl());
    }

    // --- sealed ---------------------------------------------------------------------------------------

    void sealedBothWaysWithAKey() {
        const QString key = OrloStoreTestEnv::key32('e');
        // Both ends need the same key: the fake PC gets it here as bytes, the bridge finds it in
        // the keychain.
        m_pc->setE2eeKey(key.toLatin1());
        pairWith(m_pc->baseUrl());
        m_secure->setItem(QLatin1String(OrloPrefs::kE2eeKeyB64), key);
        m_pc->setReply("POST", "/api/orlo/text", FakePc::Reply::json({{"reply", "secret answer"}}));
        const QJsonObject payload{{"text", "private question"}};
        QCOMPARE(post(bridge(), QStringLiteral("/api/orlo/text"), payload),
                 (OrloSiriBridge::Result{true, QStringLiteral("secret answer")}));
        const FakePc::Request r = m_pc->requests().first();
        QVERIFY(r.wasSealed);
        // body is what travelled over the connection, while json() gives the opened payload.
        // Together they show that the text was hidden and still arrived intact.
        QVERIFY(!r.body.contains("private question"));
        QCOMPARE(r.json(), payload);
        QCOMPARE(r.header("x-orlo-e2ee"), QByteArray("aes-256-gcm-v1"));
        QCOMPARE(r.header("content-type"), QByteArray("application/json; charset=utf-8"));
    }

    void plainAnswerAcceptedWithAKey() {
        pairWith(m_pc->baseUrl());
        m_secure->setItem(QLatin1String(OrloPrefs::kE2eeKeyB64), OrloStoreTestEnv::key32('e'));
        m_pc->setReply("POST", "/api/orlo/wake", FakePc::Reply::json({{"reply", "plain"}}));
        QCOMPARE(post(bridge()), (OrloSiriBridge::Result{true, QStringLiteral("plain")}));
        // The fake PC has no key and answers in plain JSON. The request was sealed all the same,
        // since the name of the scheme stands in its body.
        QVERIFY(m_pc->requests().first().body.contains("aes-256-gcm-v1"));
    }

    void answerSealedWithAnotherKeyIsNoAnswer() {
        FakePc second;
        QVERIFY(second.start());
        // This PC is asked first, but its key differs from the one in the keychain. What it seals
        // cannot be opened, so its answer counts as none and the second PC is asked.
        m_pc->setE2eeKey(OrloStoreTestEnv::key32('x').toLatin1());
        second.setE2eeKey(OrloStoreTestEnv::key32('e').toLatin1());
        set(OrloPrefs::kLastWorkingUrl, m_pc->baseUrl());
        pairWith(second.baseUrl());
        m_secure->setItem(QLatin1String(OrloPrefs::kE2eeKeyB64), OrloStoreTestEnv::key32('e'));
        m_pc->setReply("POST", "/api/orlo/wake", FakePc::Reply::json({{"reply", "from the wrong PC"}}));
        second.setReply("POST", "/api/orlo/wake", FakePc::Reply::json({{"reply", "from mine"}}));
        QCOMPARE(post(bridge()), (OrloSiriBridge::Result{true, QStringLiteral("from mine")}));
        QCOMPARE(stored(OrloPrefs::kLastWorkingUrl), second.baseUrl());
    }

    void invalidStoredKeyMeansPlain() {
        pairWith(m_pc->baseUrl());
        m_secure->setItem(QLatin1String(OrloPrefs::kE2eeKeyB64), QStringLiteral("not-a-key"));
        m_pc->setReply("POST", "/api/orlo/wake", FakePc::Reply::json({{"ok", true}}));
        QVERIFY(post(bridge()).ok);
        QVERIFY(!m_pc->requests().first().headers.contains("x-orlo-e2ee"));
        // An empty payload is sent as an empty object, not as an empty body.
        QCOMPARE(m_pc->requests().first().body, QByteArray("{}"));
    }

    // --- the answer reader, on its own ---------------------------------------------------------------

    void readAnswerTable_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("withKey");
        // The kind passes through the table as a number, so a mismatch prints both values.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        const QString key = OrloStoreTestEnv::key32('r');
        // Builds an answer body the way a PC holding key k would send it. The result of
        // encryptJson() is used without a check, so k has to be a usable key, as those from
        // key32() are.
        auto sealed = [&](const QJsonObject &o, const QString &k) {
            return QJsonDocument(*OrloCrypto::encryptJson(o, k)).toJson(QJsonDocument::Compact);
        };
        QTest::newRow("reply") << QByteArray("{\"reply\":\"a\"}") << false << int(Kind::Success) << "a";
        QTest::newRow("sealed reply") << sealed({{"reply", "b"}}, key) << true << int(Kind::Success) << "b";
        QTest::newRow("sealed refusal")
            << sealed({{"ok", false}, {"message", "m"}}, key) << true << int(Kind::Refused) << "m";
        QTest::newRow("sealed, wrong key")
            << sealed({{"reply", "b"}}, OrloStoreTestEnv::key32('w')) << true << int(Kind::TryNext) << "";
        QTest::newRow("sealed, no key") << sealed({{"reply", "b"}}, key) << false << int(Kind::TryNext) << "";
        // Only the name of the scheme is changed, not the sealed content. It is compared without
        // regard to case, so the answer still opens.
        QTest::newRow("envelope tag in other case")
            << sealed({{"reply", "c"}}, key).replace("aes-256-gcm-v1", "AES-256-GCM-V1") << true
            << int(Kind::Success) << "c";
        // The reader reports the refusal with an empty text; the general sentence is filled in
        // later, on the way through postJson().
        QTest::newRow("refusal") << QByteArray("{\"ok\":false}") << false << int(Kind::Refused) << "";
        QTest::newRow("ok null is no refusal")
            << QByteArray("{\"ok\":null,\"reply\":\"d\"}") << false << int(Kind::Success) << "d";
        QTest::newRow("not JSON") << QByteArray("ok") << true << int(Kind::TryNext) << "";
        QTest::newRow("array") << QByteArray("[]") << false << int(Kind::TryNext) << "";
    }
    void readAnswerTable() {
        QFETCH(QByteArray, body);
        QFETCH(bool, withKey);
        QFETCH(int, kind);
        QFETCH(QString, text);
        // Called as a static function, so settings, keychain and network play no part. A null
        // string stands for having no key.
        const Reading r =
            OrloSiriBridge::readAnswer(body, withKey ? OrloStoreTestEnv::key32('r') : QString());
        QCOMPARE(int(r.kind), kind);
        QCOMPARE(r.text, text);
    }
};

// Provides an application object without a GUI, which the sockets and the deferred keychain reads
// need for their event loop. The moc include below belongs to it, since a class with Q_OBJECT is
// defined in this source file.
QTEST_GUILESS_MAIN(tst_OrloSiriBridge)
#include "tst_OrloSiriBridge.moc"
