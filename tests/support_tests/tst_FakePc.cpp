// The fake PC is what every link and conversation test stands on, so it is tested on its own:
// real HTTP and WebSocket traffic from Qt's own clients on 127.0.0.1.

#include "FakePc.h"

#include "records/OrloCrypto.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

#include <memory>

namespace {

// Puts a real FakePc and real clients in one process and checks both ends of the traffic: what the
// client got back and what the server recorded. A test usually scripts answers, sends a request,
// spins the event loop until something arrives and then compares. init makes a new server and a
// new HTTP client before each test and cleanup drops them, so scripts, records, tokens and keys do
// not carry over. Ordinary requests go through the small helpers that come first; raw sockets
// serve for input Qt's client would not produce, and the later tests add WebSockets and sealed
// envelopes.
QNetworkRequest makeRequest(const FakePc &pc, const QString &pathAndQuery) {
    QNetworkRequest req(QUrl(pc.baseUrl() + pathAndQuery));
    // A redirect would reach the test as the answer it is, where Qt 6 would otherwise follow it.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Longer than the 5 seconds waitFinished allows by default, so a hung request shows as a
    // failed wait and not as a reply that finished by being aborted.
    req.setTransferTimeout(10000);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    return req;
}

// True means only that the reply is over, which includes network errors, so callers look at the
// status or the error afterwards. It spins the event loop while it waits, without which the client
// could not make progress.
bool waitFinished(QNetworkReply *reply, int timeoutMs = 5000) {
    return QTest::qWaitFor([reply] { return reply->isFinished(); }, timeoutMs);
}

// Gives 0 when no status line ever came, since an unset attribute converts to 0. The
// dropped-connection test counts on that.
int statusOf(QNetworkReply *reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Bytes that are not a JSON object give an empty object, so a bad body fails the comparison that
// follows and does not need a check of its own.
QJsonObject jsonOf(const QByteArray &bytes) {
    return QJsonDocument::fromJson(bytes).object();
}

// A raw exchange for what QNetworkAccessManager never sends (chunked bodies, bad request lines).
QByteArray rawExchange(quint16 port, const QByteArray &bytes) {
    // The blocking connect works although the event loop stands still, because the system
    // completes the connection for a listening port before the server accepts it. A failed connect
    // returns no bytes, which the callers' startsWith checks then report.
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(3000))
        return {};
    // This only fills the socket's buffer; what is left there goes out while the wait below runs
    // the event loop.
    s.write(bytes);
    QByteArray got;
    (void)QTest::qWaitFor(
        [&] {
            got += s.readAll();
            // The end of the headers is not enough, since a body may follow, so the server must
            // have closed the connection too. If it stays open, the wait runs out after 1.5
            // seconds and the bytes read so far are still returned.
            return got.contains("\r\n\r\n") && s.state() != QAbstractSocket::ConnectedState;
        },
        1500);
    // Takes what arrived after the last poll.
    got += s.readAll();
    return got;
}

} // namespace

// Qt Test runs the private slots as tests in the order they are declared. Two kinds are special:
// init and cleanup go around each test and each data row, and a slot ending in _data supplies the
// rows for the test of the same name.
class tst_FakePc : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void recordsEveryPartOfARequest();
    void unscriptedPathsAnswerNotFound();
    void scriptedAnswers_data();
    void scriptedAnswers();
    void queuedAnswersComeFirstInOrder();
    void handlerComputesAnswers();
    void heldAnswersWaitForRelease();
    void delayedAnswerComesLater();
    void droppedConnectionGivesNoAnswer();
    void heldThenDroppedAndDelayedDrop_data();
    void heldThenDroppedAndDelayedDrop();
    void bodilessAnswersKeepTheConnectionUsable();
    void chunkedBodyIsJoined();
    void malformedRequestGetsBadRequest();
    void stopAndStartAgainOnTheSamePort();
    void webSocketBothWays();
    void webSocketWrongTokenIsRefused();
    void closeWsClientsClosesTheClient();
    void envelopesOpenedAndSealed();
    void envelopeWithAnotherKeyStaysAsSent();
    void webSocketEnvelopes();

private:
    std::unique_ptr<FakePc> m_pc;
    std::unique_ptr<QNetworkAccessManager> m_nam;
};

void tst_FakePc::init() {
    m_pc = std::make_unique<FakePc>();
    // A failure here makes Qt Test skip the body of the test, so the tests can take a listening
    // server for granted.
    QVERIFY(m_pc->start());
    QVERIFY(m_pc->port() > 0);
    m_nam = std::make_unique<QNetworkAccessManager>();
}

void tst_FakePc::cleanup() {
    // The replies a test holds in unique_ptrs are gone by now, as they must be: the manager is
    // their parent and would delete them itself. The client then goes before the server it talks
    // to.
    m_nam.reset();
    m_pc.reset();
}

void tst_FakePc::recordsEveryPartOfARequest() {
    m_pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/state"),
                   FakePc::Reply::json({{"ok", true}}));
    QSignalSpy spy(m_pc.get(), &FakePc::requestReceived);
    QNetworkRequest req = makeRequest(*m_pc, QStringLiteral("/api/orlo/state?cid=a%20b&x=1"));
    req.setRawHeader("X-Orlo-Token", "tok-1");
    // Replaces the plain content type that makeRequest has set.
    req.setRawHeader("Content-Type", "application/json; charset=utf-8");
    std::unique_ptr<QNetworkReply> reply(m_nam->post(req, QByteArray("{\"text\":\"hi\"}")));
    QVERIFY(waitFinished(reply.get()));
    QCOMPARE(statusOf(reply.get()), 200);

    QCOMPARE(m_pc->requests().size(), 1);
    QCOMPARE(spy.size(), 1);
    const FakePc::Request r = m_pc->requests().first();
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.path, QStringLiteral("/api/orlo/state"));
    // The target keeps the escapes as they were sent, while path leaves out the query and the
    // query item below decodes a%20b to "a b".
    QCOMPARE(r.target, QByteArray("/api/orlo/state?cid=a%20b&x=1"));
    QCOMPARE(r.query.queryItemValue(QStringLiteral("cid"), QUrl::FullyDecoded), QStringLiteral("a b"));
    QCOMPARE(r.header("x-orlo-token"), QByteArray("tok-1"));
    // The lookup ignores case in the name asked for, and the next check shows that the names are
    // stored in lower case.
    QCOMPARE(r.header("X-ORLO-TOKEN"), QByteArray("tok-1"));
    QVERIFY(r.headers.contains("x-orlo-token"));
    QCOMPARE(r.body, QByteArray("{\"text\":\"hi\"}"));
    // No key is set, so there is nothing to open and both bodies are the same bytes.
    QCOMPARE(r.openedBody, r.body);
    QCOMPARE(r.json().value(QStringLiteral("text")).toString(), QStringLiteral("hi"));
    QCOMPARE(m_pc->requestsTo(QStringLiteral("/api/orlo/state")).size(), 1);
    QVERIFY(m_pc->requestsTo(QStringLiteral("/api/ping")).isEmpty());

    m_pc->clearRequests();
    QVERIFY(m_pc->requests().isEmpty());
    // The request seen before clearing must no longer count, so this wait has to run out.
    QVERIFY(!m_pc->waitForRequest(QStringLiteral("/api/orlo/state"), 50));
}

void tst_FakePc::unscriptedPathsAnswerNotFound() {
    std::unique_ptr<QNetworkReply> reply(m_nam->get(makeRequest(*m_pc, QStringLiteral("/nowhere"))));
    QVERIFY(waitFinished(reply.get()));
    QCOMPARE(statusOf(reply.get()), 404);
    const QJsonObject body = jsonOf(reply->readAll());
    // Compared as a QJsonValue because toBool() would also give false for a missing key.
    QCOMPARE(body.value(QStringLiteral("ok")), QJsonValue(false));
    QCOMPARE(body.value(QStringLiteral("error")).toString(), QStringLiteral("not found"));
}

void tst_FakePc::scriptedAnswers_data() {
    QTest::addColumn<QString>("method");
    // Kept apart from the method sent, so that the last row can script "*" and ask with POST.
    QTest::addColumn<QString>("scriptMethod");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");

    QTest::newRow("json 200") << "GET"
                              << "GET" << 200 << QByteArray("{\"ok\":true}")
                              << QByteArray("application/json");
    QTest::newRow("json 403") << "POST"
                              << "POST" << 403 << QByteArray("{\"ok\":false}")
                              << QByteArray("application/json");
    // The length is given because the text starts with a zero byte, where a plain C string would
    // end and leave the body empty.
    QTest::newRow("raw bytes") << "GET"
                               << "GET" << 200 << QByteArray("\x00\x01\xff", 3) << QByteArray("audio/wav");
    QTest::newRow("empty 204") << "DELETE"
                               << "DELETE" << 204 << QByteArray() << QByteArray("text/plain");
    QTest::newRow("any method") << "POST"
                                << "*" << 500 << QByteArray("oops") << QByteArray("text/plain");
}

void tst_FakePc::scriptedAnswers() {
    QFETCH(QString, method);
    QFETCH(QString, scriptMethod);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);

    FakePc::Reply r = FakePc::Reply::raw(body, contentType, status);
    r.headers.append(qMakePair(QByteArray("X-Extra"), QByteArray("yes")));
    m_pc->setReply(scriptMethod, QStringLiteral("/api/x"), r);

    for (int round = 0; round < 2; ++round) { // a set reply answers every call
        std::unique_ptr<QNetworkReply> reply(
            m_nam->sendCustomRequest(makeRequest(*m_pc, QStringLiteral("/api/x")), method.toLatin1()));
        // sendCustomRequest takes the method by name, so one call serves the GET, POST and DELETE
        // rows.
        QVERIFY(waitFinished(reply.get()));
        QCOMPARE(statusOf(reply.get()), status);
        QCOMPARE(reply->readAll(), body);
        QCOMPARE(reply->rawHeader("Content-Type"), contentType);
        QCOMPARE(reply->rawHeader("X-Extra"), QByteArray("yes"));
    }
    QCOMPARE(m_pc->requestsTo(QStringLiteral("/api/x")).size(), 2);
}

void tst_FakePc::queuedAnswersComeFirstInOrder() {
    m_pc->setReply(QStringLiteral("GET"), QStringLiteral("/api/ping"), FakePc::Reply::json({{"n", 0}}));
    m_pc->queueReply(QStringLiteral("GET"), QStringLiteral("/api/ping"), FakePc::Reply::json({{"n", 1}}));
    // Queued under "*" to show that such an entry keeps its turn among those queued for a named
    // method.
    m_pc->queueReply(QStringLiteral("*"), QStringLiteral("/api/ping"), FakePc::Reply::json({{"n", 2}}, 500));

    QList<int> seen;
    QList<int> statuses;
    for (int i = 0; i < 4; ++i) {
        std::unique_ptr<QNetworkReply> reply(m_nam->get(makeRequest(*m_pc, QStringLiteral("/api/ping"))));
        QVERIFY(waitFinished(reply.get()));
        statuses << statusOf(reply.get());
        seen << jsonOf(reply->readAll()).value(QStringLiteral("n")).toInt();
    }
    // The queue is used up first: n 1 with 200, then n 2 with 500. The third and fourth calls find
    // it empty and fall back to the set reply, n 0 with 200, although that one was scripted before
    // the others.
    QCOMPARE(seen, (QList<int>{1, 2, 0, 0}));
    QCOMPARE(statuses, (QList<int>{200, 500, 200, 200}));
}

void tst_FakePc::handlerComputesAnswers() {
    m_pc->setHandler(QStringLiteral("POST"), QStringLiteral("/api/echo"), [](const FakePc::Request &r) {
        // The answer is built from the request itself: text from the JSON body and cid from the
        // query.
        return FakePc::Reply::json({{"echo", r.json().value(QStringLiteral("text"))},
                                    {"cid", r.query.queryItemValue(QStringLiteral("cid"))}});
    });
    QNetworkRequest req = makeRequest(*m_pc, QStringLiteral("/api/echo?cid=c7"));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    std::unique_ptr<QNetworkReply> reply(m_nam->post(req, QByteArray("{\"text\":\"hello\"}")));
    QVERIFY(waitFinished(reply.get()));
    const QJsonObject o = jsonOf(reply->readAll());
    QCOMPARE(o.value(QStringLiteral("echo")).toString(), QStringLiteral("hello"));
    QCOMPARE(o.value(QStringLiteral("cid")).toString(), QStringLiteral("c7"));

    // A later setReply on the same method and path replaces the handler.
    m_pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/echo"),
                   FakePc::Reply::json({{"fixed", true}}));
    // The request is the same as before except for its body, so only the new script can explain
    // the key "fixed" in the answer.
    std::unique_ptr<QNetworkReply> again(m_nam->post(req, QByteArray("{}")));
    QVERIFY(waitFinished(again.get()));
    QCOMPARE(jsonOf(again->readAll()).value(QStringLiteral("fixed")), QJsonValue(true));
}

void tst_FakePc::heldAnswersWaitForRelease() {
    FakePc::Reply first = FakePc::Reply::json({{"n", 1}});
    first.hold = true;
    FakePc::Reply second = FakePc::Reply::json({{"n", 2}});
    second.hold = true;
    m_pc->queueReply(QStringLiteral("GET"), QStringLiteral("/a"), first);
    m_pc->queueReply(QStringLiteral("GET"), QStringLiteral("/b"), second);

    // Both requests can be under way at once because Qt's client opens a further connection when
    // one is busy; on a single one, /b would wait behind the held /a.
    std::unique_ptr<QNetworkReply> a(m_nam->get(makeRequest(*m_pc, QStringLiteral("/a"))));
    std::unique_ptr<QNetworkReply> b(m_nam->get(makeRequest(*m_pc, QStringLiteral("/b"))));
    QVERIFY(m_pc->waitForRequest(QStringLiteral("/a")));
    QVERIFY(m_pc->waitForRequest(QStringLiteral("/b")));
    QCOMPARE(m_pc->heldCount(), 2);
    // Gives an answer that was wrongly sent time to arrive before the checks that nothing has
    // finished.
    QTest::qWait(100);
    QVERIFY(!a->isFinished());
    QVERIFY(!b->isFinished());

    // The index starts at 0, so 1 is the answer held for /b and /a must stay unanswered.
    m_pc->releaseHeld(1); // the second one alone
    QVERIFY(waitFinished(b.get()));
    QCOMPARE(jsonOf(b->readAll()).value(QStringLiteral("n")).toInt(), 2);
    QCOMPARE(m_pc->heldCount(), 1);
    QVERIFY(!a->isFinished());

    m_pc->releaseHeld(5); // out of range: nothing happens
    QCOMPARE(m_pc->heldCount(), 1);

    // Without an index it lets go of what is still held, here the answer for /a.
    m_pc->releaseHeld();
    QVERIFY(waitFinished(a.get()));
    QCOMPARE(jsonOf(a->readAll()).value(QStringLiteral("n")).toInt(), 1);
    QCOMPARE(m_pc->heldCount(), 0);
}

void tst_FakePc::delayedAnswerComesLater() {
    FakePc::Reply r = FakePc::Reply::json({{"ok", true}});
    r.delayMs = 300;
    m_pc->setReply(QStringLiteral("GET"), QStringLiteral("/slow"), r);
    QElapsedTimer clock;
    // Started before the request is sent, so the measured time covers the whole 300 ms delay.
    clock.start();
    std::unique_ptr<QNetworkReply> reply(m_nam->get(makeRequest(*m_pc, QStringLiteral("/slow"))));
    QVERIFY(m_pc->waitForRequest(QStringLiteral("/slow")));
    // The request is recorded on arrival, before its delay has passed, so the client must still be
    // waiting here.
    QVERIFY(!reply->isFinished());
    QVERIFY(waitFinished(reply.get()));
    QCOMPARE(statusOf(reply.get()), 200);
    QVERIFY(clock.elapsed() >= 250); // timers may fire a little early
}

void tst_FakePc::droppedConnectionGivesNoAnswer() {
    FakePc::Reply r;
    r.drop = true;
    m_pc->setReply(QStringLiteral("GET"), QStringLiteral("/gone"), r);

    std::unique_ptr<QNetworkReply> reply(m_nam->get(makeRequest(*m_pc, QStringLiteral("/gone"))));
    QVERIFY(waitFinished(reply.get()));
    QVERIFY(reply->error() != QNetworkReply::NoError);
    // No status line was received, and statusOf turns that into 0.
    QCOMPARE(statusOf(reply.get()), 0);
    // Qt's client re-sends a request whose connection closed before any answer byte.
    const auto attempts = m_pc->requestsTo(QStringLiteral("/gone")).size();
    // A single attempt is fine too, since whether the client sends again is its own affair; the
    // upper bound catches endless repeats.
    QVERIFY(attempts >= 1 && attempts <= 3);

    // The server itself keeps working.
    m_pc->setReply(QStringLiteral("GET"), QStringLiteral("/gone"), FakePc::Reply::json({{"late", true}}));
    // The new reply has replaced the dropping one for the same path, and "late" can only come from
    // it.
    std::unique_ptr<QNetworkReply> next(m_nam->get(makeRequest(*m_pc, QStringLiteral("/gone"))));
    QVERIFY(waitFinished(next.get()));
    QCOMPARE(jsonOf(next->readAll()).value(QStringLiteral("late")), QJsonValue(true));
}

void tst_FakePc::heldThenDroppedAndDelayedDrop_data() {
    QTest::addColumn<bool>("hold");
    QTest::addColumn<int>("delayMs");
    // With no delay, only the release can bring about the drop. The other row holds nothing and
    // leaves it to the timer.
    QTest::newRow("held, dropped on release") << true << 0;
    QTest::newRow("dropped after a delay") << false << 150;
}

void tst_FakePc::heldThenDroppedAndDelayedDrop() {
    QFETCH(bool, hold);
    QFETCH(int, delayMs);
    FakePc::Reply r;
    r.drop = true;
    r.hold = hold;
    r.delayMs = delayMs;
    m_pc->setReply(QStringLiteral("POST"), QStringLiteral("/x"), r);
    std::unique_ptr<QNetworkReply> reply(
        m_nam->post(makeRequest(*m_pc, QStringLiteral("/x")), QByteArray("{}")));
    QVERIFY(m_pc->waitForRequest(QStringLiteral("/x")));
    // In both rows the connection must outlive the arrival of the request; an immediate drop would
    // miss the point of the test.
    QVERIFY(!reply->isFinished());
    if (hold)
        QCOMPARE(m_pc->heldCount(), 1);
    // Qt's client re-sends after a drop; each attempt is held again and released here.
    QVERIFY(QTest::qWaitFor(
        [&] {
            // Called on each poll because a re-sent request is held anew. In the delayed row
            // nothing is held, so the call changes nothing and the loop merely waits.
            m_pc->releaseHeld();
            return reply->isFinished();
        },
        5000));
    QVERIFY(reply->error() != QNetworkReply::NoError);
}

void tst_FakePc::bodilessAnswersKeepTheConnectionUsable() {
    // A 204 answer has no body in HTTP. If the four bytes of "junk" went out all the same, the
    // client could take them for the start of the next answer on this connection.
    m_pc->setReply(QStringLiteral("POST"), QStringLiteral("/none"),
                   FakePc::Reply::raw("junk", "text/plain", 204));
    // Scripted for any method, so HEAD and GET share one reply and differ only in whether the body
    // is sent.
    m_pc->setReply(QStringLiteral("*"), QStringLiteral("/h"), FakePc::Reply::json({{"big", "body"}}));
    std::unique_ptr<QNetworkReply> none(
        m_nam->post(makeRequest(*m_pc, QStringLiteral("/none")), QByteArray("{}")));
    QVERIFY(waitFinished(none.get()));
    QCOMPARE(statusOf(none.get()), 204);
    QVERIFY(none->readAll().isEmpty());
    // A HEAD answer ends after its headers, whatever length they announce, so a body sent here
    // would spoil the GET that follows.
    std::unique_ptr<QNetworkReply> head(m_nam->head(makeRequest(*m_pc, QStringLiteral("/h"))));
    QVERIFY(waitFinished(head.get()));
    QCOMPARE(statusOf(head.get()), 200);
    // The same keep-alive connection still reads the next answer right.
    std::unique_ptr<QNetworkReply> get(m_nam->get(makeRequest(*m_pc, QStringLiteral("/h"))));
    QVERIFY(waitFinished(get.get()));
    QCOMPARE(jsonOf(get->readAll()).value(QStringLiteral("big")).toString(), QStringLiteral("body"));
}

void tst_FakePc::chunkedBodyIsJoined() {
    // The first chunk is 5 bytes, "hello", and the second is 6, the space and "world"; the
    // extension after the semicolon is not part of the size. The chunk of size 0 ends the body,
    // which makes 11 bytes. "Connection: close" asks the server to hang up, which lets rawExchange
    // return before its time runs out.
    const QByteArray got =
        rawExchange(m_pc->port(), "POST /api/up HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
                                  "Connection: close\r\n\r\n"
                                  "5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\n\r\n");
    // Nothing is scripted for this path, so 404 is the expected answer, and the request is
    // recorded all the same.
    QVERIFY2(got.startsWith("HTTP/1.1 404"), got.constData());
    QCOMPARE(m_pc->requests().size(), 1);
    QCOMPARE(m_pc->requests().first().body, QByteArray("hello world"));
}

void tst_FakePc::malformedRequestGetsBadRequest() {
    const QByteArray got = rawExchange(m_pc->port(), "NONSENSE\r\n\r\n");
    QVERIFY2(got.startsWith("HTTP/1.1 400"), got.constData());
    // A request line that cannot be parsed leaves no record, so tests that count requests do not
    // see it.
    QVERIFY(m_pc->requests().isEmpty());

    // Here the request line is good and the negative length alone must bring the 400.
    const QByteArray badLength = rawExchange(m_pc->port(), "POST /x HTTP/1.1\r\nContent-Length: -4\r\n\r\n");
    QVERIFY2(badLength.startsWith("HTTP/1.1 400"), badLength.constData());
}

void tst_FakePc::stopAndStartAgainOnTheSamePort() {
    // Kept before stopping, because the restart has to ask for this very port.
    const quint16 port = m_pc->port();
    m_pc->setReply(QStringLiteral("GET"), QStringLiteral("/api/ping"), FakePc::Reply::json({{"ok", true}}));
    m_pc->stop();
    QVERIFY(!m_pc->isListening());

    std::unique_ptr<QNetworkReply> refused(m_nam->get(makeRequest(*m_pc, QStringLiteral("/api/ping"))));
    // A refused connection also finishes the reply, so the wait succeeds and the error is what
    // tells.
    QVERIFY(waitFinished(refused.get()));
    QVERIFY(refused->error() != QNetworkReply::NoError);

    QVERIFY(m_pc->start(port));
    QCOMPARE(m_pc->port(), port);
    std::unique_ptr<QNetworkReply> back(m_nam->get(makeRequest(*m_pc, QStringLiteral("/api/ping"))));
    QVERIFY(waitFinished(back.get()));
    QCOMPARE(statusOf(back.get()), 200); // scripting survives a restart
}

void tst_FakePc::webSocketBothWays() {
    // The space makes the test cover decoding: the client sends t%201 in the address and it must
    // match "t 1".
    m_pc->setWsToken(QStringLiteral("t 1"));
    QWebSocket client;
    QSignalSpy fromServer(&client, &QWebSocket::textMessageReceived);
    QSignalSpy connectedSpy(m_pc.get(), &FakePc::wsClientConnected);
    QNetworkRequest req(QUrl(m_pc->wsUrl() + QStringLiteral("?token=t%201")));
    req.setRawHeader("X-Orlo-Token", "t 1");
    req.setRawHeader("X-Orlo-Device-Id", "dev-9");
    client.open(req);
    QVERIFY(m_pc->waitForWsClient());
    // The server can count the client before the client has read the handshake answer, so both
    // sides are waited for.
    QTRY_COMPARE(client.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(connectedSpy.size(), 1);
    QCOMPARE(m_pc->wsClientCount(), 1);

    QCOMPARE(m_pc->wsHandshakes().size(), 1);
    const FakePc::Request hs = m_pc->wsHandshakes().first();
    QCOMPARE(hs.path, QStringLiteral("/api/orlo/ws"));
    QCOMPARE(hs.query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded), QStringLiteral("t 1"));
    QCOMPARE(hs.header("x-orlo-device-id"), QByteArray("dev-9"));
    QVERIFY(m_pc->requests().isEmpty()); // upgrades are not ordinary requests

    m_pc->sendWsJson({{"state", QJsonObject{{"state", "idle"}}}});
    m_pc->sendWsText(QStringLiteral("plain"));
    // The frames come in while this polls. Their order is checked next: the JSON frame first, then
    // the plain text.
    QTRY_COMPARE(fromServer.size(), 2);
    QCOMPARE(jsonOf(fromServer.at(0).at(0).toString().toUtf8()).value(QStringLiteral("state")).toObject(),
             (QJsonObject{{"state", "idle"}}));
    QCOMPARE(fromServer.at(1).at(0).toString(), QStringLiteral("plain"));

    QSignalSpy textSpy(m_pc.get(), &FakePc::wsTextReceived);
    client.sendTextMessage(QStringLiteral("{\"type\":\"ping\"}"));
    // A binary frame is recorded in the same list as the text frames and sets off the same signal,
    // hence the counts of 2 below.
    client.sendBinaryMessage(QByteArray("bin"));
    QVERIFY(m_pc->waitForWsText(2));
    QCOMPARE(m_pc->wsReceived(), (QStringList{QStringLiteral("{\"type\":\"ping\"}"), QStringLiteral("bin")}));
    QCOMPARE(textSpy.size(), 2);
    m_pc->clearWsReceived();
    QVERIFY(m_pc->wsReceived().isEmpty());

    // Plain HTTP on the same port keeps working beside the socket.
    std::unique_ptr<QNetworkReply> reply(m_nam->get(makeRequest(*m_pc, QStringLiteral("/api/ping"))));
    QVERIFY(waitFinished(reply.get()));
    // The 404 for an unscripted path shows that the request went through the ordinary HTTP
    // handling.
    QCOMPARE(statusOf(reply.get()), 404);
}

void tst_FakePc::webSocketWrongTokenIsRefused() {
    m_pc->setWsToken(QStringLiteral("right"));
    QWebSocket client;
    // QWebSocket has both a getter and a signal called error, so the overload must be picked by
    // its argument. The spy is set up before open so that it cannot miss the failure.
    QSignalSpy errors(&client, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
    client.open(QUrl(m_pc->wsUrl() + QStringLiteral("?token=wrong")));
    QVERIFY(QTest::qWaitFor([&] { return !errors.isEmpty(); }, 5000));
    QVERIFY(client.state() != QAbstractSocket::ConnectedState);
    // The refused client must not be counted, although its handshake is on record.
    QCOMPARE(m_pc->wsClientCount(), 0);
    QCOMPARE(m_pc->wsHandshakes().size(), 1); // refused handshakes are still recorded
}

void tst_FakePc::closeWsClientsClosesTheClient() {
    QWebSocket client;
    QSignalSpy gone(&client, &QWebSocket::disconnected);
    // No token has been set on this server, so the one sent here is accepted whatever it is.
    client.open(QUrl(m_pc->wsUrl() + QStringLiteral("?token=any")));
    QVERIFY(m_pc->waitForWsClient());
    m_pc->closeWsClients();
    QTRY_COMPARE(gone.size(), 1);
    // The server notices the closed socket in its own time, so the count is polled. It has to
    // reach 0 before the second client comes, which leaves the next wait only that client to find.
    QTRY_COMPARE(m_pc->wsClientCount(), 0);

    // stop() takes open sockets down too.
    QWebSocket second;
    QSignalSpy secondGone(&second, &QWebSocket::disconnected);
    second.open(QUrl(m_pc->wsUrl() + QStringLiteral("?token=any")));
    QVERIFY(m_pc->waitForWsClient());
    m_pc->stop();
    QTRY_COMPARE(secondGone.size(), 1);
}

namespace {
// The key that the fake PC and the test share in the encryption tests.
const QString kKey = QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=");      // 32 bytes 0..31
// A well-formed key that differs from the first, for sealing something the fake PC cannot open.
const QString kOtherKey = QStringLiteral("Hx4dHBsaGRgXFhUUExIREA8ODQwLCgkIBwYFBAMCAQA="); // 32 bytes 31..0
} // namespace

void tst_FakePc::envelopesOpenedAndSealed() {
    m_pc->setE2eeKey(kKey.toLatin1());
    QCOMPARE(m_pc->e2eeKey(), kKey.toLatin1());
    m_pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/text"),
                   FakePc::Reply::json({{"ok", true}, {"tts_id", 5}}));
    FakePc::Reply plain = FakePc::Reply::json({{"ok", true}});
    // Opts this one reply out of sealing even though a key is set.
    plain.seal = false;
    m_pc->setReply(QStringLiteral("GET"), QStringLiteral("/plain"), plain);
    // Raw bytes that are not JSON go out unchanged under a key too, as the /wav request below
    // checks.
    m_pc->setReply(QStringLiteral("GET"), QStringLiteral("/wav"),
                   FakePc::Reply::raw("RIFF....", "audio/wav"));

    const QJsonObject inner{{"text", "hello"}, {"cid", "c1"}};
    const auto envelope = OrloCrypto::encryptJson(inner, kKey);
    QVERIFY(envelope.has_value());
    std::unique_ptr<QNetworkReply> reply(
        m_nam->post(makeRequest(*m_pc, QStringLiteral("/api/orlo/text")),
                    QJsonDocument(*envelope).toJson(QJsonDocument::Compact)));
    QVERIFY(waitFinished(reply.get()));
    const FakePc::Request r = m_pc->requests().first();
    QVERIFY(r.wasSealed);
    // body keeps the envelope just as it came, while json() gives the opened content, so a test
    // can look at either.
    QCOMPARE(jsonOf(r.body), *envelope);
    QCOMPARE(r.json(), inner);

    const QJsonObject answer = jsonOf(reply->readAll());
    QCOMPARE(answer.value(QStringLiteral("e2ee")).toString(), QStringLiteral("aes-256-gcm-v1"));
    // The scripted fields must appear only inside the envelope, not beside it.
    QVERIFY(!answer.contains(QStringLiteral("ok")));
    const auto opened = OrloCrypto::decryptEnvelope(answer, kKey);
    QVERIFY(opened.has_value());
    QCOMPARE(*opened, (QJsonObject{{"ok", true}, {"tts_id", 5}}));
    // openJson has to agree with decrypting by hand, so other tests can use it in place of
    // OrloCrypto.
    QCOMPARE(m_pc->openJson(answer), *opened);

    std::unique_ptr<QNetworkReply> plainReply(m_nam->get(makeRequest(*m_pc, QStringLiteral("/plain"))));
    QVERIFY(waitFinished(plainReply.get()));
    QCOMPARE(jsonOf(plainReply->readAll()), (QJsonObject{{"ok", true}}));
    std::unique_ptr<QNetworkReply> wav(m_nam->get(makeRequest(*m_pc, QStringLiteral("/wav"))));
    QVERIFY(waitFinished(wav.get()));
    QCOMPARE(wav->readAll(), QByteArray("RIFF...."));

    // Off again: answers go out as scripted.
    m_pc->setE2eeKey({});
    std::unique_ptr<QNetworkReply> off(
        m_nam->post(makeRequest(*m_pc, QStringLiteral("/api/orlo/text")), QByteArray("{}")));
    QVERIFY(waitFinished(off.get()));
    QCOMPARE(jsonOf(off->readAll()).value(QStringLiteral("ok")), QJsonValue(true));
}

void tst_FakePc::envelopeWithAnotherKeyStaysAsSent() {
    m_pc->setE2eeKey(kKey.toLatin1());
    const auto envelope = OrloCrypto::encryptJson({{"text", "x"}}, kOtherKey);
    QVERIFY(envelope.has_value());
    const QByteArray body = QJsonDocument(*envelope).toJson(QJsonDocument::Compact);
    std::unique_ptr<QNetworkReply> reply(
        m_nam->post(makeRequest(*m_pc, QStringLiteral("/api/orlo/text")), body));
    QVERIFY(waitFinished(reply.get()));
    const FakePc::Request r = m_pc->requests().first();
    // An envelope that does not open is no error for the server. The request is still recorded,
    // marked as not sealed, and openedBody holds the bytes that were sent.
    QVERIFY(!r.wasSealed);
    QCOMPARE(r.openedBody, body);
    // openJson hands back its input when it cannot open it, so a caller may pass it sealed and
    // plain objects alike.
    QCOMPARE(m_pc->openJson(*envelope), *envelope);
}

void tst_FakePc::webSocketEnvelopes() {
    m_pc->setE2eeKey(kKey.toLatin1());
    QWebSocket client;
    QSignalSpy fromServer(&client, &QWebSocket::textMessageReceived);
    client.open(QUrl(m_pc->wsUrl() + QStringLiteral("?token=t")));
    QVERIFY(m_pc->waitForWsClient());
    QTRY_COMPARE(client.state(), QAbstractSocket::ConnectedState);

    const QJsonObject state{{"state", QJsonObject{{"status_text", "Ready"}}}};
    // The object is given in plain form; with a key set, the server seals it on the way out, as
    // the frame check below shows.
    m_pc->sendWsJson(state);
    QTRY_COMPARE(fromServer.size(), 1);
    const QJsonObject frame = jsonOf(fromServer.first().first().toString().toUtf8());
    QCOMPARE(frame.value(QStringLiteral("e2ee")).toString(), QStringLiteral("aes-256-gcm-v1"));
    // If decryption failed, value_or would give an empty object, and the comparison would fail
    // without touching an empty optional.
    QCOMPARE(OrloCrypto::decryptEnvelope(frame, kKey).value_or(QJsonObject()), state);

    const auto sealedPing = OrloCrypto::encryptJson({{"type", "ping"}}, kKey);
    QVERIFY(sealedPing.has_value());
    client.sendTextMessage(QString::fromUtf8(QJsonDocument(*sealedPing).toJson(QJsonDocument::Compact)));
    QVERIFY(m_pc->waitForWsText(1));
    // The list holds the opened text and not the envelope, so tests read what the client meant to
    // say whether or not a key is set.
    QCOMPARE(jsonOf(m_pc->wsReceived().first().toUtf8()), (QJsonObject{{"type", "ping"}}));
}

// Makes a main with a QCoreApplication, which gives the sockets and timers their event loop
// without needing a display.
QTEST_GUILESS_MAIN(tst_FakePc)
#include "tst_FakePc.moc"
