// The "ovalin://google-auth" link as the program receives it (scheme handler, single running
// instance) reaches the waiting Google sign-in; any other such link is ignored with a toast.

#include "AccountTestEnv.h"

#include "app/OrloDeepLinkRouter.h"
#include "platform/OrloFakeUrlOpener.h"
#include "records/OrloI18n.h"

#include <QtTest>

// Takes Google sign-ins through the deep-link router instead of calling the store's ticket methods
// directly. A test starts the sign-in as a detached coroutine, which runs until it waits for the
// browser's answer. The link handed to the router then resumes it, and the outcome lands in a
// shared optional that the test polls while events run. The last test starts no sign-in, so the
// same kind of link must leave both the cloud and the stored account untouched.
class tst_OrloGoogleCallbackRoute : public QObject, private AccountFixture {
    Q_OBJECT
    OrloFakeUrlOpener *opener = nullptr;

private slots:
    void initTestCase() { openScope(); }
    void cleanupTestCase() { closeScope(); }

    void init() {
        QVERIFY(setUp(false, true));
        AccountSettingsScope::setAuthOrigin(cloud->baseUrl());
        env->make();
        // A new opener for each test, so the count of opened pages starts at zero.
        opener = new OrloFakeUrlOpener(&store());
        store().setUrlOpener(opener);
    }
    void cleanup() { tearDown(); }

    void callbackReachesWaitingSignIn() {
        cloud->setReply("POST", "/api/auth/google/exchange",
                        okReply({{"account", QJsonObject{{"email", "g@b.test"}}}, {"session_token", "gs"}}));
        OrloDeepLinkRouter router(&store());
        // Shared ownership lets the coroutine write its result even if a failed check has already
        // left the test function.
        auto result = std::make_shared<std::optional<OrloAccountResult>>();
        [](OrloAppStore *s, std::shared_ptr<std::optional<OrloAccountResult>> out) -> QCoro::Task<> {
            *out = co_await s->accountGoogleSignIn();
        }(&store(), result);
        // No event loop turn is needed first: a QCoro task runs at once up to its first
        // suspension.
        QCOMPARE(opener->openedUrls().size(), 1);

        router.handleIncomingUrl(QStringLiteral("ovalin://google-auth?ticket=T-route"));
        QTRY_VERIFY(result->has_value());
        QCOMPARE(**result, (OrloAccountResult{true, OrloI18n::t("account_login_success", "en")}));
        QCOMPARE(cloud->requestsTo("/api/auth/google/exchange").size(), 1);
        QCOMPARE(cloud->requestsTo("/api/auth/google/exchange").first().json().value("ticket"),
                 QJsonValue("T-route"));
        QCOMPARE(env->prefs->accountSessionToken(), QStringLiteral("gs"));
        QVERIFY(!store().isAccountBusy());
    }

    void errorCallbackEndsWaitingSignIn() {
        OrloDeepLinkRouter router(&store());
        auto result = std::make_shared<std::optional<OrloAccountResult>>();
        [](OrloAppStore *s, std::shared_ptr<std::optional<OrloAccountResult>> out) -> QCoro::Task<> {
            *out = co_await s->accountGoogleSignIn();
        }(&store(), result);
        router.handleIncomingUrl(QStringLiteral("ovalin://google-auth?error=access_denied"));
        QTRY_VERIFY(result->has_value());
        // With no other text in the link, the value of "error" itself becomes the message.
        QCOMPARE(**result, (OrloAccountResult{false, QStringLiteral("access_denied")}));
        QVERIFY(!store().isAccountBusy());
    }

    void unsolicitedLinkIsIgnoredWithToast() {
        cloud->setReply("POST", "/api/auth/google/exchange", okReply({{"session_token", "planted"}}));
        OrloDeepLinkRouter router(&store());
        router.handleIncomingUrl(QStringLiteral("ovalin://google-auth?ticket=PLANTED"));
        QTRY_VERIFY(!store().toastText().isEmpty());
        // The toast may come before a stray request would, so the empty checks wait 50 ms to mean
        // something.
        QTest::qWait(50);
        QVERIFY(cloud->requests().isEmpty());
        QVERIFY(env->prefs->accountSessionToken().isEmpty());
        QVERIFY(env->prefs->accountEmail().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_OrloGoogleCallbackRoute)
#include "tst_OrloGoogleCallbackRoute.moc"
