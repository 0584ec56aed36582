// The app's link handler: how links are read, and what each does to a real store and a fake PC.
#include "app/OrloDeepLinkRouter.h"

#include "../store/account/AccountTestEnv.h"
#include "FakePc.h"
#include "platform/OrloFakeUrlOpener.h"
#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "store/OrloAppStore.h"

#include <QSignalSpy>
#include <QtTest>

using Kind = OrloDeepLink::Kind;
// Lets QVariant carry the enum, which addColumn<Kind>() and QFETCH need. The macro has to stand
// outside every namespace and ahead of those uses.
Q_DECLARE_METATYPE(OrloDeepLink::Kind)

namespace {

QString pairLink(const QString &scheme, const QString &host, const FakePc &pc,
                 const QString &name = QString()) {
    QString link = scheme + QStringLiteral("://") + host + QStringLiteral("?app=ovalin&lan=127.0.0.1:") +
                   QString::number(pc.port()) + QStringLiteral("&tok=tok-link&pc_id=pc-link");
    if (!name.isEmpty()) {
        // Encoding turns "Desk PC" into "Desk%20PC" and keeps an "&" in a name from starting a new
        // item.
        link += QStringLiteral("&name=") + QString::fromLatin1(QUrl::toPercentEncoding(name));
    }
    return link;
}

} // namespace

// The data-driven tests call the static parse() alone, while the others send links through
// handleIncomingUrl() to a real store and look at three things: the requests the local fakes
// received, the saved prefs and the toasts. init() starts the fakes but makes no store; each
// acting test calls makeStore() itself, after env->pair() if it needs a store that is already
// paired. Until then env->store and router must not be used.
class tst_OrloDeepLinkRouter : public QObject {
    Q_OBJECT
    AccountSettingsScope *scope = nullptr;
    std::unique_ptr<OrloStoreTestEnv> env;
    std::unique_ptr<FakePc> pc;
    std::unique_ptr<FakePc> cloud;
    std::unique_ptr<OrloDeepLinkRouter> router;
    QStringList toasts; // every toast text shown, in order

    OrloAppStore &store() { return *env->store; }

    // Kept apart from init() so that a test can change the prefs before the store is built on
    // them.
    void makeStore() {
        env->make();
        router = std::make_unique<OrloDeepLinkRouter>(env->store.get());
        connect(env->store.get(), &OrloAppStore::toastMessageChanged, this, [this] {
            // The signal also fires when the text becomes empty; skipping that case keeps toasts a
            // list of messages really shown.
            if (!store().toastText().isEmpty()) {
                toasts.append(store().toastText());
            }
        });
    }
    // Looked up in the store's current language, so the expectation holds whatever language the
    // test machine leads to.
    QString authFailedText() {
        return OrloI18n::t(QStringLiteral("account_auth_failed"), store().effectiveLang());
    }

private Q_SLOTS:
    void initTestCase() { scope = new AccountSettingsScope; }
    void cleanupTestCase() { delete scope; }

    void init() {
        // Settings are cleared before the environment is made, so nothing saved by the previous
        // test reaches the new store.
        AccountSettingsScope::clear();
        toasts.clear();
        env = std::make_unique<OrloStoreTestEnv>();
        pc = std::make_unique<FakePc>();
        cloud = std::make_unique<FakePc>();
        QVERIFY(pc->start());
        QVERIFY(cloud->start());
        // Nothing here may reach a real service: both origins point at the local fake.
        AccountSettingsScope::setCloudBase(cloud->baseUrl());
        // Has to be set before makeStore(), like the cloud base above, so that the store does not
        // start out with other origins.
        AccountSettingsScope::setAuthOrigin(cloud->baseUrl());
        // These replies are ready before any store exists, so the first requests after a start
        // already get a good answer.
        pc->setReply("GET", "/api/orlo/state", FakePc::Reply::json({{"ok", true}, {"status", "Ready"}}));
        pc->setReply("*", "/api/orlo/conversations",
                     FakePc::Reply::json({{"ok", true}, {"conversations", {}}}));
        pc->setReply("POST", "/api/orlo/wake", FakePc::Reply::json({{"ok", true}}));
        pc->setReply("POST", "/api/devices/register", FakePc::Reply::json({{"ok", true}}));
    }
    void cleanup() {
        // The router was built on a bare pointer to the store, so it goes first; the fakes go last
        // because the store may talk to them until it is gone.
        router.reset();
        env.reset();
        pc.reset();
        cloud.reset();
    }

    // ---- reading links ----

    void parse_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("action");

        QTest::newRow("not a link") << "hello there" << Kind::Ignored << "";
        QTest::newRow("other scheme") << "https://example.test/wake" << Kind::Ignored << "";
        QTest::newRow("no scheme") << "wake" << Kind::Ignored << "";
        QTest::newRow("empty") << "" << Kind::Ignored << "";
        QTest::newRow("voice") << "ovalin://voice" << Kind::Voice << "voice";
        QTest::newRow("mic") << "ovalin://mic" << Kind::Voice << "mic";
        QTest::newRow("capitals") << "OVALIN://VOICE" << Kind::Voice << "voice";
        // Blanks and line breaks at the ends are trimmed before the link is judged; the rows
        // further down show that the same characters inside it are refused.
        QTest::newRow("blanks around") << "  ovalin://wake \n" << Kind::Wake << "wake";
        // Three slashes leave the host empty, so the action comes from the path, freed of its
        // slashes: "/wake/" becomes "wake".
        QTest::newRow("path between slashes") << "ovalin:///wake/" << Kind::Wake << "wake";
        // Without "//" the word is a path, and a path keeps its capitals when a URL is parsed, so
        // this row checks that the action is lower-cased there too.
        QTest::newRow("path without slashes") << "ovalin:Reconnect" << Kind::Reconnect << "reconnect";
        QTest::newRow("host wins over path") << "ovalin://wake/reconnect" << Kind::Wake << "wake";
        QTest::newRow("reconnect") << "ovalin://reconnect" << Kind::Reconnect << "reconnect";
        QTest::newRow("google-auth") << "ovalin://google-auth?ticket=T" << Kind::GoogleAuth << "google-auth";
        QTest::newRow("unknown action") << "ovalin://settings" << Kind::Other << "settings";
        // The scheme alone makes it the app's link, so it is Other and not Ignored; unlike an
        // ignored link, such a link still starts the store.
        QTest::newRow("no action at all") << "ovalin://" << Kind::Other << "";
        // An address and a token are enough on the app's own scheme, even without an app item, and
        // the wake in the host is then not acted on.
        QTest::newRow("pairing data wins over the host")
            << "ovalin://wake?lan=127.0.0.1&tok=t1" << Kind::Pairing << "";
        // On another scheme the app item has to name the program, here in capitals, and an ext
        // address serves as well as a lan one.
        QTest::newRow("pairing by app item on another scheme")
            << "https://pair.example.test/p?app=OVALIN&ext=127.0.0.2:443&tok=t" << Kind::Pairing << "";
        QTest::newRow("pairing JSON")
            << "{\"app\":\"ovalin\",\"lan\":\"127.0.0.1\",\"tok\":\"t\"}" << Kind::Pairing << "";
        QTest::newRow("ovalin link with token but no address is no pairing")
            << "ovalin://pair?tok=t" << Kind::Other << "pair";
        // Line breaks and tabs between JSON items are ordinary white space, so the control
        // character rule for links must not reach them.
        QTest::newRow("pairing JSON over several lines")
            << "{\n  \"app\": \"ovalin\",\r\n\t\"lan\": \"127.0.0.1\",\n  \"tok\": \"t\"\n}" << Kind::Pairing
            << "";
        // Not one link: refused whole, never guessed at.
        const QString pairing = QStringLiteral("ovalin://pair?v=1&lan=127.0.0.1:9&tok=t1&pc_id=desk");
        // Joined by a line break, the second link could otherwise end up inside the first one's
        // pc_id value; the whole text is refused instead.
        QTest::newRow("two pairing links on two lines") << pairing + "\n" + pairing << Kind::Ignored << "";
        QTest::newRow("two pairing links, carriage return")
            << pairing + "\r\n" + pairing << Kind::Ignored << "";
        QTest::newRow("a link and a word on two lines") << "ovalin://wake\nsettings" << Kind::Ignored << "";
        QTest::newRow("tab inside") << "ovalin://wa\tke" << Kind::Ignored << "";
        QTest::newRow("escape sequence") << pairing + "\x1b[2J" << Kind::Ignored << "";
        // The NUL is added as a QChar because a plain C string would end at it, and the row would
        // then test an ordinary wake link.
        QTest::newRow("NUL") << QStringLiteral("ovalin://wake") + QChar(0) + "x" << Kind::Ignored << "";
        // U+0085 lies above the ASCII range, so a check for codes below 0x20 alone would let it
        // through.
        QTest::newRow("next line (C1)")
            << QStringLiteral("ovalin://wake") + QChar(0x85) + "ovalin://voice" << Kind::Ignored << "";
        // Unicode classes U+2028 as a separator, not as a control character, so a test of the
        // control category alone would miss it; U+2029 in the next row is alike.
        QTest::newRow("line separator")
            << QStringLiteral("ovalin://wake") + QChar(0x2028) + "ovalin://voice" << Kind::Ignored << "";
        QTest::newRow("paragraph separator") << pairing + QChar(0x2029) + pairing << Kind::Ignored << "";
        // DEL is not white space, so trimming leaves it in place and it is refused even at the
        // very end.
        QTest::newRow("delete") << QStringLiteral("ovalin://wake\x7f") << Kind::Ignored << "";
    }
    void parse() {
        QFETCH(QString, link);
        QFETCH(Kind, kind);
        QFETCH(QString, action);
        const OrloDeepLink parsed = OrloDeepLinkRouter::parse(link);
        QCOMPARE(parsed.kind, kind);
        QCOMPARE(parsed.action, action);
        // The pairing data is present exactly when the kind is Pairing, so a caller may rely on
        // the kind before reading it.
        QCOMPARE(parsed.pairing.has_value(), kind == Kind::Pairing);
    }

    // Covers which query item supplies the ticket and which the error text. The error text is
    // looked for in error_description, then message, then error.
    void parseGoogleAuth_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("ticket");
        QTest::addColumn<QString>("errorText");
        // The value decodes to a blank, "T1" and a line break, and is then trimmed to "T1".
        // Percent-encoded, the line break is just three plain characters of the link, so the link
        // is not refused for it.
        QTest::newRow("ticket trimmed") << "ovalin://google-auth?ticket=%20T1%0A"
                                        << "T1"
                                        << "";
        QTest::newRow("first ticket item") << "ovalin://google-auth?ticket=A&ticket=B"
                                           << "A"
                                           << "";
        QTest::newRow("ticket without value") << "ovalin://google-auth?ticket"
                                              << ""
                                              << "";
        QTest::newRow("only error") << "ovalin://google-auth?error=access_denied"
                                    << ""
                                    << "access_denied";
        // An item without "=" counts as absent, so the search moves on to message, which wins over
        // error although it is read from the middle of the query.
        QTest::newRow("description without value, then message")
            << "ovalin://google-auth?error_description&message=Try%20again&error=x"
            << ""
            << "Try again";
        // With "=" the item counts as present although its value is empty. It ends the search, and
        // neither "m" nor "e" is used.
        QTest::newRow("empty description decides")
            << "ovalin://google-auth?error_description=&message=m&error=e"
            << ""
            << "";
        QTest::newRow("description first")
            << "ovalin://google-auth?error=e&message=m&error_description=%20d%20"
            << ""
            << "d";
        // Item names have to match exactly, unlike the scheme and the action, which are read
        // without regard to case.
        QTest::newRow("names are case-sensitive") << "ovalin://google-auth?TICKET=X&Error=y"
                                                  << ""
                                                  << "";
        // Form decoding would turn the plus into a blank and change the ticket; only percent
        // escapes are decoded here.
        QTest::newRow("plus stays a plus") << "ovalin://google-auth?ticket=a+b"
                                           << "a+b"
                                           << "";
        QTest::newRow("no items") << "ovalin://google-auth"
                                  << ""
                                  << "";
        QTest::newRow("path form") << "ovalin:/google-auth/?error=e"
                                   << ""
                                   << "e";
    }
    void parseGoogleAuth() {
        QFETCH(QString, link);
        QFETCH(QString, ticket);
        QFETCH(QString, errorText);
        const OrloDeepLink parsed = OrloDeepLinkRouter::parse(link);
        QCOMPARE(parsed.kind, Kind::GoogleAuth);
        QCOMPARE(parsed.ticket, ticket);
        QCOMPARE(parsed.errorText, errorText);
    }

    // ---- acting on links ----

    void ignoredLinkDoesNothing() {
        makeStore();
        // The words "ovalin" and "wake" in the path do not count: the scheme is a different one
        // and there is no pairing data.
        router->handleIncomingUrl(QStringLiteral("https://example.test/ovalin/wake"));
        QVERIFY(!store().isStarted);
        QVERIFY(toasts.isEmpty());
    }

    // Two pairing links joined by a line break offer nothing, start nothing and show nothing.
    void linksOnSeveralLinesDoNothing() {
        makeStore();
        QSignalSpy offered(router.get(), &OrloDeepLinkRouter::pairingOffered);
        const QString link =
            pairLink(QStringLiteral("ovalin"), QStringLiteral("pair"), *pc, QStringLiteral("Desk PC"));
        QVERIFY(OrloDeepLinkRouter::holdsControlCharacter(link + QStringLiteral("\n") + link));
        QCOMPARE(router->handleIncomingUrl(link + QStringLiteral("\n") + link).kind, Kind::Ignored);
        QCOMPARE(offered.size(), 0);
        QVERIFY(store().pendingPairingMap().isEmpty());
        QVERIFY(!store().isStarted);
        QVERIFY(toasts.isEmpty());
        // The same link alone, with blanks around it, is a pairing.
        QVERIFY(
            !OrloDeepLinkRouter::holdsControlCharacter(QStringLiteral(" ") + link + QStringLiteral("\r\n")));
        // Now the line break is at the end and is trimmed away, so the link is accepted.
        QCOMPARE(router->handleIncomingUrl(link + QStringLiteral("\n")).kind, Kind::Pairing);
        // The count is for the whole test: one offer in total means that the joined links before
        // added none.
        QCOMPARE(offered.size(), 1);
    }

    // An action the app does not know still starts the store, which then asks the PC for its
    // state, but nothing further is done.
    void unknownActionOnlyStarts() {
        env->pair(pc->baseUrl());
        makeStore();
        router->handleIncomingUrl(QStringLiteral("ovalin://settings"));
        QVERIFY(store().isStarted);
        // Waiting for the state request proves that the start has reached the PC, which gives the
        // missing wake below its meaning.
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/state")));
        QVERIFY(pc->requestsTo(QStringLiteral("/api/orlo/wake")).isEmpty());
        QVERIFY(toasts.isEmpty());
    }

    // Follows one pairing from the link to the connection: the link only fills the pending pairing
    // and announces it, and confirmPendingPairing() is what saves the token and contacts the PC.
    void pairingLinkWaitsForTheUser() {
        makeStore();
        QSignalSpy offered(router.get(), &OrloDeepLinkRouter::pairingOffered);
        const OrloDeepLink parsed = router->handleIncomingUrl(
            pairLink(QStringLiteral("ovalin"), QStringLiteral("pair"), *pc, QStringLiteral("Desk PC")));
        QCOMPARE(parsed.kind, Kind::Pairing);
        QCOMPARE(offered.size(), 1);

        // Shown, not stored, not contacted.
        const QVariantMap pending = store().pendingPairingMap();
        QCOMPARE(pending.value(QStringLiteral("name")).toString(), QStringLiteral("Desk PC"));
        QCOMPARE(pending.value(QStringLiteral("lan")).toString(), pc->baseUrl());
        // The map holds what the user is asked about and leaves out the token, which appears in
        // the prefs only after the yes.
        QVERIFY(!pending.contains(QStringLiteral("tok")));
        QVERIFY(!env->prefs->isPaired());
        // Requests leave through the event loop, so it has to run for a while before an empty
        // request list says anything.
        QTest::qWait(150);
        QVERIFY(pc->requests().isEmpty());
        QVERIFY(toasts.isEmpty());

        // The user's yes pairs, connects and reports.
        QVERIFY(store().confirmPendingPairing());
        QVERIFY(env->prefs->isPaired());
        QCOMPARE(env->prefs->authToken(), QStringLiteral("tok-link"));
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/state")));
        // The very first request already has to carry the link's token, not one saved earlier or
        // none.
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/state")).first().header("X-Orlo-Token"),
                 QByteArray("tok-link"));
        QTRY_VERIFY(store().connected());
        QVERIFY(store().isStarted);
        // value(0) gives an empty string if there was no toast, so the comparison fails cleanly
        // instead of reading past the end of the list.
        QCOMPARE(toasts.value(0), QStringLiteral("Paired successfully with Desk PC"));
        QVERIFY(store().pendingPairingMap().isEmpty());
    }

    // Declining clears the pending pairing for good: a later yes returns false, nothing is saved
    // and the PC is not contacted.
    void pairingLinkDeclinedLeavesNoTrace() {
        makeStore();
        router->handleIncomingUrl(pairLink(QStringLiteral("ovalin"), QStringLiteral("pair"), *pc));
        QVERIFY(!store().pendingPairingMap().isEmpty());
        store().rejectPendingPairing();
        QVERIFY(store().pendingPairingMap().isEmpty());
        QVERIFY(!store().confirmPendingPairing()); // nothing left to confirm
        QVERIFY(!env->prefs->isPaired());
        QVERIFY(env->prefs->savedPcs().isEmpty());
        QTest::qWait(100);
        QVERIFY(pc->requests().isEmpty());
    }

    // While one PC is connected, a link to another must leave the saved address and token alone
    // until the user agrees.
    void pairingLinkDoesNotDisturbTheCurrentPc() {
        env->pair(pc->baseUrl());
        makeStore();
        store().start();
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/state")));
        FakePc other;
        QVERIFY(other.start());
        router->handleIncomingUrl(pairLink(QStringLiteral("ovalin"), QStringLiteral("pair"), other));
        QCOMPARE(env->prefs->lanUrl(), pc->baseUrl());
        QCOMPARE(env->prefs->authToken(), QStringLiteral("tok-1"));
        QTest::qWait(150);
        QVERIFY(other.requests().isEmpty());
    }

    void pairingWithoutNameIsCalledOvalinPc() {
        makeStore();
        // Combines a scheme in capitals, a host that is also an action and a missing name. The
        // link is still read as a pairing, and the name falls back to a fixed one.
        router->handleIncomingUrl(pairLink(QStringLiteral("OVALIN"), QStringLiteral("wake"), *pc));
        QVERIFY(store().pendingPairingMap().value(QStringLiteral("name")).toString() ==
                QStringLiteral("Ovalin-PC"));
        QVERIFY(pc->requestsTo(QStringLiteral("/api/orlo/wake")).isEmpty()); // handled as pairing only
        QVERIFY(store().confirmPendingPairing());
        QCOMPARE(toasts.value(0), QStringLiteral("Paired successfully with Ovalin-PC"));
    }

    // Only one pairing can wait at a time. The later link takes the place of the earlier one, so
    // the single yes below pairs with the PC shown last.
    void newerPairingLinkReplacesTheWaitingOne() {
        makeStore();
        FakePc other;
        QVERIFY(other.start());
        router->handleIncomingUrl(pairLink(QStringLiteral("ovalin"), QStringLiteral("pair"), *pc, "First"));
        router->handleIncomingUrl(
            pairLink(QStringLiteral("ovalin"), QStringLiteral("pair"), other, "Second"));
        QCOMPARE(store().pendingPairingMap().value(QStringLiteral("name")).toString(),
                 QStringLiteral("Second"));
        QVERIFY(store().confirmPendingPairing());
        QCOMPARE(env->prefs->lanUrl(), other.baseUrl());
    }

    void wakeLinkStartsAndWakes() {
        env->pair(pc->baseUrl());
        makeStore();
        router->handleIncomingUrl(QStringLiteral("ovalin:///wake/"));
        QVERIFY(store().isStarted);
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/wake")));
    }

    // Registration tells a reconnect from a plain start, since both of them lead to a state
    // request.
    void reconnectLinkReconnectsWithSync() {
        env->pair(pc->baseUrl());
        makeStore();
        router->handleIncomingUrl(QStringLiteral("OVALIN://RECONNECT"));
        QVERIFY(store().isStarted);
        // Only the reconnect registers the phone with the PC; start() alone does not.
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/devices/register")));
    }

    void voiceLinkWithoutSpeechControllerIsHarmless() {
        makeStore(); // the test store has no speech controller
        router->handleIncomingUrl(QStringLiteral("ovalin://mic"));
        QVERIFY(store().isStarted);
    }

    // With no sign-in waiting, the handler itself has to tell the user what went wrong: the link's
    // error text if there is one, else the translated general message.
    void googleAuthWithoutWaitingSignIn_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("toast"); // "<auth-failed>" for the translation
        QTest::newRow("only error") << "ovalin://google-auth?error=access_denied"
                                    << "access_denied";
        QTest::newRow("description without value, then message")
            << "ovalin://google-auth?error_description&message=Try%20again"
            << "Try again";
        // The empty description ends the search before message is read, so "m" is not shown and
        // the general text takes over.
        QTest::newRow("empty description") << "ovalin://google-auth?error_description=&message=m"
                                           << "<auth-failed>";
        QTest::newRow("no items") << "ovalin://google-auth"
                                  << "<auth-failed>";
        // The ticket is empty once decoded and trimmed, so it counts as no ticket and leads to the
        // failure message instead of an exchange.
        QTest::newRow("blank ticket") << "ovalin://google-auth?ticket=%20"
                                      << "<auth-failed>";
    }
    void googleAuthWithoutWaitingSignIn() {
        QFETCH(QString, link);
        QFETCH(QString, toast);
        makeStore();
        router->handleIncomingUrl(link);
        QVERIFY(store().isStarted);
        // Checked without waiting, so the toast has to be shown before handleIncomingUrl()
        // returns, and there must be just one.
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first(), toast == QStringLiteral("<auth-failed>") ? authFailedText() : toast);
    }

    // A ticket takes precedence over the error items beside it, but without a sign-in waiting for
    // it no exchange request is sent and no session is saved.
    void googleTicketWithoutWaitingSignInIsNotExchanged() {
        makeStore();
        router->handleIncomingUrl(QStringLiteral("ovalin://google-auth?ticket=T9&error=boom"));
        // The exchange's own answer is shown, never the link's error items.
        QTRY_COMPARE(toasts.size(), 1);
        QVERIFY(toasts.first() != QStringLiteral("boom"));
        // Gives a late exchange request time to arrive before its absence is checked.
        QTest::qWait(100);
        QVERIFY(cloud->requestsTo(QStringLiteral("/api/auth/google/exchange")).isEmpty());
        QVERIFY(env->prefs->accountSessionToken().isEmpty());
    }

    void googleTicketReachesTheWaitingSignIn() {
        makeStore();
        cloud->setReply("POST", "/api/auth/google/exchange",
                        FakePc::Reply::json({{"ok", true},
                                             {"session_token", "sess-1"},
                                             {"account", QJsonObject{{"email", "g@b.test"}}}}));
        // The store is the opener's parent and deletes it, so the test must not. It has to be
        // installed before the sign-in starts, because that is what opens the address.
        auto *opener = new OrloFakeUrlOpener(&store());
        store().setUrlOpener(opener);
        // Shared between the test and the coroutine, so a check that fails and leaves the test
        // early does not leave the coroutine writing to a dead local.
        auto result = std::make_shared<std::optional<OrloAccountResult>>();
        // The lambda takes its values as parameters because these are copied or moved into the
        // coroutine's frame. Captures would live in the temporary lambda and be gone when the
        // coroutine resumes.
        [](QCoro::Task<OrloAccountResult> t,
           std::shared_ptr<std::optional<OrloAccountResult>> out) -> QCoro::Task<> {
            *out = co_await t;
        }(store().accountGoogleSignIn(), result);
        // The sign-in waits for its ticket only after it has opened the address, so sending the
        // link earlier would test the case without a waiting sign-in.
        QTRY_COMPARE(opener->openedUrls().size(), 1);
        QVERIFY(store().isGoogleSignInWaiting());

        router->handleIncomingUrl(QStringLiteral("ovalin://google-auth?ticket=T1"));
        QTRY_VERIFY(result->has_value());
        QVERIFY((*result)->ok);
        // Exactly one request: the link hands its ticket to the waiting sign-in and does not start
        // a second exchange of its own.
        QCOMPARE(cloud->requestsTo(QStringLiteral("/api/auth/google/exchange")).size(), 1);
        QCOMPARE(
            cloud->requestsTo(QStringLiteral("/api/auth/google/exchange")).first().json().value("ticket"),
            QJsonValue(QStringLiteral("T1")));
        // The sign-in reports in its own card; the link handler adds no toast of its own.
        QVERIFY(toasts.isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_OrloDeepLinkRouter)
#include "tst_OrloDeepLinkRouter.moc"
