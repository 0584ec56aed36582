// The PC link against the fake PC on loopback: request headers and bodies, envelopes, answer judging,
// sticky address, redirects and cookies, the connection test, the state refresh, the poll loop and the
// WebSocket with its backoff.

#include "FakePc.h"
#include "OrloStoreTestEnv.h"
#include "SanitizerBuild.h"

#include "platform/OrloMemoryTrim.h"
#include "records/OrloCrypto.h"
#include "store/OrloFrameReading.h"
#include "store/OrloWebSocketClient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <QWebSocket>

#include <limits>
#include <memory>

#include <time.h>
#include <unistd.h>

namespace {

QString closedBase() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

std::optional<QJsonObject> json(OrloAppStore &s, const QString &method, const QString &path,
                                std::optional<QJsonObject> body = std::nullopt, bool token = true) {
    auto r = awaitTask(s.requestJson(method, path, body, token, 10.0, true, {}, false));
    return r ? *r : std::nullopt;
}

std::optional<QByteArray> raw(OrloAppStore &s, const QString &path, const QString &accept) {
    auto r = awaitTask(
        s.requestRawData(QStringLiteral("GET"), path, std::nullopt, std::nullopt, true, 10.0, accept));
    return r ? *r : std::nullopt;
}

// The resident size of this process, from /proc/self/statm.
qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// The processor time this thread has used, in microseconds.
qint64 threadCpuMicros() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// A PC that never answers a ping: HTTP requests get an empty JSON object, a WebSocket upgrade is
// accepted, and on the socket it sends only what the test dribbles, a few bytes at a time. Told to,
// it answers pings, and may hold this thread still when the next ping comes, before answering it.
class PonglessPc : public QObject {
public:
    PonglessPc() {
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *peer = server.nextPendingConnection()) {
                auto head = std::make_shared<QByteArray>();
                connect(peer, &QTcpSocket::readyRead, peer, [this, peer, head] {
                    if (head->endsWith("\r\n\r\n")) {
                        readClientFrames(peer);
                        return;
                    }
                    *head += peer->readAll();
                    const qsizetype end = head->indexOf("\r\n\r\n");
                    if (end < 0) {
                        return;
                    }
                    head->truncate(end + 4);
                    answer(peer, *head);
                });
            }
        });
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }

    // Writes a text frame of under 64 KB (a 16-bit length) on the socket opened last, in pieces of
    // `piece` bytes every `everyMs`.
    void dribble(const QByteArray &text, qsizetype piece, int everyMs) {
        Q_ASSERT(text.size() <= 0xFFFF && !sockets.isEmpty());
        QByteArray frame("\x81\x7e", 2);
        frame.append(char(text.size() >> 8)).append(char(text.size() & 0xFF)).append(text);
        auto *timer = new QTimer(this);
        auto rest = std::make_shared<QByteArray>(frame);
        QPointer<QTcpSocket> peer = sockets.constLast();
        connect(timer, &QTimer::timeout, this, [timer, rest, peer, piece] {
            if (!peer || rest->isEmpty()) {
                timer->deleteLater();
                return;
            }
            peer->write(rest->left(piece));
            rest->remove(0, std::min(piece, rest->size()));
        });
        timer->start(everyMs);
    }

    QTcpServer server;
    QList<QPointer<QTcpSocket>> sockets; // the WebSocket upgrades, in order
    bool answerPings = false;
    int standStillOnNextPingMs = 0; // how long the next ping holds this thread before its answer
    int pingsAnswered = 0;

private:
    // The client's frames: pings are answered when told to, anything else is read and dropped. The
    // client's control frames are short: a 7-bit length, masked.
    void readClientFrames(QTcpSocket *peer) {
        QByteArray &pending = m_pending[peer];
        pending += peer->readAll();
        while (pending.size() >= 6) {
            const qsizetype length = 6 + (pending.at(1) & 0x7F);
            if (pending.size() < length) {
                return;
            }
            const bool ping = (pending.at(0) & 0x0F) == 0x9;
            pending.remove(0, length);
            if (!ping || !answerPings) {
                continue;
            }
            const QPointer<QTcpSocket> guarded(peer);
            const auto pong = [this, guarded] {
                if (guarded) {
                    guarded->write(QByteArray("\x8a\x00", 2));
                    ++pingsAnswered;
                }
            };
            if (standStillOnNextPingMs > 0) {
                // The loop stands still just after a ping went out; the answer comes only after it,
                // with the client's own check of that ping long due.
                QThread::msleep(std::exchange(standStillOnNextPingMs, 0));
                QTimer::singleShot(1, this, pong);
            } else {
                pong();
            }
        }
    }

    QHash<QTcpSocket *, QByteArray> m_pending;

    void answer(QTcpSocket *peer, const QByteArray &head) {
        QByteArray key;
        for (const QByteArray &line : head.split('\n')) {
            if (line.toLower().startsWith("sec-websocket-key:")) {
                key = line.mid(line.indexOf(':') + 1).trimmed();
            }
        }
        if (key.isEmpty()) {
            peer->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                        "Connection: close\r\n\r\n{}");
            peer->disconnectFromHost();
            return;
        }
        peer->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                    "Sec-WebSocket-Accept: " +
                    OrloWebSocketClient::acceptFor(key) + "\r\n\r\n");
        sockets.append(peer);
    }
};
} // namespace

class TstOrloAppStoreLink : public QObject {
    Q_OBJECT

private slots:
    void headersOfEveryRequest() {
        FakePc pc;
        QVERIFY(pc.start());
        pc.setReply("GET", "/api/x", FakePc::Reply::json({{"ok", true}}));
        OrloStoreTestEnv env;
        env.pair(pc.baseUrl());
        env.prefs->setAccountSessionToken(QStringLiteral("acct-9"));
        OrloAppStore &s = env.make();
        s.setActiveCid(QStringLiteral("c-1"));

        const auto answer = json(s, "GET", "/api/x");
        QCOMPARE(answer, std::optional<QJsonObject>(QJsonObject{{"ok", true}}));
        const FakePc::Request r = pc.requestsTo("/api/x").constLast();
        QCOMPARE(r.header("accept"), QByteArray("application/json"));
        QCOMPARE(r.header("x-orlo-device-id"), env.prefs->deviceId().toUtf8());
        QCOMPARE(r.header("x-orlo-device-name"), QByteArray("Test Phone"));
        QCOMPARE(r.header("x-orlo-platform"), QByteArray("ios"));
        QCOMPARE(r.header("x-orlo-token"), QByteArray("tok-1"));
        QCOMPARE(r.header("x-pelto-token"), QByteArray("tok-1"));
        QCOMPARE(r.header("x-orlo-account-token"), QByteArray("acct-9"));
        QCOMPARE(r.header("x-conversation-id"), QByteArray("c-1"));
        QVERIFY(!r.headers.contains("x-orlo-e2ee"));
        QVERIFY(!r.headers.contains("content-type"));
        QVERIFY(!r.headers.contains("cookie"));
        QCOMPARE(s.connected(), true);
        QCOMPARE(s.stickyBaseUrl, std::optional<QString>(pc.baseUrl()));
        QCOMPARE(env.prefs->lastWorkingUrl(), pc.baseUrl());
        QCOMPARE(s.activeEndpointLabel(), pc.baseUrl().mid(7));

        // Without the token switch, and with an empty token, no token header goes out.
        json(s, "GET", "/api/x", std::nullopt, false);
        QVERIFY(!pc.requestsTo("/api/x").constLast().headers.contains("x-orlo-token"));
        env.prefs->setAuthToken(QString());
        json(s, "GET", "/api/x");
        QVERIFY(!pc.requestsTo("/api/x").constLast().headers.contains("x-orlo-token"));
        QVERIFY(!pc.requestsTo("/api/x").constLast().headers.contains("x-pelto-token"));
    }

    void jsonBodyAndExtraHeaders() {
        FakePc pc;
        QVERIFY(pc.start());
        pc.setReply("POST", "/api/y", FakePc::Reply::json({{"ok", true}}));
        OrloStoreTestEnv env;
        env.pair(pc.baseUrl());
        OrloAppStore &s = env.make();
        awaitTask(s.requestJson("POST", "/api/y", QJsonObject{{"a", 1}}, true, 5, true,
                                {qMakePair(QByteArray("X-Extra"), QByteArray("1"))}, false));
        const FakePc::Request r = pc.requestsTo("/api/y").constLast();
        QCOMPARE(r.header("content-type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(r.header("x-extra"), QByteArray("1"));
        QCOMPARE(r.json(), QJsonObject({{"a", 1}}));
        QVERIFY(!r.wasSealed);
    }

    void envelopesOnBothWays() {
        FakePc pc;
        QVERIFY(pc.start());
        const QString key = OrloStoreTestEnv::key32('k');
        pc.setE2eeKey(key.toUtf8());
        pc.setReply("POST", "/api/s", FakePc::Reply::json({{"ok", true}, {"n", 7}}));
        OrloStoreTestEnv env;
        env.pair(pc.baseUrl(), {}, QStringLiteral("tok-1"), QStringLiteral("pc-1"), key);
        OrloAppStore &s = env.make();
        const auto answer = json(s, "POST", "/api/s", QJsonObject{{"hello", "world"}});
        QCOMPARE(answer, std::optional<QJsonObject>(QJsonObject{{"ok", true}, {"n", 7}}));
        const FakePc::Request r = pc.requestsTo("/api/s").constLast();
        QVERIFY(r.wasSealed);
        QCOMPARE(r.json(), QJsonObject({{"hello", "world"}}));
        QCOMPARE(r.header("x-orlo-e2ee"), QByteArray("aes-256-gcm-v1"));

        // An answer sealed with another key comes back unopened: an envelope without "ok".
        pc.setE2eeKey(OrloStoreTestEnv::key32('z').toUtf8());
        const auto unopened = json(s, "POST", "/api/s", QJsonObject{{"x", 1}});
        QVERIFY(unopened);
        QVERIFY(unopened->contains("e2ee"));
        QVERIFY(!unopened->contains("ok"));
    }

    void refusalsAndErrors() {
        FakePc first, second;
        QVERIFY(first.start());
        QVERIFY(second.start());
        OrloStoreTestEnv env;
        env.pair(first.baseUrl(), second.baseUrl());
        OrloAppStore &s = env.make();
        s.setConnected(true);

        first.setReply("GET", "/api/a", FakePc::Reply::json({{"ok", true}, {"error", "locked"}}, 403));
        const auto refused = json(s, "GET", "/api/a");
        QCOMPARE(refused, std::optional<QJsonObject>(QJsonObject{
                              {"ok", false}, {"auth_error", true}, {"http_code", 403}, {"error", "locked"}}));
        QCOMPARE(s.connected(), false);
        QVERIFY(second.requestsTo("/api/a").isEmpty());

        first.setReply("GET", "/api/big", FakePc::Reply::raw(QByteArray(), "application/json", 413));
        QCOMPARE(json(s, "GET", "/api/big"),
                 std::optional<QJsonObject>(
                     QJsonObject{{"ok", false}, {"http_code", 413}, {"video_limit_exceeded", true}}));

        // Not asked as JSON: a 404 gives nothing, tries no other address and leaves the link state.
        s.setConnected(true);
        QCOMPARE(raw(s, "/api/missing", "*/*"), std::nullopt);
        QVERIFY(second.requestsTo("/api/missing").isEmpty());
        QCOMPARE(s.connected(), true);

        // A refusal is not handed to a caller of raw data as if it were the clip it asked for.
        first.setReply("GET", "/api/orlo/tts", FakePc::Reply::json({{"ok", false}}, 401));
        QCOMPARE(raw(s, "/api/orlo/tts?id=3", "*/*"), std::nullopt);
        QCOMPARE(s.connected(), false);
    }

    void sealedErrorStaysFailure() {
        FakePc pc;
        QVERIFY(pc.start());
        const QString key = OrloStoreTestEnv::key32('k');
        pc.setE2eeKey(key.toUtf8());
        pc.setReply("GET", "/api/e", FakePc::Reply::json({{"ok", true}, {"error", "revoked"}}, 401));
        OrloStoreTestEnv env;
        env.pair(pc.baseUrl(), {}, QStringLiteral("tok-1"), QStringLiteral("pc-1"), key);
        OrloAppStore &s = env.make();
        QCOMPARE(json(s, "GET", "/api/e"),
                 std::optional<QJsonObject>(QJsonObject{
                     {"ok", false}, {"auth_error", true}, {"http_code", 401}, {"error", "revoked"}}));
    }

    void serverErrorMovesOnAndSticks() {
        FakePc first, second;
        QVERIFY(first.start());
        QVERIFY(second.start());
        first.setReply("GET", "/api/z", FakePc::Reply::json({{"ok", false}}, 500));
        second.setReply("GET", "/api/z", FakePc::Reply::json({{"from", "second"}}));
        OrloStoreTestEnv env;
        env.pair(first.baseUrl(), second.baseUrl());
        OrloAppStore &s = env.make();
        s.stickyBaseUrl = first.baseUrl();
        QCOMPARE(json(s, "GET", "/api/z"), std::optional<QJsonObject>(QJsonObject{{"from", "second"}}));
        QCOMPARE(s.stickyBaseUrl, std::optional<QString>(second.baseUrl()));
        QCOMPARE(env.prefs->lastWorkingUrl(), second.baseUrl());
        // The sticky address is now tried first.
        QCOMPARE(s.orderedCandidates().constFirst(), second.baseUrl());
    }

    void redirectsAndCookiesAreNotFollowed() {
        FakePc first, second;
        QVERIFY(first.start());
        QVERIFY(second.start());
        FakePc::Reply redirect = FakePc::Reply::raw(QByteArray(), "text/plain", 302);
        redirect.headers.append(
            qMakePair(QByteArray("Location"), (first.baseUrl() + "/api/elsewhere").toUtf8()));
        redirect.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("sid=abc; Path=/")));
        first.setReply("GET", "/api/r", redirect);
        second.setReply("GET", "/api/r", FakePc::Reply::json({{"ok", true}}));
        OrloStoreTestEnv env;
        env.pair(first.baseUrl(), second.baseUrl());
        OrloAppStore &s = env.make();
        QCOMPARE(json(s, "GET", "/api/r"), std::optional<QJsonObject>(QJsonObject{{"ok", true}}));
        QVERIFY(first.requestsTo("/api/elsewhere").isEmpty());
        s.stickyBaseUrl.reset();
        json(s, "GET", "/api/r");
        QVERIFY(!first.requestsTo("/api/r").constLast().headers.contains("cookie"));
    }

    void unreachableAndEmpty() {
        OrloStoreTestEnv env;
        env.pair(closedBase(), closedBase());
        OrloAppStore &s = env.make();
        s.setConnected(true);
        QCOMPARE(json(s, "GET", "/api/x"), std::nullopt);
        QCOMPARE(s.connected(), false);

        OrloStoreTestEnv empty;
        OrloAppStore &e = empty.make();
        e.setConnected(true);
        QCOMPARE(json(e, "GET", "/api/x"), std::nullopt);
        QCOMPARE(e.connected(), true);
    }

    void connectionTestIsUnauthenticated() {
        FakePc silent, pc;
        QVERIFY(silent.start());
        QVERIFY(pc.start());
        silent.setReply("GET", "/api/ping", FakePc::Reply::json({{"ok", false}}));
        pc.setReply("GET", "/api/ping",
                    FakePc::Reply::json({{"ok", true},
                                         {"lan_url", "192.168.7.7"},
                                         {"tailscale_url", "100.64.7.7"},
                                         {"ext_url", ""},
                                         {"device_lock_enabled", true},
                                         {"paired_pc_id", "evil"},
                                         {"account", QJsonObject{{"email", "x@y"}}}}));
        OrloStoreTestEnv env;
        OrloAppStore &s = env.make();
        const QString typed = pc.baseUrl().mid(7); // no scheme: normalization keeps the given port
        const auto winner = awaitTask(s.testPing({QStringLiteral("  "), silent.baseUrl(), typed}));
        QCOMPARE(*winner, std::optional<QString>(pc.baseUrl()));
        const FakePc::Request r = pc.requestsTo("/api/ping").constLast();
        QCOMPARE(r.header("accept"), QByteArray("application/json"));
        for (const QByteArray &name : r.headers.keys()) {
            QVERIFY2(!name.startsWith("x-"), name.constData());
        }
        // Nothing of the answer reaches the settings: no pairing, no account, no lock.
        QVERIFY(env.prefs->tsUrl().isEmpty());
        QVERIFY(env.prefs->lanUrl().isEmpty());
        QCOMPARE(env.prefs->deviceLocked(), false);
        QVERIFY(env.prefs->accountEmail().isEmpty());
        QVERIFY(env.prefs->pairedPcId().isEmpty());
        QCOMPARE(s.connected(), false);
        QVERIFY(!s.stickyBaseUrl);

        // The pairing saved with the tested address takes the reported addresses.
        env.prefs->saveManualPairing(QStringLiteral("Desk"), pc.baseUrl(), QString(), QStringLiteral("t"));
        s.reconnect(false);
        QCOMPARE(env.prefs->tsUrl(), QStringLiteral("http://100.64.7.7:18788"));
        QCOMPARE(env.prefs->lanUrl(), pc.baseUrl()); // a stored LAN address stays
        QVERIFY(!s.pingDiscovery());
    }

    void connectionTestFailures() {
        FakePc pc;
        QVERIFY(pc.start());
        pc.setReply("GET", "/api/ping", FakePc::Reply::json({{"ok", true}}, 500));
        OrloStoreTestEnv env;
        OrloAppStore &s = env.make();
        QCOMPARE(*awaitTask(s.testPing({pc.baseUrl()})), std::nullopt);
        QCOMPARE(*awaitTask(s.testPing({})), std::nullopt);
        pc.setReply("GET", "/api/ping", FakePc::Reply::json({{"ok", "true"}}));
        QCOMPARE(*awaitTask(s.testPing({pc.baseUrl()})), std::nullopt);
    }

    void stateRefresh() {
        FakePc pc;
        QVERIFY(pc.start());
        pc.setReply("GET", "/api/orlo/state",
                    FakePc::Reply::json({{"state", "thinking"}, {"status_text", "Hmm"}}));
        OrloStoreTestEnv env;
        env.pair(pc.baseUrl());
        OrloAppStore &s = env.make();
        s.setActiveCid(QStringLiteral("a b/ç"));
        QVERIFY(awaitTask(s.refreshStateOnce()));
        QCOMPARE(pc.requestsTo("/api/orlo/state").constLast().target,
                 QByteArray("/api/orlo/state?cid=a%20b%2F%C3%A7"));
        QCOMPARE(s.serverState(), QStringLiteral("thinking"));
        QCOMPARE(s.statusText(), QStringLiteral("Hmm"));

        pc.setReply("GET", "/api/orlo/state", FakePc::Reply::json({{"ok", false}}, 401));
        QVERIFY(awaitTask(s.refreshStateOnce()));
        QCOMPARE(s.statusText(), QStringLiteral("Invalid token"));
        QCOMPARE(s.connected(), false);
        env.prefs->setLangOverride(QStringLiteral("vi"));
        QVERIFY(awaitTask(s.refreshStateOnce()));
        QCOMPARE(s.statusText(), QStringLiteral("Token không hợp lệ"));
    }

    void lateStateOfAnotherPcIsDropped() {
        FakePc pc;
        QVERIFY(pc.start());
        FakePc::Reply held = FakePc::Reply::json({{"state", "late"}});
        held.hold = true;
        pc.setReply("GET", "/api/orlo/state", held);
        OrloStoreTestEnv env;
        env.pair(pc.baseUrl());
        OrloAppStore &s = env.make();
        // Shared with the refresh, which the store's end may still finish after a failed check returned.
        const auto done = std::make_shared<bool>(false);
        [](OrloAppStore *st, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            co_await st->refreshStateOnce();
            *flag = true;
        }(&s, done);
        QVERIFY(pc.waitForRequest("/api/orlo/state"));
        QTRY_COMPARE(pc.heldCount(), 1);
        ++s.activePairingEpoch; // the user switched PCs meanwhile
        pc.releaseHeld();
        QTRY_VERIFY(*done);
        QCOMPARE(s.serverState(), QStringLiteral("idle"));
    }

    // A long list answered to polls is read on a worker; reading it again and again (the same list, one
    // more message, the same again) must keep every message intact.
    void longPolledStateReadAgain() {
        FakePc pc;
        QVERIFY(pc.start());
        const auto longState = [](int count) {
            QJsonArray items;
            for (int i = 1; i <= count; ++i) {
                items.append(QJsonObject{{"id", i},
                                         {"role", i % 2 ? "user" : "assistant"},
                                         {"text", QStringLiteral("m%1").arg(i)}});
            }
            return QJsonObject{{"messages", items}};
        };
        const int base = int(OrloFrameReading::kOffThreadItems) + 200;
        OrloStoreTestEnv env;
        env.pair(pc.baseUrl());
        OrloAppStore &s = env.make();
        for (const int count : {base, base, base + 1, base + 1, base}) {
            pc.setReply("GET", "/api/orlo/state", FakePc::Reply::json(longState(count)));
            QVERIFY(awaitTask(s.refreshStateOnce(), 60000));
            QCOMPARE(s.messages().size(), count);
            QCOMPARE(s.messages().constLast().text, QStringLiteral("m%1").arg(count));
        }
    }

    void pollLoopAndOffline() {
        FakePc pc;
        QVERIFY(pc.start());
        pc.setReply("GET", "/api/orlo/state", FakePc::Reply::json({{"state", "idle"}}));
        OrloStoreTestEnv env;
        env.pair(pc.baseUrl());
        OrloAppStore &s = env.make();
        s.start();
        QVERIFY(pc.waitForRequestCount("/api/orlo/state", 4, 5000));
        QVERIFY(s.connected());

        // Hold the next state answer so no success can land after the network is gone.
        FakePc::Reply held = FakePc::Reply::json({{"state", "idle"}});
        held.hold = true;
        pc.setReply("GET", "/api/orlo/state", held);
        QTRY_VERIFY(pc.heldCount() >= 1);

        env.monitor->setKind(OrloConnectionKind::offline);
        QTRY_COMPARE(s.connectionKind(), OrloConnectionKind::offline);
        QCOMPARE(s.connected(), false);
        QVERIFY(!s.wsTask);
        QTest::qWait(100); // let a cycle already in flight finish
        pc.clearRequests();
        QTest::qWait(400);
        QVERIFY(pc.requestsTo("/api/orlo/state").isEmpty());
        QCOMPARE(s.connected(), false);

        // Back on a network: the link restarts at once.
        env.monitor->setKind(OrloConnectionKind::cellular);
        QVERIFY(pc.waitForRequest("/api/orlo/state", 3000));
        QVERIFY(pc.waitForWsClient(3000));
    }

    void sameKindUpdateChangesNothing() {
        OrloStoreTestEnv env;
        OrloAppStore &s = env.make();
        s.start(); // unpaired: only the monitor runs
        s.stickyBaseUrl = QStringLiteral("http://127.0.0.1:1");
        env.monitor->setKind(OrloConnectionKind::wifi);
        QTest::qWait(20);
        QVERIFY(s.stickyBaseUrl);
        // Unpaired and not started, a change only records the kind and clears the sticky address.
        env.monitor->setKind(OrloConnectionKind::cellular);
        QTRY_COMPARE(s.connectionKind(), OrloConnectionKind::cellular);
        QVERIFY(!s.stickyBaseUrl);
        QVERIFY(!s.wsTask);
    }

    void webSocketHandshakeAndFrames() {
        FakePc pc;
        QVERIFY(pc.start());
        pc.setWsToken(QStringLiteral("tok a+b"));
        pc.setReply("GET", "/api/orlo/state", FakePc::Reply::json({}));
        OrloStoreTestEnv env;
        env.pair(pc.baseUrl(), {}, QStringLiteral("tok a+b"));
        OrloAppStore &s = env.make();
        s.start();
        QVERIFY(pc.waitForWsClient());
        QTRY_VERIFY(s.wsConnected);
        QVERIFY(s.connected());
        const FakePc::Request hs = pc.wsHandshakes().constLast();
        QCOMPARE(hs.header("x-orlo-token"), QByteArray("tok a+b"));
        QCOMPARE(hs.header("x-pelto-token"), QByteArray("tok a+b"));
        QCOMPARE(hs.header("x-orlo-device-id"), env.prefs->deviceId().toUtf8());
        QCOMPARE(hs.header("x-orlo-device-name"), QByteArray("Test Phone"));
        QVERIFY(!hs.headers.contains("x-orlo-platform"));
        QVERIFY(!hs.headers.contains("x-orlo-e2ee"));
        QVERIFY(hs.target.startsWith("/api/orlo/ws?token=tok%20a%2Bb"));

        // A push about another conversation: status and busy only, the chat stays.
        s.setActiveCid(QStringLiteral("mine"));
        OrloMessage kept(9, 1, "assistant", "text", "kept", 0, {}, {}, "", {}, {}, std::nullopt, "");
        s.setMessages({kept});
        pc.sendWsJson({{"state", QJsonObject{{"active_cid", "other"},
                                             {"status_text", "Elsewhere"},
                                             {"messages", QJsonArray{}},
                                             {"auto_speak", false}}}});
        QTRY_COMPARE(s.statusText(), QStringLiteral("Elsewhere"));
        QCOMPARE(s.messages(), QList<OrloMessage>{kept});
        QCOMPARE(s.serverSettings().autoSpeak, false);

        // A frame with messages and no state is applied whole.
        pc.sendWsJson(
            {{"messages", QJsonArray{QJsonObject{{"id", 11}, {"role", "assistant"}, {"text", "new"}}}}});
        QTRY_COMPARE(s.messages().constFirst().text, QStringLiteral("new"));
        QCOMPARE(s.messages().size(), 1);

        // Frames without state, messages or seq apply nothing but keep the link alive.
        s.wsBackoffSec = 8;
        pc.sendWsText(QStringLiteral(R"({"hello": 1})"));
        QTRY_COMPARE(s.wsBackoffSec, 1.0);
        QCOMPARE(s.messages().size(), 1);
    }

    // A state larger than the JSON answer limit is not taken, over HTTP or on the socket (which is
    // closed on it and opened again); one that never ends is cut at the limit. One that fits is taken.
    void answersBeyondTheJsonLimit() {
        FakePc pc;
        QVERIFY(pc.start());
        OrloStoreTestEnv env;
        env.pair(pc.baseUrl());
        OrloAppStore &s = env.make();
        OrloDownloadLimits limits;
        limits.jsonAnswerBytes = 64 * 1024;
        s.setDownloadLimits(limits);
        const QString over(70 * 1024, QLatin1Char('o'));
        const QString fits(60 * 1024, QLatin1Char('f'));

        pc.setReply("GET", "/api/orlo/state", FakePc::Reply::json({{"status_text", over}}));
        QVERIFY(awaitTask(s.refreshStateOnce()));
        QVERIFY(s.statusText() != over);
        FakePc::Reply endless;
        endless.stream = FakePc::Reply::Stream{64LL * 1024 * 1024, -1};
        pc.setReply("GET", "/api/orlo/state", endless);
        QVERIFY(awaitTask(s.refreshStateOnce()));
        QVERIFY2(pc.streamedBytes() < 16LL * 1024 * 1024, qPrintable(QString::number(pc.streamedBytes())));
        pc.setReply("GET", "/api/orlo/state", FakePc::Reply::json({{"status_text", fits}}));
        QVERIFY(awaitTask(s.refreshStateOnce()));
        QCOMPARE(s.statusText(), fits);

        pc.setReply("GET", "/api/orlo/state", FakePc::Reply::json({}));
        s.start();
        QVERIFY(pc.waitForWsClient());
        QTRY_VERIFY(s.wsConnected);
        const qsizetype handshakes = pc.wsHandshakes().size();
        pc.sendWsJson({{"state", QJsonObject{{"status_text", over}}}});
        QTRY_VERIFY(pc.wsHandshakes().size() > handshakes);
        QVERIFY(s.statusText() != over);
        QVERIFY(pc.waitForWsClient());
        QTRY_VERIFY(s.wsConnected);
        const QString pushed(60 * 1024, QLatin1Char('p'));
        pc.sendWsJson({{"state", QJsonObject{{"status_text", pushed}}}});
        QTRY_COMPARE(s.statusText(), pushed);
    }

    // A state with a very long message list is read off the GUI thread: the event loop keeps turning
    // while it is read, polls go out meanwhile, frames behind it apply after it, in order, and the
    // memory it took goes back once a normal state replaces it.
    void longStateKeepsTheLoopTurning() {
        FakePc pc;
        QVERIFY(pc.start());
        const QJsonObject normal{
            {"messages", QJsonArray{QJsonObject{{"id", 1}, {"role", "user"}, {"text", "hi"}}}}};
        pc.setReply("GET", "/api/orlo/state", FakePc::Reply::json(normal));
        OrloStoreTestEnv env;
        env.pair(pc.baseUrl());
        OrloStoreTimings t = fastTimings();
        t.pollSocketOpenMs = 20; // polls come often enough to fall within the read
        t.wsPingMs = 600000;     // and no pongs: the socket's bytes are the frames' alone
        OrloAppStore &s = env.make(t);
        s.start();
        QVERIFY(pc.waitForWsClient());
        QTRY_COMPARE(s.messages().size(), 1);
        // From now on the polls answer with the status only, so that the chat is what the frames say.
        pc.setReply("GET", "/api/orlo/state", FakePc::Reply::json({{"status_text", "Polled"}}));
        OrloMemoryTrim::now();
        const qint64 before = residentBytes();

        constexpr int kLong = 200000;
        const auto longFrame = [](int count) {
            QByteArray frame = "{\"state\":{\"messages\":[";
            for (int i = 1; i <= count; ++i) {
                frame += (i > 1 ? "," : "") + QByteArray("{\"id\":") + QByteArray::number(i) +
                         ",\"role\":\"user\",\"text\":\"m" + QByteArray::number(i) + "\"}";
            }
            return frame + "]}}";
        };
        // Built before the loop is watched: the test's own work is not the store's.
        const QByteArray frame = longFrame(kLong);
        const QString frameText = QString::fromUtf8(frame);
        QTRY_VERIFY(s.wsTask);
        // The frame is in once the socket has read its bytes and the 10-byte head of each fragment the
        // PC cuts it into.
        const qint64 fragment = qint64(QWebSocket().outgoingFrameSize());
        const qint64 frameIn =
            s.wsTask->receivedBytes() + frame.size() + 10 * ((frame.size() + fragment - 1) / fragment);
        const auto reading = [&] {
            return s.wsTask && s.wsTask->receivedBytes() >= frameIn && s.messages().size() != kLong;
        };
        // The loop's gaps over the whole read, the apply included, and what ran while the frame was in
        // and not yet applied: a frame read on the GUI thread is read and applied in the one turn of the
        // loop that completes it, so then nothing can run in between.
        QElapsedTimer clock;
        qint64 lastTick = 0;
        qint64 longestGap = 0;
        // The same gaps in this thread's own CPU time: what the loop spent working, which a loaded machine
        // does not stretch as it stretches the wall clock (a thread waiting for a core stands still too).
        const auto threadCpuMs = [] {
            timespec t{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
        };
        qint64 lastCpu = threadCpuMs();
        qint64 longestWork = 0;
        int ticksWhileReading = 0;
        qint64 readStart = -1;
        qint64 readEnd = -1;
        QTimer tick;
        tick.setInterval(5);
        connect(&tick, &QTimer::timeout, &tick, [&] {
            const qint64 now = clock.elapsed();
            longestGap = std::max(longestGap, now - lastTick);
            lastTick = now;
            const qint64 cpu = threadCpuMs();
            longestWork = std::max(longestWork, cpu - lastCpu);
            lastCpu = cpu;
            if (reading()) {
                ++ticksWhileReading;
                readStart = readStart < 0 ? now : readStart;
            } else if (readEnd < 0 && s.messages().size() == kLong) {
                readEnd = now;
            }
        });
        int pollsWhileReading = 0;
        connect(&pc, &FakePc::requestReceived, &tick, [&](const FakePc::Request &r) {
            if (r.path == QLatin1String("/api/orlo/state") && reading()) {
                ++pollsWhileReading;
            }
        });
        clock.start();
        tick.start();
        pc.sendWsText(frameText);
        QTRY_COMPARE_WITH_TIMEOUT(s.messages().size(), kLong, 120000);
        // The loop is watched a little longer, so that a stand-still that ended with the apply is counted.
        QTest::qWait(100);
        tick.stop();
        disconnect(&pc, &FakePc::requestReceived, &tick, nullptr);
        qInfo("read over %lld ms: %d ticks and %d polls meanwhile, longest stand-still %lld ms (%lld ms of "
              "this thread's CPU time)",
              readStart < 0 ? 0 : readEnd - readStart, ticksWhileReading, pollsWhileReading, longestGap,
              longestWork);
        QVERIFY2(ticksWhileReading >= 3, "the loop stood still while the frame was read");
        QVERIFY2(pollsWhileReading >= 1, "no poll went out while the frame was read");
        // A generous bound on the longest stand-still, the apply of 200,000 messages included: reading
        // the frame on the GUI thread holds the loop for seconds of its own work. Judged in the thread's
        // CPU time: on a busy machine the wall-clock gap also counts the time spent waiting for a core.
        QVERIFY2(longestWork < 3000 * SanitizerBuild::timeFactor,
                 qPrintable(QStringLiteral("the loop stood still for %1 ms, %2 ms of it its own work")
                                .arg(longestGap)
                                .arg(longestWork)));
        QCOMPARE(s.messages().constLast().text, QStringLiteral("m%1").arg(kLong));
        const qint64 peak = residentBytes();
        pc.clearRequests();
        QTRY_VERIFY(!pc.requestsTo("/api/orlo/state").isEmpty());

        // A long frame and a short one right behind it: the short one is what stays.
        QSignalSpy shown(&s, &OrloAppStore::messagesChanged);
        pc.sendWsText(QString::fromUtf8(longFrame(kLong + 1)));
        pc.sendWsJson({{"state", normal}});
        QTRY_VERIFY_WITH_TIMEOUT(shown.count() >= 2, 120000);
        QCOMPARE(s.messages().size(), 1);
        QCOMPARE(s.messages().constFirst().text, QStringLiteral("hi"));

        // What the long list took goes back (within a generous margin: the allocator keeps some).
        OrloMemoryTrim::now();
        const qint64 after = residentBytes();
        // AddressSanitizer keeps freed memory in its quarantine, so there resident memory says nothing.
        QVERIFY2(SanitizerBuild::active || after - before < (peak - before) / 3,
                 qPrintable(QStringLiteral("resident before %1 MB, with the long list %2 MB, after %3 MB")
                                .arg(before >> 20)
                                .arg(peak >> 20)
                                .arg(after >> 20)));
    }

    // A poll's answer of 256 KiB and more is read on a worker, not on the GUI thread: a refresh with an
    // answer slow to read costs the GUI thread no more than one with a quick answer of the same size.
    // The reference is the difference of the two readings on this thread, in this run; processor time,
    // which a busy machine does not stretch as it does the time on the clock.
    void largePollAnswerIsReadOnAWorker() {
        // Many numbers in one list, slow to read for their size and none of them a message; and one
        // long text of the same size, quick to read.
        QByteArray slow = "{\"status_text\":\"Big\",\"filler\":[1";
        while (slow.size() < 8 * 1024 * 1024) {
            slow += ",1";
        }
        slow += "]}";
        QByteArray quick = "{\"status_text\":\"Big\",\"filler\":\"";
        quick += QByteArray(slow.size() - quick.size() - 2, 'x') + "\"}";
        QCOMPARE(quick.size(), slow.size());
        QVERIFY(quick.size() >= OrloFrameReading::kOffThreadBytes);
        const auto readHere = [](const QByteArray &body) {
            qint64 least = std::numeric_limits<qint64>::max();
            for (int i = 0; i < 2; ++i) {
                const qint64 start = threadCpuMicros();
                const OrloCrypto::ReceivedJson received = OrloCrypto::openJsonText(body, QString());
                least = std::min(least, threadCpuMicros() - start);
                if (!received.object) {
                    return qint64(-1);
                }
            }
            return least;
        };
        const qint64 slowerBy = readHere(slow) - readHere(quick);

        // The PC on a thread of its own: writing the answer is its work, not the phone's.
        QThread pcThread;
        pcThread.start();
        FakePc pc;
        pc.moveToThread(&pcThread);
        bool listening = false;
        QMetaObject::invokeMethod(
            &pc, [&] { listening = pc.start(); }, Qt::BlockingQueuedConnection);
        const auto stopPc = qScopeGuard([&] {
            QMetaObject::invokeMethod(
                &pc, [&] { pc.stop(); }, Qt::BlockingQueuedConnection);
            pcThread.quit();
            pcThread.wait();
        });
        QVERIFY(listening);
        OrloStoreTestEnv env;
        env.pair(pc.baseUrl());
        OrloAppStore &s = env.make();
        OrloDownloadLimits limits;
        limits.jsonAnswerBytes = 4 * slow.size();
        s.setDownloadLimits(limits);
        // What a refresh costs this thread, the apply included; the least of three.
        const auto refresh = [&](const QByteArray &body) {
            QMetaObject::invokeMethod(
                &pc,
                [&] { pc.setReply("GET", "/api/orlo/state", FakePc::Reply::raw(body, "application/json")); },
                Qt::BlockingQueuedConnection);
            qint64 least = std::numeric_limits<qint64>::max();
            for (int round = 0; round < 3; ++round) {
                s.setStatusText(QString());
                const qint64 start = threadCpuMicros();
                if (!awaitTask(s.refreshStateOnce(), 60000) || s.statusText() != QLatin1String("Big")) {
                    return qint64(-1);
                }
                least = std::min(least, threadCpuMicros() - start);
            }
            return least;
        };
        const qint64 slowRefresh = refresh(slow);
        const qint64 quickRefresh = refresh(quick);
        QVERIFY(slowRefresh >= 0 && quickRefresh >= 0);
        qInfo("answers of %lld MB: the slow one takes %lld ms more to read here; a refresh with it costs "
              "this thread %lld ms, with the quick one %lld ms",
              qint64(slow.size() >> 20), slowerBy / 1000, slowRefresh / 1000, quickRefresh / 1000);
        QVERIFY2(slowerBy > 0, "the reference is no reference");
        // Read on this thread, the slow answer's refresh would cost it the whole difference.
        QVERIFY2(slowRefresh - quickRefresh < slowerBy / 2,
                 qPrintable(QStringLiteral("the slow answer's refresh cost this thread %1 ms more")
                                .arg((slowRefresh - quickRefresh) / 1000)));
    }

    // A token and a conversation id made of the query's own characters reach the PC as they are:
    // a garbled token would be refused and the socket would reconnect for ever.
    void queryValuesReachThePcIntact() {
        const QString token = QStringLiteral("a&b+c=%d");
        const QString cid = QStringLiteral("c&d+e=%f/g h");
        FakePc pc;
        QVERIFY(pc.start());
        pc.setWsToken(token);
        pc.setReply("GET", "/api/orlo/state", FakePc::Reply::json({}));
        OrloStoreTestEnv env;
        env.pair(pc.baseUrl(), {}, token);
        OrloAppStore &s = env.make();
        s.setActiveCid(cid);
        s.start();
        QVERIFY(pc.waitForWsClient());
        QTRY_VERIFY(s.wsConnected);
        const FakePc::Request hs = pc.wsHandshakes().constLast();
        using Items = QList<QPair<QString, QString>>;
        QCOMPARE(hs.query.queryItems(QUrl::FullyDecoded), (Items{{QStringLiteral("token"), token}}));

        QVERIFY(awaitTask(s.refreshStateOnce()));
        const FakePc::Request state = pc.requestsTo("/api/orlo/state").constLast();
        QCOMPARE(state.query.queryItems(QUrl::FullyDecoded), (Items{{QStringLiteral("cid"), cid}}));
        QCOMPARE(state.header("x-orlo-token"), token.toUtf8());
    }

    void webSocketEnvelopeThatDoesNotOpen() {
        FakePc pc;
        QVERIFY(pc.start());
        pc.setReply("GET", "/api/orlo/state", FakePc::Reply::json({}));
        OrloStoreTestEnv env;
        env.pair(pc.baseUrl(), {}, QStringLiteral("tok-1"), QStringLiteral("pc-1"),
                 OrloStoreTestEnv::key32('a'));
        OrloAppStore &s = env.make();
        s.start();
        QVERIFY(pc.waitForWsClient());
        QCOMPARE(pc.wsHandshakes().constLast().header("x-orlo-e2ee"), QByteArray("aes-256-gcm-v1"));
        QTRY_VERIFY(s.wsConnected);
        const QJsonObject sealed = *OrloCrypto::encryptJson(
            QJsonObject{{"state", QJsonObject{{"state", "x"}}}}, OrloStoreTestEnv::key32('b'));
        s.wsBackoffSec = 4;
        s.setConnected(false);
        pc.sendWsText(QString::fromUtf8(QJsonDocument(sealed).toJson()));
        QTRY_VERIFY(s.connected());
        QCOMPARE(s.wsBackoffSec, 1.0);
        QCOMPARE(s.serverState(), QStringLiteral("idle"));

        // Sealed with the right key, it opens and applies.
        const QJsonObject good = *OrloCrypto::encryptJson(
            QJsonObject{{"state", QJsonObject{{"state", "speaking"}}}}, OrloStoreTestEnv::key32('a'));
        pc.sendWsText(QString::fromUtf8(QJsonDocument(good).toJson()));
        QTRY_COMPARE(s.serverState(), QStringLiteral("speaking"));
    }

    void webSocketBackoff() {
        FakePc pc;
        QVERIFY(pc.start());
        pc.setReply("GET", "/api/orlo/state", FakePc::Reply::json({}));
        OrloStoreTestEnv env;
        env.pair(pc.baseUrl());
        OrloStoreTimings t = fastTimings();
        t.pollSocketOpenMs = t.pollHttpOnlyMs = t.pollDisconnectedMs = 60000; // keep the poll out of it
        OrloAppStore &s = env.make(t);
        s.start();
        QVERIFY(pc.waitForWsClient());
        QTRY_VERIFY(s.wsConnected);
        QVERIFY(s.stickyBaseUrl);

        // The PC goes away: each failed attempt waits longer, up to 15 steps.
        QSignalSpy scheduled(&s, &OrloAppStore::webSocketReconnectScheduled);
        pc.stop();
        QTRY_VERIFY_WITH_TIMEOUT(scheduled.count() >= 6, 10000);
        QVERIFY(!s.stickyBaseUrl); // the failing sticky address is forgotten
        QList<int> delays;
        for (int i = 0; i < 6; ++i) {
            delays << scheduled.at(i).at(0).toInt();
        }
        QCOMPARE(delays, (QList<int>{20, 40, 80, 160, 300, 300}));

        // Offline: nothing connects or schedules.
        env.monitor->setKind(OrloConnectionKind::offline);
        QTRY_COMPARE(s.connectionKind(), OrloConnectionKind::offline);
        s.connectWebSocket();
        QVERIFY(!s.wsTask);
        QTRY_VERIFY_WITH_TIMEOUT(!s.wsReconnectPending(), 2000);
        s.scheduleWebSocketReconnect();
        QVERIFY(!s.wsReconnectPending());
    }

    void pollReopensSocketOnlyWhenNothingIsPending() {
        FakePc pc;
        QVERIFY(pc.start());
        pc.setReply("GET", "/api/orlo/state", FakePc::Reply::json({}));
        OrloStoreTestEnv env;
        env.pair(pc.baseUrl());
        OrloStoreTimings t = fastTimings();
        t.wsBackoffUnitMs = 200; // a pending reconnect waits well beyond several poll cycles
        OrloAppStore &s = env.make(t);
        s.start();
        QVERIFY(pc.waitForWsClient());
        QTRY_VERIFY(s.wsConnected);

        // Down with nothing pending: the next poll cycle reopens it.
        int handshakes = int(pc.wsHandshakes().size());
        s.disconnectWebSocket();
        QVERIFY(!s.wsReconnectPending());
        QTRY_COMPARE_WITH_TIMEOUT(int(pc.wsHandshakes().size()), handshakes + 1, 3000);
        QVERIFY(!s.wsReconnectPending());
        QTRY_VERIFY(s.wsConnected);

        // Down with a reconnect pending: the poll leaves the socket to the reconnect.
        s.wsBackoffSec = 15;
        s.disconnectWebSocket();
        s.scheduleWebSocketReconnect();
        handshakes = int(pc.wsHandshakes().size());
        QVERIFY(pc.waitForRequestCount("/api/orlo/state", pc.requestsTo("/api/orlo/state").size() + 3));
        QCOMPARE(int(pc.wsHandshakes().size()), handshakes);
        QVERIFY(!s.wsTask);
        QVERIFY(s.wsReconnectPending());
    }

    void networkKindChangeRestartsTheLink() {
        FakePc pc;
        QVERIFY(pc.start());
        pc.setReply("GET", "/api/orlo/state", FakePc::Reply::json({}));
        OrloStoreTestEnv env;
        env.pair(pc.baseUrl());
        OrloStoreTimings t = fastTimings();
        t.pollSocketOpenMs = t.pollHttpOnlyMs = t.pollDisconnectedMs = 60000; // only the change refreshes
        OrloAppStore &s = env.make(t);
        s.start();
        QVERIFY(pc.waitForWsClient());
        QTRY_VERIFY(s.wsConnected);
        QVERIFY(pc.waitForRequest("/api/orlo/state"));
        QTRY_VERIFY(s.stickyBaseUrl);
        pc.clearRequests();
        const int handshakes = int(pc.wsHandshakes().size());
        s.wsBackoffSec = 8;
        env.monitor->setKind(OrloConnectionKind::cellular);
        QTRY_COMPARE(s.connectionKind(), OrloConnectionKind::cellular);
        QCOMPARE(s.wsBackoffSec, 1.0);
        QVERIFY(pc.waitForRequest("/api/orlo/state"));
        QTRY_COMPARE(int(pc.wsHandshakes().size()), handshakes + 1);
        QTest::qWait(100);
        QCOMPARE(pc.requestsTo("/api/orlo/state").size(), 1);
    }

    // A ping left unanswered for a whole period ends a socket on which nothing else came; a socket
    // still receiving a long message is kept, whatever its pong waits behind.
    void unansweredPingDropsOnlyASilentSocket() {
        PonglessPc pc;
        QVERIFY(pc.server.isListening());
        OrloStoreTestEnv env;
        env.pair(pc.baseUrl());
        OrloAppStore &s = env.make();
        s.start();
        QTRY_COMPARE(pc.sockets.size(), 1);
        QTRY_VERIFY(s.wsConnected);

        // Silent: dropped after a period or two, and a new socket is opened.
        QTRY_VERIFY_WITH_TIMEOUT(pc.sockets.size() >= 2, 5000);
        QTRY_VERIFY(s.wsConnected);

        // Talking: one message of 6 KB, 120 bytes every 30 ms, takes about ten ping periods.
        const qsizetype opened = pc.sockets.size();
        const QString status = QStringLiteral("Slow link ") + QString(6000, QLatin1Char('s'));
        pc.dribble(QJsonDocument(QJsonObject{{"state", QJsonObject{{"status_text", status}}}})
                       .toJson(QJsonDocument::Compact),
                   120, 30);
        QTRY_COMPARE_WITH_TIMEOUT(s.statusText(), status, 10000);
        QCOMPARE(pc.sockets.size(), opened);
    }

    // When the loop stood still past a ping check's time, the check comes before the bytes that came
    // meanwhile are read: a ping that looks unanswered then is not taken for a dead PC. A PC that stays
    // silent is still found out a period later.
    void pingCheckAfterAStandStillWaitsForThePong() {
        PonglessPc pc;
        QVERIFY(pc.server.isListening());
        pc.answerPings = true;
        OrloStoreTestEnv env;
        env.pair(pc.baseUrl());
        OrloAppStore &s = env.make();
        s.start();
        QTRY_COMPARE(pc.sockets.size(), 1);
        QTRY_VERIFY(s.wsConnected);
        QTRY_VERIFY(pc.pingsAnswered >= 2);

        for (int round = 0; round < 3; ++round) {
            const int answered = pc.pingsAnswered;
            pc.standStillOnNextPingMs = 4 * fastTimings().wsPingMs;
            QTRY_VERIFY_WITH_TIMEOUT(pc.pingsAnswered > answered + 1, 5000);
            QCOMPARE(pc.sockets.size(), 1);
            QVERIFY(s.wsConnected);
        }

        // Silent from now on: dropped, and a new socket is opened.
        pc.answerPings = false;
        QTRY_VERIFY_WITH_TIMEOUT(pc.sockets.size() >= 2, 5000);
    }

    void pingKeepsSocketAndOldSocketIsIgnored() {
        FakePc pc;
        QVERIFY(pc.start());
        pc.setReply("GET", "/api/orlo/state", FakePc::Reply::json({}));
        OrloStoreTestEnv env;
        env.pair(pc.baseUrl());
        OrloAppStore &s = env.make();
        s.start();
        QVERIFY(pc.waitForWsClient());
        QTRY_VERIFY(s.wsConnected);
        QTest::qWait(500); // several ping periods, answered by the PC
        QVERIFY(s.wsConnected);
        QCOMPARE(pc.wsClientCount(), 1);

        // After the phone closed it, the old socket's frames change nothing.
        s.disconnectWebSocket();
        pc.sendWsJson({{"state", QJsonObject{{"state", "stale"}}}});
        QTest::qWait(100);
        QCOMPARE(s.serverState(), QStringLiteral("idle"));
    }
};

QTEST_GUILESS_MAIN(TstOrloAppStoreLink)
#include "tst_OrloAppStoreLink.moc"
