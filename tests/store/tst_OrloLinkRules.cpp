// The PC link's pure decisions: address order, time-outs, answer judging, failure objects, socket URL,
// poll interval and backoff. Addresses here are only strings; nothing is contacted.

#include "records/OrloCrypto.h"
#include "store/OrloLinkRules.h"

#include <QJsonDocument>
#include <QtTest>

using namespace OrloLinkRules;

// The rules are plain functions of their arguments, so the tests need no store, network or clock.
// Most expectations are exact numbers and strings; changing a rule means changing its row.
class TstOrloLinkRules : public QObject {
    Q_OBJECT

private slots:
    // The sticky address goes first when it suits the network, a LAN address on wifi or another
    // one on cellular, and last when it does not. The remaining candidates keep their order.
    void candidateOrder_data() {
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<QString>("sticky");
        QTest::addColumn<bool>("cellular");
        QTest::addColumn<QStringList>("expected");
        const QString lan = QStringLiteral("http://192.168.1.5:18788");
        const QString ts = QStringLiteral("http://100.64.0.2:18788");
        QTest::newRow("no sticky") << QStringList{lan, ts} << QString() << false << QStringList{lan, ts};
        // The sticky address already stands last, so the result looks untouched. Put first on
        // wifi, it would be tried before the LAN address.
        QTest::newRow("non-LAN sticky on wifi goes last")
            << QStringList{lan, ts} << ts << false << QStringList{lan, ts};
        QTest::newRow("non-LAN sticky on cellular goes first")
            << QStringList{lan, ts} << ts << true << QStringList{ts, lan};
        QTest::newRow("LAN sticky on wifi goes first")
            << QStringList{ts, lan} << lan << false << QStringList{lan, ts};
        QTest::newRow("LAN sticky on cellular goes last")
            << QStringList{lan, ts} << lan << true << QStringList{ts, lan};
        // Addresses are compared without regard to case, and the sticky spelling is the one that
        // stays. Otherwise the same PC would be tried twice.
        QTest::newRow("case-only difference replaces, never doubles")
            << QStringList{lan, ts} << QStringLiteral("HTTP://100.64.0.2:18788") << true
            << QStringList{QStringLiteral("HTTP://100.64.0.2:18788"), lan};
        // A bare host gains the http scheme and port 18788 before it is placed, so it has the same
        // form as the other candidates.
        QTest::newRow("sticky not among candidates is still put back")
            << QStringList{lan} << QStringLiteral("10.0.0.9") << false
            << QStringList{QStringLiteral("http://10.0.0.9:18788"), lan};
        // Nothing is left of this address after normalizing, so it is dropped and the candidates
        // stay as they were, with no empty entry.
        QTest::newRow("sticky that normalizes to nothing")
            << QStringList{lan} << QStringLiteral("///") << false << QStringList{lan};
    }
    void candidateOrder() {
        QFETCH(QStringList, candidates);
        QFETCH(QString, sticky);
        QFETCH(bool, cellular);
        QFETCH(QStringList, expected);
        // A null string in the table stands for no sticky address. The "///" row is not null and
        // so reaches the function as a value.
        const std::optional<QString> s = sticky.isNull() ? std::nullopt : std::optional<QString>(sticky);
        QCOMPARE(orderedCandidates(candidates, s, cellular), expected);
    }

    // Two caps for LAN addresses: 4.5 seconds for an ordinary call, and 15 for a long one when
    // there is another candidate to move on to. Addresses outside the LAN keep the full time.
    void attemptTimeout_data() {
        QTest::addColumn<double>("timeout");
        QTest::addColumn<bool>("lan");
        QTest::addColumn<bool>("longLan");
        QTest::addColumn<bool>("sticky");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("expected");
        QTest::newRow("LAN capped") << 10.0 << true << false << false << 1 << 4.5;
        // The cap can shorten a call but not lengthen it: the smaller of 3.0 and 4.5 is 3.0.
        QTest::newRow("LAN short call kept") << 3.0 << true << false << false << 2 << 3.0;
        QTest::newRow("non-LAN full") << 10.0 << false << false << false << 2 << 10.0;
        // With a second candidate waiting, 45 seconds on one LAN address would hold up the
        // fallback, so it gets 15. The next two rows lift the cap: with one candidate there is no
        // fallback, and a sticky address gets its full time.
        QTest::newRow("long LAN, another candidate") << 45.0 << true << true << false << 2 << 15.0;
        QTest::newRow("long LAN, only candidate") << 45.0 << true << true << false << 1 << 45.0;
        QTest::newRow("long LAN, sticky") << 45.0 << true << true << true << 2 << 45.0;
        QTest::newRow("long non-LAN") << 45.0 << false << true << false << 3 << 45.0;
        // The long cap works the same way: 12 is below 15 and stays.
        QTest::newRow("long LAN, short call") << 12.0 << true << true << false << 2 << 12.0;
    }
    void attemptTimeout() {
        QFETCH(double, timeout);
        QFETCH(bool, lan);
        QFETCH(bool, longLan);
        QFETCH(bool, sticky);
        QFETCH(int, count);
        QFETCH(double, expected);
        // QCOMPARE compares doubles with a small relative tolerance, so the table can use plain
        // decimals.
        QCOMPARE(attemptTimeoutSec(timeout, lan, longLan, sticky, count), expected);
    }

    void pingTimeout() {
        // The ping limit follows from the address alone: 2.2 seconds for a LAN host, 5.5 for one
        // outside it.
        QCOMPARE(pingTimeoutSec(QStringLiteral("http://192.168.1.20:18788")), 2.2);
        QCOMPARE(pingTimeoutSec(QStringLiteral("http://100.64.0.2:9000")), 5.5);
    }

    void labels() {
        // Outer blanks, the scheme in any case and all trailing slashes go; host and port stay.
        // The last line shows that a scheme other than http or https is kept and just the slash is
        // cut.
        QCOMPARE(endpointLabel(QStringLiteral(" HTTPS://pc.example:18788// ")),
                 QStringLiteral("pc.example:18788"));
        QCOMPARE(endpointLabel(QStringLiteral("http://10.0.0.2:18788")), QStringLiteral("10.0.0.2:18788"));
        QCOMPARE(endpointLabel(QStringLiteral("ftp://x/")), QStringLiteral("ftp://x"));
    }

    // The socket's scheme follows the address: https becomes wss, http becomes ws, and a bare host
    // counts as http with port 18788. The result is optional, so the lines that read through it
    // also require that a URL was built.
    void webSocketUrl() {
        QCOMPARE(
            buildWebSocketUrl(QStringLiteral("https://100.64.0.2:18788"), QStringLiteral("abc"))->toString(),
            QStringLiteral("wss://100.64.0.2:18788/api/orlo/ws?token=abc"));
        QCOMPARE(
            buildWebSocketUrl(QStringLiteral("HTTP://10.0.0.2:18788"), QStringLiteral("abc"))->toString(),
            QStringLiteral("ws://10.0.0.2:18788/api/orlo/ws?token=abc"));
        QCOMPARE(buildWebSocketUrl(QStringLiteral("10.0.0.2"), QStringLiteral("t"))->toString(),
                 QStringLiteral("ws://10.0.0.2:18788/api/orlo/ws?token=t"));
        // A token with a blank and a non-ASCII letter travels encoded.
        QCOMPARE(buildWebSocketUrl(QStringLiteral("10.0.0.2"), QStringLiteral("a bé"))->toEncoded(),
                 QByteArray("ws://10.0.0.2:18788/api/orlo/ws?token=a%20b%C3%A9"));
        // Left as they are, "&" would end the token and start another item, "+" could be read as a
        // blank and "%" would start an escape. The "%d" becomes %25d, which decodes to "%d" again.
        QCOMPARE(buildWebSocketUrl(QStringLiteral("10.0.0.2"), QStringLiteral("a&b+c=%d"))->toEncoded(),
                 QByteArray("ws://10.0.0.2:18788/api/orlo/ws?token=a%26b%2Bc%3D%25d"));
        // An address of blanks alone gives no URL, so callers must test the result before using
        // it.
        QVERIFY(!buildWebSocketUrl(QStringLiteral("  "), QStringLiteral("t")));
    }

    void statePathEncodesCid() {
        // Without a cid the query is left out entirely, instead of sending an empty one.
        QCOMPARE(statePath(QString()), QStringLiteral("/api/orlo/state"));
        // The slash becomes %2F so that it stays part of the value, and the accented letter
        // becomes its two UTF-8 bytes, C3 and A9.
        QCOMPARE(statePath(QStringLiteral("a b/é")), QStringLiteral("/api/orlo/state?cid=a%20b%2F%C3%A9"));
    }

    // One query value keeps only unreserved characters, so that no character of it can end the
    // value, add an item or be read back as something else.
    void queryValuesAreEncodedStrictly_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("unreserved stay") << QStringLiteral("aZ09-._~") << QByteArray("aZ09-._~");
        QTest::newRow("item separators") << QStringLiteral("a&b=c") << QByteArray("a%26b%3Dc");
        // The percent sign is encoded too: "%2" turns into %252. Left alone, it would be an
        // incomplete escape on the way back.
        QTest::newRow("plus and percent") << QStringLiteral("a+b%2") << QByteArray("a%2Bb%252");
        QTest::newRow("path and query marks") << QStringLiteral("/?#") << QByteArray("%2F%3F%23");
        QTest::newRow("sub-delims") << QStringLiteral("!$'()*,;:@")
                                    << QByteArray("%21%24%27%28%29%2A%2C%3B%3A%40");
        QTest::newRow("blank and UTF-8") << QStringLiteral("é ") << QByteArray("%C3%A9%20");
        QTest::newRow("empty") << QString() << QByteArray();
    }
    void queryValuesAreEncodedStrictly() {
        QFETCH(QString, value);
        QFETCH(QByteArray, encoded);
        QCOMPARE(encodeQueryValue(value), encoded);
        // Decoding must return the value itself, which shows that nothing was lost or encoded
        // twice.
        QCOMPARE(QUrl::fromPercentEncoding(encoded), value);
    }

    // The kind decides what follows an answer: TryNext leaves room for another address, while the
    // other kinds are the PC's own verdict. The table holds the kinds as int, hence the casts on
    // both sides.
    void classifyStatuses_data() {
        QTest::addColumn<bool>("isHttp");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("kind");
        QTest::newRow("200") << true << 200 << int(AnswerKind::Success);
        QTest::newRow("204") << true << 204 << int(AnswerKind::Success);
        QTest::newRow("401") << true << 401 << int(AnswerKind::AuthRefused);
        QTest::newRow("403") << true << 403 << int(AnswerKind::AuthRefused);
        QTest::newRow("413") << true << 413 << int(AnswerKind::TooLarge);
        QTest::newRow("404") << true << 404 << int(AnswerKind::ClientError);
        // 501 is grouped with the 4xx statuses, unlike 500 and 502, so a test for "500 and above"
        // would misjudge it.
        QTest::newRow("501") << true << 501 << int(AnswerKind::ClientError);
        QTest::newRow("500") << true << 500 << int(AnswerKind::TryNext);
        QTest::newRow("502") << true << 502 << int(AnswerKind::TryNext);
        // Redirects and interim answers count as neither success nor refusal, so the next address
        // is tried.
        QTest::newRow("302") << true << 302 << int(AnswerKind::TryNext);
        QTest::newRow("101") << true << 101 << int(AnswerKind::TryNext);
        // Without an HTTP answer the status has no meaning; 0 just fills the column.
        QTest::newRow("transport") << false << 0 << int(AnswerKind::TryNext);
    }
    void classifyStatuses() {
        QFETCH(bool, isHttp);
        QFETCH(int, status);
        QFETCH(int, kind);
        QCOMPARE(int(classify(isHttp, status)), kind);
    }

    void failureObjects() {
        // The PC's body cannot turn a refusal into success.
        const QJsonObject refused =
            failureDictionary(403, R"({"ok": true, "error": "locked", "http_code": 200})", QString());
        // The body's "error" is kept, while its "ok" and "http_code" give way to the values of the
        // real status. Merging in the other order would let a body of 403 report success with 200.
        QCOMPARE(refused,
                 QJsonObject({{"ok", false}, {"auth_error", true}, {"http_code", 403}, {"error", "locked"}}));
        // An empty body still gives a full failure object, and 413 adds its own flag as 403 adds
        // auth_error.
        QCOMPARE(failureDictionary(413, QByteArray(), QString()),
                 QJsonObject({{"ok", false}, {"http_code", 413}, {"video_limit_exceeded", true}}));
        // A body that is not JSON, or is an array as in the next check, adds nothing and is not an
        // error of its own.
        QCOMPARE(failureDictionary(404, "not json", QString()),
                 QJsonObject({{"ok", false}, {"http_code", 404}}));
        QCOMPARE(failureDictionary(400, "[1,2]", QString()),
                 QJsonObject({{"ok", false}, {"http_code", 400}}));
    }

    // The same precedence has to hold for content that was encrypted: a sealed "ok": true comes
    // from the PC but says nothing about the HTTP status.
    void sealedFailureStaysFailure() {
        const QString key = QString::fromLatin1(QByteArray(32, 'k').toBase64());
        const QJsonObject envelope =
            *OrloCrypto::encryptJson(QJsonObject{{"ok", true}, {"error", "nope"}}, key);
        const QByteArray body = QJsonDocument(envelope).toJson();
        // With the right key the sealed fields are merged, so "nope" appears and none of the
        // envelope's keys do.
        const QJsonObject opened = failureDictionary(401, body, key);
        QCOMPARE(opened,
                 QJsonObject({{"ok", false}, {"auth_error", true}, {"http_code", 401}, {"error", "nope"}}));
        // Without the key the envelope's keys stay, under the failure's own.
        const QJsonObject unopened = failureDictionary(401, body, QString());
        QCOMPARE(unopened.value("ok"), QJsonValue(false));
        QCOMPARE(unopened.value("http_code"), QJsonValue(401));
        // The envelope's "ct" key is still there, which shows that the body was merged unopened
        // and not thrown away.
        QVERIFY(unopened.contains("ct"));
    }

    // With the first flag set the interval is 4500 whatever the second says. Without it, the
    // second chooses between 2500 and 5500. The timings are the defaults, so changing a default
    // changes these numbers.
    void pollInterval() {
        const OrloStoreTimings t;
        QCOMPARE(pollIntervalMs(true, true, t), 4500);
        QCOMPARE(pollIntervalMs(true, false, t), 4500);
        QCOMPARE(pollIntervalMs(false, true, t), 2500);
        QCOMPARE(pollIntervalMs(false, false, t), 5500);
    }

    void backoffSequence() {
        double backoff = 1.0;
        QList<int> delays;
        for (int i = 0; i < 7; ++i) {
            // The call returns the delay for the current backoff and moves the variable on for the
            // next one, so the loop itself changes nothing.
            delays << takeReconnectDelayMs(backoff, 1000);
        }
        // The backoff doubles from 1 to 8 and would then be 16, but stops at 15 and stays there.
        // The second argument is the length of one unit, here 1000 ms.
        QCOMPARE(delays, (QList<int>{1000, 2000, 4000, 8000, 15000, 15000, 15000}));
        backoff = 0.1; // clamped up
        // 0.1 would give 100 ms; the lower bound of 1 makes it 1000, so a tiny backoff cannot
        // cause rapid reconnects.
        QCOMPARE(takeReconnectDelayMs(backoff, 1000), 1000);
    }
};

// Runs without a GUI, as strings and numbers are all it handles. The moc output is included
// because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TstOrloLinkRules)
#include "tst_OrloLinkRules.moc"
