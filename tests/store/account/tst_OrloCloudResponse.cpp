// The cloud client's pure parts: how an answer becomes a result, and how the origins are formed.

#include "AccountTestEnv.h"

#include "store/account/OrloCloudResponse.h"

#include <QJsonDocument>
#include <QtTest>

// Feeds HTTP statuses, bodies and base addresses to the pure functions and compares what comes
// back, with no server involved. The first table gives a status and body to fromHttpAnswer and
// compares the whole resulting object; later tests read such objects with isOk and failureMessage.
// The rest covers addresses: joinUrl decides whether a base may be used at all, and the store's
// getters derive the cloud and auth origins from settings. Those settings are the shared state, so
// init() clears them before each test and the scope stays open for the whole run.
class tst_OrloCloudResponse : public QObject, private AccountFixture {
    Q_OBJECT

private slots:
    void initTestCase() { openScope(); }
    void cleanupTestCase() { closeScope(); }
    void init() { AccountSettingsScope::clear(); }

    void answers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("expected");

        // A good answer is passed through untouched: no http_code is added, and the empty object
        // in the next row does not even gain an "ok".
        QTest::newRow("2xx object as sent")
            << 200 << QByteArray(R"({"ok":true,"x":1})") << QByteArray(R"({"ok":true,"x":1})");
        QTest::newRow("2xx empty object stays empty") << 200 << QByteArray("{}") << QByteArray("{}");
        // Valid JSON is not enough, the answer must be an object. Status 200 with [1,2] therefore
        // still gives ok false, and the raw text is kept as detail.
        QTest::newRow("2xx array is a failure with its text")
            << 200 << QByteArray("[1,2]") << QByteArray(R"({"ok":false,"http_code":200,"detail":"[1,2]"})");
        // An HTML page would be noise as a message, so it is recognised in any letter case and
        // left out. The next row shows that blanks before the tag do not hide it.
        QTest::newRow("html error page gives no detail")
            << 500 << QByteArray("<!DocType html><p>x</p>") << QByteArray(R"({"ok":false,"http_code":500})");
        QTest::newRow("html tag page")
            << 502 << QByteArray("  <HTML>x") << QByteArray(R"({"ok":false,"http_code":502})");
        // The body claims ok true and http_code 7, yet the result says false and 401: the client's
        // own keys are written over the copied ones. Statuses 401 and 403 also add auth_error.
        QTest::newRow("401 client keys win, error trimmed")
            << 401 << QByteArray(R"({"ok":true,"error":"  bad_token  ","http_code":7})")
            << QByteArray(R"({"ok":false,"http_code":401,"auth_error":true,"error":"bad_token"})");
        QTest::newRow("403 plain text")
            << 403 << QByteArray(" no ")
            << QByteArray(R"({"ok":false,"http_code":403,"auth_error":true,"detail":"no"})");
        // "rate_limited" is a filler for a 429 that names no error; the next row shows that a code
        // sent by the server is kept instead.
        QTest::newRow("429 without body")
            << 429 << QByteArray() << QByteArray(R"({"ok":false,"http_code":429,"error":"rate_limited"})");
        QTest::newRow("429 keeps its own code")
            << 429 << QByteArray(R"({"error":"slow_down"})")
            << QByteArray(R"({"ok":false,"http_code":429,"error":"slow_down"})");
        // A validation answer lists several problems. The first msg is trimmed and replaces the
        // whole array, so "b" is dropped and detail becomes plain text.
        QTest::newRow("422 detail array takes first msg")
            << 422 << QByteArray(R"({"detail":[{"msg":" field required "},{"msg":"b"}]})")
            << QByteArray(R"({"ok":false,"http_code":422,"detail":"field required"})");
        QTest::newRow("detail object msg") << 400 << QByteArray(R"({"detail":{"msg":" m "}})")
                                           << QByteArray(R"({"ok":false,"http_code":400,"detail":"m"})");
        QTest::newRow("detail object message first")
            << 400 << QByteArray(R"({"detail":{"msg":"m","message":"first"}})")
            << QByteArray(R"({"ok":false,"http_code":400,"detail":"first"})");
        // Trimming would leave nothing here, so the copied value stays as it was, three blanks
        // included. Blank error text is treated alike.
        QTest::newRow("blank detail stays as copied")
            << 400 << QByteArray(R"({"detail":"   "})")
            << QByteArray(R"({"ok":false,"http_code":400,"detail":"   "})");
        QTest::newRow("message trimmed, other keys kept")
            << 409 << QByteArray(R"({"message":" taken ","limit":3})")
            << QByteArray(R"({"ok":false,"http_code":409,"message":"taken","limit":3})");
        QTest::newRow("blank error stays as copied")
            << 400 << QByteArray(R"({"error":"  "})")
            << QByteArray(R"({"ok":false,"http_code":400,"error":"  "})");
    }
    void answers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, expected);
        // Comparing parsed objects ignores key order and spacing, but a surplus or missing key
        // still fails the row.
        QCOMPARE(OrloCloudResponse::fromHttpAnswer(status, body), QJsonDocument::fromJson(expected).object());
    }

    void longPlainTextIsCut() {
        const QByteArray text(300, 'a');
        const QJsonObject r = OrloCloudResponse::fromHttpAnswer(400, text);
        // Plain text becomes the detail, cut to 240 characters: 300 letters go in and 240 come
        // out.
        QCOMPARE(r.value("detail").toString(), QString(240, QLatin1Char('a')));
        // Characters, not UTF-16 units: an emoji is one.
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(300);
        const QString cut = OrloCloudResponse::fromHttpAnswer(400, emoji.toUtf8()).value("detail").toString();
        // The emoji takes two UTF-16 units, so 240 whole characters have size 480. A cut by units
        // would give 240, which is 120 emoji.
        QCOMPARE(cut.size(), 480);
    }

    void transportAndInvalid() {
        // Failures without an HTTP answer carry network_error and no http_code, which sets them
        // apart from a refusal by the server.
        QCOMPARE(OrloCloudResponse::fromTransportFailure("Connection refused"),
                 QJsonDocument::fromJson(R"({"ok":false,"network_error":true,"error":"Connection refused"})")
                     .object());
        QCOMPARE(OrloCloudResponse::invalidUrl(),
                 QJsonDocument::fromJson(R"({"ok":false,"network_error":true,"error":"invalid_cloud_url"})")
                     .object());
    }

    void failureMessage() {
        const QString fb = QStringLiteral("fallback");
        // The error text wins over detail and is returned untrimmed. In the next check error is a
        // number, so it is passed over and detail is used.
        QCOMPARE(OrloCloudResponse::failureMessage(QJsonObject{{"error", " e "}, {"detail", "d"}}, fb),
                 QString(" e "));
        QCOMPARE(OrloCloudResponse::failureMessage(QJsonObject{{"error", 3}, {"detail", "d"}}, fb),
                 QString("d"));
        // A message key is not consulted, so the caller's fallback is returned.
        QCOMPARE(OrloCloudResponse::failureMessage(QJsonObject{{"message", "m"}}, fb), fb);
        // Success needs the JSON boolean true; the text "true" and a missing key both count as
        // failure.
        QVERIFY(!OrloCloudResponse::isOk(QJsonObject{{"ok", "true"}}));
        QVERIFY(!OrloCloudResponse::isOk(QJsonObject{}));
        QVERIFY(OrloCloudResponse::isOk(QJsonObject{{"ok", true}}));
    }

    void joinUrl_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected"); // empty: refused
        // Blanks and slashes at the ends of the base are dropped before joining, so "///" plus
        // "/api/x" still gives a single slash between them.
        QTest::newRow("one slash between") << " https://acct.example.test/// "
                                           << "https://acct.example.test/api/x";
        QTest::newRow("leading slash trimmed") << "/https://acct.example.test"
                                               << "https://acct.example.test/api/x";
        QTest::newRow("plain http elsewhere refused") << "http://acct.example.test"
                                                      << "";
        QTest::newRow("plain http on a LAN refused") << "http://192.168.1.20:8080"
                                                     << "";
        QTest::newRow("loopback http allowed") << "http://127.0.0.1:9000/"
                                               << "http://127.0.0.1:9000/api/x";
        QTest::newRow("localhost http allowed") << "http://localhost:9000"
                                                << "http://localhost:9000/api/x";
        QTest::newRow("other scheme refused") << "ftp://acct.example.test"
                                              << "";
        QTest::newRow("no host refused") << "https://"
                                         << "";
        QTest::newRow("empty refused") << ""
                                       << "";
    }
    void joinUrl() {
        QFETCH(QString, base);
        QFETCH(QString, expected);
        const std::optional<QUrl> url = OrloCloudOrigin::joinUrl(base, QStringLiteral("/api/x"));
        // A refused base comes back as an empty optional, which the table writes as an empty
        // expected text.
        if (expected.isEmpty()) {
            QVERIFY(!url);
        } else {
            QVERIFY(url);
            QCOMPARE(url->toString(), expected);
        }
    }

    void originsAreSettings() {
        // Built defaults: an https origin without trailing "/", and the auth origin follows it.
        const QString built = OrloCloudOrigin::builtCloudBaseUrl();
        QVERIFY(built.startsWith(QLatin1String("https://")));
        QVERIFY(!built.endsWith(QLatin1Char('/')));
        QCOMPARE(OrloAppStore::cloudBaseUrl(), built);
        QCOMPARE(OrloAppStore::authOriginBase(), built);

        AccountSettingsScope::setCloudBase(QStringLiteral(" https://cloud.example.test/ "));
        // No auth origin is set at this point, so changing the cloud base moves both origins.
        QCOMPARE(OrloAppStore::cloudBaseUrl(), QStringLiteral("https://cloud.example.test"));
        QCOMPARE(OrloAppStore::authOriginBase(), QStringLiteral("https://cloud.example.test"));

        AccountSettingsScope::setAuthOrigin(QStringLiteral("  https://auth.example.test///\n"));
        // The closing newline has to go before the slashes, otherwise the three slashes would not
        // be at the end of the text.
        QCOMPARE(OrloAppStore::authOriginBase(), QStringLiteral("https://auth.example.test"));
        // Only slashes: back to the service's origin.
        AccountSettingsScope::setAuthOrigin(QStringLiteral(" /// "));
        // Trimming leaves an empty text, which counts as not set, so the cloud base configured
        // above applies again.
        QCOMPARE(OrloAppStore::authOriginBase(), QStringLiteral("https://cloud.example.test"));
        // Not a text: likewise.
        AccountSettingsScope::setAuthOrigin(42);
        QCOMPARE(OrloAppStore::authOriginBase(), QStringLiteral("https://cloud.example.test"));
    }
};

QTEST_GUILESS_MAIN(tst_OrloCloudResponse)
#include "tst_OrloCloudResponse.moc"
