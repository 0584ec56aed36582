// A whole remote session against a fake PC and a fake remote-screen add-on on 127.0.0.1: the real
// requests and stream socket, real decoding and the sound output on the private null sink.

#include "../store/OrloStoreTestEnv.h"
#include "FakePc.h"
#include "FakeRemoteAddon.h"
#include "remote/OrloRemoteAudioPlayer.h"
#include "remote/OrloRemoteSessionController.h"
#include "remote/OrloRemoteTexts.h"
#include "remote/OrloRemoteVideoRenderer.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

namespace {

// Runs whole sessions through the controller, from the stored pairing over the status request and
// a possible start request to the stream, its loss and its closing. Each test builds a Live,
// brings up the fake add-on, calls startWithPrefs, and then compares what the controller reports
// with what the fakes recorded. The session moves on asynchronously, so a state is first awaited
// with a QTRY macro and the values that depend on it are compared afterwards. The short times set
// here let give-ups, start waits and pings happen well inside those waits.
OrloRemoteTimings quickTimings() {
    OrloRemoteTimings t;
    t.firstMessageSec = 0.6;
    t.startWaitSec = 0.05;
    t.pingIntervalSec = 0.2;
    return t;
}

// Members are destroyed in reverse order: the controller goes first, while both servers still
// exist, and the add-on goes before the PC it was installed on.
struct Live {
    OrloStoreTestEnv prefsEnv;
    FakePc pc;
    std::unique_ptr<FakeRemoteAddon> addon;
    std::unique_ptr<OrloRemoteSessionController> controller;

    explicit Live(FakeRemoteAddon::Options options = {}, bool pairWithPc = true) {
        // Overrides whatever token the caller's options hold, so the tests can compare against
        // "tok-1" whichever options they pass.
        options.token = QStringLiteral("tok-1");
        addon = std::make_unique<FakeRemoteAddon>(options);
        OrloRemoteSessionDeps deps;
        deps.timings = quickTimings();
        controller = std::make_unique<OrloRemoteSessionController>(deps);
        if (pairWithPc) {
            pc.start();
            prefsEnv.pair(pc.baseUrl());
        }
    }
    // The add-on is installed on the PC only once it has started; after a failed start the PC's
    // answers stay untouched and the caller decides whether to skip or fail.
    bool startAddon() {
        if (!addon->start()) {
            return false;
        }
        addon->installOn(&pc);
        return true;
    }
};

} // namespace

class tst_OrloRemoteLive : public QObject {
    Q_OBJECT

private slots:
    void fullSession();
    void addonStartedOnRequest();
    void lossAndRetry();
    void silentAddonIsClosed();
    void statusRefusedOrRedirected_data();
    void statusRefusedOrRedirected();
    void codecSwitchKeepsPicture();
};

void tst_OrloRemoteLive::fullSession() {
    Live live;
    if (!live.startAddon()) {
        // With video on, a failed start is skipped with the clip's error as the reason; the tests
        // that switch video off treat it as a failure instead.
        QSKIP(qPrintable(live.addon->clipError()));
    }
    OrloRemoteSessionController &c = *live.controller;
    c.startWithPrefs(live.prefsEnv.prefs, QStringLiteral("en"));
    QTRY_VERIFY_WITH_TIMEOUT(c.isConnected(), 10000);
    QVERIFY(!c.errorMessage());
    QCOMPARE(live.addon->statusRequests(), 1);

    // The stream URL carries the settings and the token; the token also went as a header.
    const FakeRemoteAddon::Connection conn = live.addon->connections().last();
    const QUrlQuery query(conn.url);
    QCOMPARE(query.queryItemValue(QStringLiteral("fps")), QStringLiteral("60"));
    QCOMPARE(query.queryItemValue(QStringLiteral("codec")), QStringLiteral("hevc"));
    QCOMPARE(query.queryItemValue(QStringLiteral("token")), QStringLiteral("tok-1"));
    QCOMPARE(conn.tokenHeader, QByteArray("tok-1"));

    // The greeting is applied.
    QTRY_COMPARE(c.monitors().size(), 2);
    // Compared without waiting: the wait for the two monitors above shows the greeting has been
    // handled, and the size comes from that same greeting.
    QCOMPARE(c.streamWidth(), 640);
    QCOMPARE(c.streamHeight(), 360);
    QCOMPARE(c.monitors().at(1).name, QStringLiteral("Side"));

    // Pictures are decoded and sound is played.
    QTRY_VERIFY_WITH_TIMEOUT(c.videoRenderer()->stats().picturesShown >= 10, 10000);
    QCOMPARE(c.videoRenderer()->frames().current().size(), QSize(640, 360));
    QTRY_VERIFY_WITH_TIMEOUT(c.liveFps() > 0, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(c.audioPlayer()->stats().scheduled >= 5, 5000);
    // Pings go out every 0.2 s, so about 25 fit into this wait; a reading of 0 does not pass.
    QTRY_VERIFY_WITH_TIMEOUT(c.rttMs() >= 1, 5000);
    QCOMPARE(c.videoRenderer()->stats().decodeFailures, 0);

    // Input and settings reach the add-on as the protocol's messages.
    c.sendMouse(QStringLiteral("mouse_click"), 0.25, 0.75, QStringLiteral("left"));
    c.sendKeyText(QStringLiteral("héllo"));
    c.sendKeyCombo(QStringLiteral("ctrl+v"));
    c.togglePrivacy();
    c.chooseFps(30);
    QVERIFY(live.addon->waitForType(QStringLiteral("config")));
    QTRY_VERIFY(c.privacyEnabled() && live.addon->privacy());
    // The click and the text were sent before the privacy change, so once the add-on shows privacy
    // they have arrived on the same ordered socket and can be read without another wait.
    const QList<QJsonObject> clicks = live.addon->receivedOfType(QStringLiteral("mouse_click"));
    QCOMPARE(clicks.size(), 1);
    // The position travels as the fraction given: 0.25 stays 0.25 and does not become 160 on the
    // 640-wide stream.
    QCOMPARE(clicks.first().value(QLatin1String("x")).toDouble(), 0.25);
    QCOMPARE(live.addon->receivedOfType(QStringLiteral("key_text"))
                 .first()
                 .value(QLatin1String("text"))
                 .toString(),
             QString::fromUtf8("héllo"));

    // Leaving says goodbye and closes normally.
    c.disconnect(true);
    QVERIFY(live.addon->waitForType(QStringLiteral("bye")));
    QTRY_COMPARE(live.addon->closeCodes().size(), 1);
    // 1000 is WebSocket's normal closure; the silent add-on below gets 1001 instead.
    QCOMPARE(live.addon->closeCodes().first(), 1000);
}

void tst_OrloRemoteLive::addonStartedOnRequest() {
    FakeRemoteAddon::Options o;
    // The add-on begins stopped, so the session can connect only after its start request has been
    // answered.
    o.running = false;
    o.streamVideo = false;
    Live live(o);
    QVERIFY(live.startAddon());
    OrloRemoteSessionController &c = *live.controller;
    QSignalSpy status(&c, &OrloRemoteSessionController::statusMessageChanged);
    c.startWithPrefs(live.prefsEnv.prefs, QStringLiteral("en"));
    QTRY_VERIFY_WITH_TIMEOUT(c.isConnected(), 10000);
    QCOMPARE(live.addon->startRequests(), 1);
    bool sawStarting = false;
    for (const QList<QVariant> &args : status) {
        Q_UNUSED(args);
    }
    sawStarting = live.pc.requestsTo(QStringLiteral("/api/addons/remote/start")).size() == 1;
    // Also guards the first() below, which must not run on an empty list.
    QVERIFY(sawStarting);
    const FakePc::Request start = live.pc.requestsTo(QStringLiteral("/api/addons/remote/start")).first();
    // The body is an empty JSON object rather than no body at all, matching the JSON content type.
    QCOMPARE(start.body, QByteArray("{}"));
    QCOMPARE(start.header("content-type"), QByteArray("application/json"));
    QCOMPARE(start.header("x-orlo-token"), QByteArray("tok-1"));
}

void tst_OrloRemoteLive::lossAndRetry() {
    FakeRemoteAddon::Options o;
    o.streamVideo = false;
    Live live(o);
    QVERIFY(live.startAddon());
    OrloRemoteSessionController &c = *live.controller;
    c.startWithPrefs(live.prefsEnv.prefs, QStringLiteral("fr"));
    QTRY_VERIFY_WITH_TIMEOUT(c.isConnected(), 10000);
    live.addon->dropClients();
    QTRY_VERIFY_WITH_TIMEOUT(!c.isConnected(), 5000);
    QCOMPARE(c.errorMessage(), std::optional<QString>(OrloRemoteTexts::lostText()));
    // Longer than the 0.2 s ping interval and the 0.05 s start wait, so a retry driven by either
    // timer would show up as a second connection.
    QTest::qWait(300);
    QCOMPARE(live.addon->connections().size(), 1); // nothing reconnects by itself
    // Takes only the language: the pairing is the one startWithPrefs was given.
    c.reconnect(QStringLiteral("fr"));
    QTRY_VERIFY_WITH_TIMEOUT(c.isConnected(), 10000);
    QVERIFY(!c.errorMessage());
    // The list keeps dropped connections, so the lost one and the new one make 2.
    QCOMPARE(live.addon->connections().size(), 2);
}

void tst_OrloRemoteLive::silentAddonIsClosed() {
    FakeRemoteAddon::Options o;
    o.streamVideo = false;
    Live live(o);
    QVERIFY(live.startAddon());
    // Set before the session starts, so the socket opens but no first message follows, and the
    // attempt ends when firstMessageSec, 0.6 s, runs out.
    live.addon->setSilent(true);
    OrloRemoteSessionController &c = *live.controller;
    c.startWithPrefs(live.prefsEnv.prefs, QStringLiteral("en"));
    QTRY_VERIFY_WITH_TIMEOUT(!c.isConnecting(), 10000);
    QVERIFY(!c.isConnected());
    QCOMPARE(c.errorMessage(),
             std::optional<QString>(QStringLiteral(
                 "Unable to connect to PC Vistrel (:18770). Check Wi-Fi/firewall or wake your PC.")));
    // The add-on's socket was closed as "going away"; the desktop base was tried as well.
    QTRY_VERIFY(!live.addon->closeCodes().isEmpty());
    QCOMPARE(live.addon->closeCodes().first(), 1001);
}

// Both rows send the same body, one that reports a running add-on, so only the HTTP status can
// make the session turn it down.
void tst_OrloRemoteLive::statusRefusedOrRedirected_data() {
    QTest::addColumn<int>("status");
    QTest::newRow("401") << 401;
    QTest::newRow("302") << 302;
}

void tst_OrloRemoteLive::statusRefusedOrRedirected() {
    QFETCH(int, status);
    FakeRemoteAddon::Options o;
    o.streamVideo = false;
    Live live(o);
    // Started directly rather than through startAddon(), which would also install the add-on's own
    // answers on the PC.
    QVERIFY(live.addon->start());
    FakePc::Reply reply =
        FakePc::Reply::json(QJsonObject{{QStringLiteral("installed"), true},
                                        {QStringLiteral("running"), true},
                                        {QStringLiteral("port"), int(live.addon->port())},
                                        {QStringLiteral("lan_ip"), QStringLiteral("127.0.0.1")}},
                            status);
    reply.headers.append({"Location", live.pc.baseUrl().toUtf8() + "/elsewhere"});
    live.pc.setReply(QStringLiteral("GET"), QStringLiteral("/api/addons/remote"), reply);
    // The redirect's target answers too, so a client that followed it would leave a request on
    // record here.
    live.pc.setReply(QStringLiteral("GET"), QStringLiteral("/elsewhere"), reply);
    OrloRemoteSessionController &c = *live.controller;
    c.startWithPrefs(live.prefsEnv.prefs, QStringLiteral("en"));
    QTRY_VERIFY_WITH_TIMEOUT(!c.isConnecting(), 10000);
    // No answer: the add-on's address was never learnt, so it was never tried.
    QVERIFY(live.addon->connections().isEmpty());
    QVERIFY(live.pc.requestsTo(QStringLiteral("/elsewhere")).isEmpty());
    QVERIFY(c.errorMessage());
}

void tst_OrloRemoteLive::codecSwitchKeepsPicture() {
    Live live;
    if (!live.startAddon()) {
        QSKIP(qPrintable(live.addon->clipError()));
    }
    OrloRemoteSessionController &c = *live.controller;
    c.startWithPrefs(live.prefsEnv.prefs, QStringLiteral("en"));
    QTRY_VERIFY_WITH_TIMEOUT(c.videoRenderer()->stats().picturesShown >= 3, 10000);
    c.chooseCodec(QStringLiteral("h264"));
    QTRY_COMPARE_WITH_TIMEOUT(c.activeCodec(), QStringLiteral("h264"), 5000);
    // Taken only once h264 is active, so the wait below asks for five further pictures, say from
    // 12 to 17, and those shown before the switch do not count.
    const int before = c.videoRenderer()->stats().picturesShown;
    QTRY_VERIFY_WITH_TIMEOUT(c.videoRenderer()->stats().picturesShown >= before + 5, 10000);
    QCOMPARE(c.videoRenderer()->stats().decodeFailures, 0);
    QVERIFY(!c.videoRenderer()->frames().current().isNull());
}

// Runs on a QCoreApplication, so no display is needed; pictures are checked in memory and never
// drawn in a window.
QTEST_GUILESS_MAIN(tst_OrloRemoteLive)
#include "tst_OrloRemoteLive.moc"
