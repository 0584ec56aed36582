// Google sign-in in the browser: the start page, the callback that comes back through the program's
// scheme, the ticket exchange, and the safe forms (only a waiting sign-in takes a ticket, cancel,
// time-out, replaced sign-ins, one exchange per ticket).

#include "AccountTestEnv.h"

#include "platform/OrloFakeUrlOpener.h"
#include <QtTest>
#include <QUrlQuery>

namespace {

// A task started now whose result is read later.
template <typename T> struct Running {
    // Copies of a Running share this one optional. The coroutine holds its own reference, so it
    // may finish after the test has dropped its copy.
    std::shared_ptr<std::optional<T>> result = std::make_shared<std::optional<T>>();
    bool done() const { return result->has_value(); }
    // Runs the event loop until the result is there or the time is up. A time-out only gives
    // false, so callers wrap it in QVERIFY before they read value().
    bool wait(int ms = 5000) const {
        return QTest::qWaitFor([this] { return done(); }, ms);
    }
    // Needs done() to be true: reading an empty optional is undefined behaviour.
    const T &value() const { return **result; }
};

// Moves the task into a parameter of the lambda, not into a capture. Parameters live in the
// coroutine frame, while captures would die with the temporary lambda at the end of the statement.
// The task has already begun when it gets here, so one that ends without suspending is done() on
// return.
template <typename T> Running<T> start(QCoro::Task<T> &&task) {
    Running<T> r;
    [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> out) -> QCoro::Task<> {
        *out = co_await t;
    }(std::move(task), r.result);
    return r;
}

} // namespace

// Plays both sides of a sign-in: the store waits as a Running task while the test acts as the
// browser. An answer comes in by one of two ways, a bare ticket through exchangeGoogleTicket() or
// the whole callback link through completeWebAuthSession(). The fake cloud then shows how many
// exchanges were really sent. Some tests also look into the store's ticket sets and its active
// session.
class tst_OrloGoogleSignIn : public QObject, private AccountFixture {
    Q_OBJECT
    OrloFakeUrlOpener *opener = nullptr;

    // Compares with the count from before, so it also works for a second sign-in in one test. It
    // can only warn, since QVERIFY leaves the function without a value and this one must return
    // the task.
    Running<OrloAccountResult> beginSignIn() {
        const int before = int(opener->openedUrls().size());
        Running<OrloAccountResult> r = start(store().accountGoogleSignIn());
        if (opener->openedUrls().size() != before + 1 && !r.done()) {
            qWarning("the browser was not opened");
        }
        return r;
    }

private slots:
    void initTestCase() { openScope(); }
    void cleanupTestCase() { closeScope(); }

    void init() {
        QVERIFY(setUp(true, true));
        // An address other than the fake cloud's, so a request that reaches the fake cloud proves
        // that the auth origin was used.
        AccountSettingsScope::setCloudBase(QStringLiteral("https://cloud.example.test"));
        // The surplus slashes must be dropped before a path is added. startPageAndLinkExchange()
        // expects exactly "/api/auth/google/start" after the host.
        AccountSettingsScope::setAuthOrigin(cloud->baseUrl() + QStringLiteral("//"));
        env->prefs->setDeviceId(QStringLiteral("dev-1"));
        env->make();
        opener = new OrloFakeUrlOpener(&store());
        store().setUrlOpener(opener);
    }
    void cleanup() { tearDown(); }

    void callbackParams_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("ticket");
        QTest::addColumn<QString>("error");
        // Percent codes are decoded first and blanks trimmed afterwards: "%20T1%20" becomes " T1 "
        // and then "T1".
        QTest::newRow("query ticket") << "ovalin://google-auth?ticket=%20T1%20"
                                      << "T1"
                                      << "";
        QTest::newRow("fragment only") << "ovalin://google-auth#ticket=F1"
                                       << "F1"
                                       << "";
        QTest::newRow("query wins over fragment") << "ovalin://google-auth?ticket=Q#ticket=F"
                                                  << "Q"
                                                  << "";
        // Repeated names are settled differently in the two parts of the link: the query keeps the
        // last value, here B, while the fragment in the next row keeps the first, A.
        QTest::newRow("later query item wins") << "ovalin://google-auth?ticket=A&ticket=B"
                                               << "B"
                                               << "";
        QTest::newRow("first fragment item wins") << "ovalin://google-auth#ticket=A&ticket=B"
                                                  << "A"
                                                  << "";
        // A name without "=" counts as absent, so the ticket stays empty and the error is still
        // read.
        QTest::newRow("item without value skipped") << "ovalin://google-auth?ticket&error=e"
                                                    << ""
                                                    << "e";
        // The error text is looked up as error_description, then message, then error. Here all
        // three are present and "d" wins after trimming.
        QTest::newRow("error_description first")
            << "ovalin://google-auth?error=e&message=m&error_description=%20d%20"
            << ""
            << "d";
        QTest::newRow("message before error") << "ovalin://google-auth?error=e&message=m"
                                              << ""
                                              << "m";
        // Being present is enough to win. The blank error_description stops the search, and "e" is
        // not used as a fallback.
        QTest::newRow("present but empty decides") << "ovalin://google-auth?error_description=&error=e"
                                                   << ""
                                                   << "";
        QTest::newRow("names are case-sensitive") << "ovalin://google-auth?Ticket=X&ERROR=y"
                                                  << ""
                                                  << "";
        // The link is not read as form data, where a plus would turn into a blank and change the
        // ticket.
        QTest::newRow("plus stays a plus") << "ovalin://google-auth?ticket=a+b"
                                           << "a+b"
                                           << "";
    }
    void callbackParams() {
        QFETCH(QString, url);
        QFETCH(QString, ticket);
        QFETCH(QString, error);
        const auto p = OrloAppStore::parseAuthCallbackParams(QUrl(url));
        QCOMPARE(p.ticket, ticket);
        QCOMPARE(p.error, error);
    }

    void startPageAndLinkExchange() {
        cloud->setReply("POST", "/api/auth/google/exchange",
                        okReply({{"account", QJsonObject{{"email", "g@b.test"}, {"display_name", "Gee"}}},
                                 {"session_token", "gs-1"}}));
        // Attached before the sign-in starts, so the change to waiting is counted.
        QSignalSpy waiting(&store(), &OrloAppStore::isGoogleSignInWaitingChanged);
        auto signIn = beginSignIn();
        QVERIFY(!signIn.done());
        QVERIFY(store().isAccountBusy());
        QVERIFY(store().isGoogleSignInWaiting());
        QCOMPARE(waiting.count(), 1);

        QCOMPARE(opener->openedUrls().size(), 1);
        const QUrl startUrl = opener->openedUrls().first();
        // Scheme and authority together must equal the fake cloud's base address, which also shows
        // that the slashes added in init() are gone.
        QCOMPARE(startUrl.scheme() + "://" + startUrl.authority(), cloud->baseUrl());
        QCOMPARE(startUrl.path(), QStringLiteral("/api/auth/google/start"));
        // Unpaired with no PC name: the PC items go as empty items.
        QCOMPARE(startUrl.query(QUrl::FullyEncoded),
                 QStringLiteral("platform=ios&device_id=dev-1&device_name=Test%20Phone&pc_id=&pc_name="));

        // The scheme handler hands the callback's ticket to the store.
        auto link = start(store().exchangeGoogleTicket(QStringLiteral(" T-1 ")));
        // One exchange settles two tasks: the link handler's call and the sign-in that was waiting
        // for it. Both must report the same result.
        QVERIFY(link.wait());
        QVERIFY(signIn.wait());
        QCOMPARE(link.value(), (OrloAccountResult{true, t("account_login_success")}));
        QCOMPARE(signIn.value(), (OrloAccountResult{true, t("account_login_success")}));
        QCOMPARE(cloud->requestsTo("/api/auth/google/exchange").size(), 1);
        const FakePc::Request req = cloud->requestsTo("/api/auth/google/exchange").first();
        // The whole object is compared, so an extra item fails too. The ticket " T-1 " is sent
        // trimmed, and the PC items that the start page carries as empty are left out here.
        QCOMPARE(req.json(), (QJsonObject{{"ticket", "T-1"},
                                          {"platform", "ios"},
                                          {"device_id", "dev-1"},
                                          {"device_name", "Test Phone"},
                                          {"replace_oldest", false}}));
        QCOMPARE(env->prefs->accountEmail(), QStringLiteral("g@b.test"));
        QCOMPARE(env->prefs->accountDisplayName(), QStringLiteral("Gee"));
        QCOMPARE(env->prefs->accountSessionToken(), QStringLiteral("gs-1"));
        QVERIFY(!store().isAccountBusy());
        QVERIFY(!store().isGoogleSignInWaiting());
        // A ticket is in flight while its exchange runs and joins the completed set once it
        // succeeds.
        QVERIFY(store().completedGoogleTickets.contains(QStringLiteral("T-1")));
        QVERIFY(store().inflightGoogleTickets.isEmpty());

        // The same ticket again: no request, the first exchange's success.
        const auto again = awaitTask(store().exchangeGoogleTicket(QStringLiteral("T-1")));
        // No sign-in is waiting any more, yet this succeeds because the ticket is known as
        // completed. An unknown ticket in the same state is refused, as
        // linkWithoutWaitingSignInIsIgnored() shows.
        QCOMPARE(*again, (OrloAccountResult{true, t("account_login_success")}));
        QCOMPARE(cloud->requestsTo("/api/auth/google/exchange").size(), 1);
    }

    // The answer has an account but no session token, and the sign-in still counts as a success.
    void pairedExchangePushesToPc() {
        env->pair(pc->baseUrl());
        pc->setReply("POST", "/api/devices/register", okReply());
        pc->setReply("POST", "/api/account/sync", okReply());
        cloud->setReply("POST", "/api/auth/google/exchange",
                        okReply({{"account", QJsonObject{{"email", "g@b.test"}}}}));
        auto signIn = beginSignIn();
        const QUrlQuery q(opener->openedUrls().first());
        QCOMPARE(q.queryItemValue("pc_id"), QStringLiteral("pc-1"));
        QCOMPARE(q.queryItemValue("pc_name"), QStringLiteral("Desk"));
        // True means that a waiting session took the link. The test makes no exchange call of its
        // own here, so the sign-in must read the ticket from the fragment and exchange it itself.
        QVERIFY(store().completeWebAuthSession(QUrl(QStringLiteral("ovalin://google-auth#ticket=FR"))));
        QVERIFY(signIn.wait());
        QCOMPARE(signIn.value().ok, true);
        const QJsonObject body = cloud->requestsTo("/api/auth/google/exchange").first().json();
        QCOMPARE(body.value("ticket"), QJsonValue("FR"));
        QCOMPARE(body.value("pc_id"), QJsonValue("pc-1"));
        QCOMPARE(body.value("pc_name"), QJsonValue("Desk"));
        // Checked without a further wait: both calls to the PC have to arrive before the sign-in
        // reports its result.
        QCOMPARE(pc->requestsTo("/api/devices/register").size(), 1);
        QCOMPARE(pc->requestsTo("/api/account/sync").size(), 1);
        QCOMPARE(pc->requestsTo("/api/account/sync").first().json().value("email"), QJsonValue("g@b.test"));
    }

    void callbackWithErrorOnly() {
        auto signIn = beginSignIn();
        QVERIFY(store().completeWebAuthSession(QUrl(QStringLiteral(
            "ovalin://google-auth?error=access_denied&error_description=Denied%20by%20user"))));
        QVERIFY(signIn.wait());
        // The description is shown instead of the code "access_denied", with its "%20" decoded to
        // blanks.
        QCOMPARE(signIn.value(), (OrloAccountResult{false, QStringLiteral("Denied by user")}));
        QVERIFY(!store().isAccountBusy());

        auto second = beginSignIn();
        // A link with neither ticket nor error is still taken. It ends the wait with the general
        // failure text rather than leaving the sign-in to time out.
        QVERIFY(store().completeWebAuthSession(QUrl(QStringLiteral("ovalin://google-auth"))));
        QVERIFY(second.wait());
        QCOMPARE(second.value(), (OrloAccountResult{false, t("account_auth_failed")}));
        QVERIFY(cloud->requests().isEmpty());
    }

    void cancelEndsTheWait() {
        auto signIn = beginSignIn();
        store().cancelGoogleSignIn();
        QVERIFY(signIn.wait());
        QCOMPARE(signIn.value(), (OrloAccountResult{false, t("account_google_cancelled")}));
        QVERIFY(!store().isAccountBusy());
        QVERIFY(!store().isGoogleSignInWaiting());
        // The link that comes after is no longer taken.
        const auto late = awaitTask(store().exchangeGoogleTicket(QStringLiteral("T-late")));
        // Cancelling has closed the wait, so this ticket is treated like one that nobody asked
        // for.
        QCOMPARE(late->ok, false);
        QVERIFY(cloud->requests().isEmpty());
    }

    void timeOutEndsTheWait() {
        // 60 ms is far below the 5000 ms that wait() allows, so the sign-in's own limit ends it
        // first.
        store().setGoogleSignInTimeoutMs(60);
        auto signIn = beginSignIn();
        QVERIFY(signIn.wait());
        QCOMPARE(signIn.value().ok, false);
        QVERIFY(signIn.value().message.contains(QStringLiteral("timed out")));
        QVERIFY(!store().isAccountBusy());
        QVERIFY(!store().isGoogleSignInWaiting());
    }

    void browserThatDoesNotOpen() {
        opener->setSucceeds(false);
        // No callback is played here: the failed opening has to end the sign-in by itself, or this
        // await would not finish.
        const auto r = awaitTask(store().accountGoogleSignIn());
        QCOMPARE(r->ok, false);
        QVERIFY(!r->message.isEmpty());
        QVERIFY(!store().isAccountBusy());
        QVERIFY(!store().isGoogleSignInWaiting());
    }

    void unsafeAuthOrigin() {
        // Set after env->make(), so this relies on the store reading the origin when a sign-in
        // starts. Plain http to this host makes Google sign-in unavailable.
        AccountSettingsScope::setAuthOrigin(QStringLiteral("http://auth.example.test"));
        QSignalSpy busy(&store(), &OrloAppStore::isAccountBusyChanged);
        const auto r = awaitTask(store().accountGoogleSignIn());
        QCOMPARE(*r, (OrloAccountResult{false, t("account_google_unavailable")}));
        QVERIFY(opener->openedUrls().isEmpty());
        // Stricter than asking for the state at the end: switching busy on and off again would
        // count 2. The refusal comes before any state changes.
        QCOMPARE(busy.count(), 0);
    }

    void linkWithoutWaitingSignInIsIgnored() {
        // The cloud would answer an exchange with a session, so a ticket wrongly let through would
        // show up in the stored token.
        cloud->setReply("POST", "/api/auth/google/exchange", okReply({{"session_token", "evil"}}));
        const auto r = awaitTask(store().exchangeGoogleTicket(QStringLiteral("T-x")));
        QCOMPARE(r->ok, false);
        QVERIFY(!r->message.isEmpty());
        QVERIFY(cloud->requests().isEmpty());
        QVERIFY(env->prefs->accountSessionToken().isEmpty());
        // A blank ticket is a failure without a request too.
        const auto blank = awaitTask(store().exchangeGoogleTicket(QStringLiteral("  ")));
        QCOMPARE(*blank, (OrloAccountResult{false, t("account_auth_failed")}));
    }

    void secondSignInReplacesFirst() {
        auto first = beginSignIn();
        // The store may delete the session once it is replaced. QPointer then turns null, which is
        // why the late answer below is sent only if the object still exists.
        QPointer<OrloWebAuthSession> firstSession = store().activeWebAuthSession;
        QVERIFY(firstSession);
        auto second = beginSignIn();
        QVERIFY(first.wait());
        // Being replaced ends in the general failure, not in the text for a cancelled sign-in.
        QCOMPARE(first.value(), (OrloAccountResult{false, t("account_auth_failed")}));
        // The second still waits, and keeps the busy state although the first has ended.
        QVERIFY(!second.done());
        // The end of the first sign-in must not clear busy, which by now belongs to the second.
        QVERIFY(store().isAccountBusy());
        QVERIFY(store().isGoogleSignInWaiting());
        // A late answer of the replaced session never completes the newer sign-in.
        if (firstSession) {
            // False means that the session did not take the link, because its own wait is already
            // over.
            QVERIFY(!firstSession->deliverCallback(QUrl(QStringLiteral("ovalin://google-auth?ticket=OLD"))));
        }
        // Gives a wrongly queued completion time to run before the second sign-in is checked
        // again.
        QTest::qWait(20);
        QVERIFY(!second.done());
        store().cancelGoogleSignIn();
        QVERIFY(second.wait());
        QCOMPARE(second.value(), (OrloAccountResult{false, t("account_google_cancelled")}));
        QVERIFY(!store().isAccountBusy());
        QVERIFY(cloud->requests().isEmpty());
    }

    void duplicateTicketReportsTheFirstOutcome() {
        FakePc::Reply refused =
            FakePc::Reply::json(QJsonObject{{"message", "Ticket expired"}, {"error", "expired"}}, 400);
        // The cloud holds its answer back until releaseHeld(), which keeps the ticket in flight
        // while the second link arrives.
        refused.hold = true;
        cloud->setReply("POST", "/api/auth/google/exchange", refused);
        auto signIn = beginSignIn();
        auto link1 = start(store().exchangeGoogleTicket(QStringLiteral("DUP")));
        // Only when the first request has reached the cloud is it certain that the second call
        // meets an exchange under way.
        QVERIFY(cloud->waitForRequestCount("/api/auth/google/exchange", 1));
        auto link2 = start(store().exchangeGoogleTicket(QStringLiteral("DUP")));
        QTest::qWait(20);
        QVERIFY(!link2.done()); // waits for the first exchange instead of claiming success
        cloud->releaseHeld();
        QVERIFY(link1.wait());
        QVERIFY(link2.wait());
        QVERIFY(signIn.wait());
        // The answer carries both "message" and "error", and the message is the one reported.
        const OrloAccountResult expected{false, QStringLiteral("Ticket expired")};
        QCOMPARE(link1.value(), expected);
        QCOMPARE(link2.value(), expected);
        QCOMPARE(signIn.value(), expected);
        QCOMPARE(cloud->requestsTo("/api/auth/google/exchange").size(), 1);
        QVERIFY(!store().isAccountBusy());
        // Only a success is remembered. Had the failed ticket stayed in this set, the retry below
        // would report success without a request.
        QVERIFY(!store().completedGoogleTickets.contains(QStringLiteral("DUP")));
        QVERIFY(env->prefs->accountSessionToken().isEmpty());

        // A failed ticket may be exchanged again by a new sign-in.
        cloud->setReply("POST", "/api/auth/google/exchange", okReply({{"session_token", "ok-now"}}));
        // A new sign-in must be waiting first, or the store would refuse the ticket.
        auto retry = beginSignIn();
        const auto viaLink = awaitTask(store().exchangeGoogleTicket(QStringLiteral("DUP")));
        QVERIFY(retry.wait());
        QCOMPARE(viaLink->ok, true);
        QCOMPARE(retry.value().ok, true);
        QCOMPARE(env->prefs->accountSessionToken(), QStringLiteral("ok-now"));
    }
};

QTEST_GUILESS_MAIN(tst_OrloGoogleSignIn)
#include "tst_OrloGoogleSignIn.moc"
