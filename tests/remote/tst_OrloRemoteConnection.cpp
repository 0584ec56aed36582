// Finding the stream socket: candidate addresses, the stream URL and the order of attempts. The
// addresses are examples that are never contacted: the steps are fakes.

#include "remote/OrloRemoteNetworkSteps.h"
#include "RemoteTestEnv.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

namespace {

// This address counts as private and kExt as public in privateHosts_data, and that decides what is
// tried. A private base gets a direct attempt on port 18770 and becomes an add-on candidate, a
// public one gets neither. Keep one of both kinds, or the expected call lists below stop meaning
// anything.
const QString kLan = QStringLiteral("http://192.168.1.20:18788");
const QString kExt = QStringLiteral("http://203.0.113.7:18788");

// Builds the JSON that a fake probe or start call answers with. The default port 18770 is the one
// the direct attempt uses too, so a test that must tell the two apart has to pass another port.
QJsonObject status(bool installed, bool running, int port = 18770, const QString &lanIp = QString()) {
    QJsonObject o{{QStringLiteral("installed"), installed},
                  {QStringLiteral("running"), running},
                  {QStringLiteral("port"), port}};
    // A null lanIp leaves the key out of the object, while an empty but non-null string would
    // still be inserted. That keeps "no address reported" apart from "an empty address reported".
    if (!lanIp.isNull()) {
        o.insert(QStringLiteral("lan_ip"), lanIp);
    }
    return o;
}

// Spells out the full stream address as literal text instead of calling buildWebSocketURL, so a
// change in the builder shows up as a failed comparison. The query holds the default stream
// settings, and the token is the one the paired test environment hands to the steps.
QString wsFor(const QString &hostPort) {
    return QStringLiteral(
               "ws://%1/api/orlo/remote/ws?fps=60&bitrate=12&codec=hevc&monitor=0&audio=1&audio_sr=24000"
               "&max_w=1920&max_h=1080&udp=0&token=tok-1")
        .arg(hostPort);
}

} // namespace

// The tests fall into two groups. The first calls the address helpers with tables of input, where
// Qt Test runs the matching _data slot to supply the rows. The second starts a controller against
// recording fakes and compares the recorded calls, in order, with the expected list. Each test
// builds its own environment, so no call log carries over to the next.
class tst_OrloRemoteConnection : public QObject {
    Q_OBJECT

private slots:
    void candidateBases_data();
    void candidateBases();
    void privateHosts_data();
    void privateHosts();
    void addonCandidates_data();
    void addonCandidates();
    void streamUrl_data();
    void streamUrl();
    void streamUrlKeepsTokenInside();
    void streamUrlFollowsSettings();
    void addonUrl_data();
    void addonUrl();

    void notPaired();
    void orderLanAndExternal();
    void statusAnswersWithAddonAddress();
    void addonNotRunningIsStarted();
    void notInstalledText();
    void unreachableTextInVietnamese();
    void viVnGetsEnglish();
    void directSuccessEndsSequence();
    void connectedState();
    void disconnectDuringStartWait();
    void disconnectDuringOpen();
    void reconnectReplacesHeldAttempt();
    void connectBeforeStartDoesNothing();
};

void tst_OrloRemoteConnection::candidateBases_data() {
    // The test function indexes input[0] to input[3], so a row needs exactly four entries, with
    // empty strings for addresses that are not known.
    QTest::addColumn<QStringList>("input"); // lan, last working, ts, ext
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("nothing") << QStringList{"", "", "", ""} << QStringList{};
    // A repeated address keeps its first place: kLan, kLan, "", kExt becomes kLan, kExt. Without
    // this the same computer would be tried twice in a row.
    QTest::newRow("lan equals last working") << QStringList{kLan, kLan, "", kExt} << QStringList{kLan, kExt};
    QTest::newRow("order and trimming")
        << QStringList{" http://a:1 \n", "http://b:2", "http://c:3", "http://d:4"}
        << QStringList{"http://a:1", "http://b:2", "http://c:3", "http://d:4"};
    QTest::newRow("case matters") << QStringList{"http://A:1", "http://a:1", "", ""}
                                  << QStringList{"http://A:1", "http://a:1"};
    // Blank is judged after trimming, so "  " is dropped just like "". The last two entries are
    // equal and collapse into one.
    QTest::newRow("blanks skipped") << QStringList{"  ", "", "http://ts:1", "http://ts:1"}
                                    << QStringList{"http://ts:1"};
}

void tst_OrloRemoteConnection::candidateBases() {
    QFETCH(QStringList, input);
    QFETCH(QStringList, expected);
    QCOMPARE(OrloRemoteSessionController::candidateDesktopBases(input[0], input[1], input[2], input[3]),
             expected);
}

void tst_OrloRemoteConnection::privateHosts_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<bool>("isPrivate");
    QTest::newRow("192.168") << kLan << true;
    QTest::newRow("10.") << "http://10.0.0.5:18788" << true;
    QTest::newRow("172. any") << "http://172.99.1.1:18788" << true;
    QTest::newRow("100. any") << "http://100.64.0.9:18788" << true;
    QTest::newRow("public") << kExt << false;
    QTest::newRow("loopback") << "http://127.0.0.1:18788" << false;
    QTest::newRow("no scheme has no host") << "192.168.1.20:18788" << false;
    QTest::newRow("name") << "http://desk.local:18788" << false;
    QTest::newRow("garbage") << "http://[::1" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_OrloRemoteConnection::privateHosts() {
    QFETCH(QString, base);
    QFETCH(bool, isPrivate);
    QCOMPARE(OrloRemoteSessionController::isPrivateHost(base), isPrivate);
}

void tst_OrloRemoteConnection::addonCandidates_data() {
    QTest::addColumn<QString>("lanIp");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("probed");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("lan ip and private probed")
        << "10.0.0.5" << 1024 << kLan << QStringList{"http://10.0.0.5:1024", "http://192.168.1.20:1024"};
    QTest::newRow("same host once") << "192.168.1.20" << 18770 << kLan
                                    << QStringList{"http://192.168.1.20:18770"};
    // A public host is not offered on the add-on port, so with no LAN address the list is empty.
    // The caller then has just the base addresses left to try.
    QTest::newRow("public probed, no lan ip") << "" << 18770 << kExt << QStringList{};
    QTest::newRow("public probed with lan ip")
        << "10.1.1.1" << 19000 << kExt << QStringList{"http://10.1.1.1:19000"};
}

void tst_OrloRemoteConnection::addonCandidates() {
    QFETCH(QString, lanIp);
    QFETCH(int, port);
    QFETCH(QString, probed);
    QFETCH(QStringList, expected);
    QCOMPARE(OrloRemoteSessionController::addonCandidates(lanIp, port, probed), expected);
}

void tst_OrloRemoteConnection::streamUrl_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("expected");
    // The order of the query items is part of the comparison, since the finished address is
    // compared as text. An empty token still leaves "token=" at the end.
    const QString q =
        QStringLiteral("?fps=60&bitrate=12&codec=hevc&monitor=0&audio=1&audio_sr=24000&max_w=1920"
                       "&max_h=1080&udp=0&token=");
    QTest::newRow("example") << "http://192.168.1.20:18770/"
                             << ""
                             << "ws://192.168.1.20:18770/api/orlo/remote/ws" + q;
    // The scheme is matched without regard to case, and https becomes wss. Plain http and a
    // missing scheme both become ws, as the rows around this one show.
    QTest::newRow("https in capitals, trailing slash")
        << "HTTPS://203.0.113.7:18788/"
        << "t"
        << "wss://203.0.113.7:18788/api/orlo/remote/ws" + q + "t";
    QTest::newRow("no scheme") << "203.0.113.7:18788"
                               << ""
                               << "ws://203.0.113.7:18788/api/orlo/remote/ws" + q;
    QTest::newRow("ws kept") << " wss://h:1// "
                             << ""
                             << "wss://h:1/api/orlo/remote/ws" + q;
    QTest::newRow("several slashes") << "http://h:2///"
                                     << ""
                                     << "ws://h:2/api/orlo/remote/ws" + q;
    // An empty expected text stands for "no address returned" in this table. The unclosed bracket
    // makes the host invalid, and the builder answers with an empty optional instead of a
    // half-built URL.
    QTest::newRow("broken") << "http://[oops"
                            << ""
                            << "";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    // A "?" or "#" inside the address would swallow the stream's path: no stream address at all.
    QTest::newRow("question mark in the host") << "100.64.0.?:18788/"
                                               << "t"
                                               << "";
    QTest::newRow("fragment in the address") << "http://h:1/#x"
                                             << "t"
                                             << "";
    QTest::newRow("query in the address") << "http://h:1/?a=1"
                                          << "t"
                                          << "";
}

void tst_OrloRemoteConnection::streamUrl() {
    QFETCH(QString, base);
    QFETCH(QString, token);
    QFETCH(QString, expected);
    // The static overload takes the settings as a value. A default StreamQuery therefore has to
    // match the literal query in the data function: 60 fps, bitrate 12, hevc and 1920 x 1080.
    const std::optional<QUrl> url = OrloRemoteSessionController::buildWebSocketURL(
        base, token, OrloRemoteSessionController::StreamQuery{});
    // Presence is compared first. If a row expects no address and one comes back, QCOMPARE leaves
    // the function here, so the text comparison below runs for the valid rows.
    QCOMPARE(url.has_value(), !expected.isEmpty());
    if (url) {
        QCOMPARE(url->toString(QUrl::FullyEncoded), expected);
    }
}

void tst_OrloRemoteConnection::streamUrlKeepsTokenInside() {
    // Nothing in the token can add a query item or end the query.
    const QString token = QStringLiteral("a&udp=1#x y+=é");
    // The token holds the characters that carry meaning in a URL: "&" and "=" split items, "#"
    // starts the fragment. The space, the "+" and the accented letter check that encoding and
    // decoding give the same text back.
    const std::optional<QUrl> url = OrloRemoteSessionController::buildWebSocketURL(
        QStringLiteral("http://h:1"), token, OrloRemoteSessionController::StreamQuery{});
    QVERIFY(url);
    const QUrlQuery query(*url);
    QCOMPARE(query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded), token);
    // Had the "&" gone through unencoded, udp would be listed twice, as "0" and "1". One value of
    // "0" proves that the setting was not overridden from inside the token.
    QCOMPARE(query.allQueryItemValues(QStringLiteral("udp")), QStringList{QStringLiteral("0")});
    QVERIFY(url->fragment().isEmpty());
}

// The member overload reads the settings from the controller at the time of the call, so the
// setters have to come first. Each value set here differs from the default in the query, which
// means a setting that is not passed on fails the comparison. The native preset is sent as max_w=0
// and max_h=0.
void tst_OrloRemoteConnection::streamUrlFollowsSettings() {
    RemoteTestEnv env;
    OrloRemoteSessionController &c = *env.controller;
    c.setTargetFps(30);
    c.setTargetBitrate(40);
    c.setTargetCodec(QStringLiteral("h264"));
    c.setActiveMonitorIndex(2);
    c.setAudioEnabled(false);
    c.setResPreset(OrloRemoteResPreset::native);
    const std::optional<QUrl> url = c.buildWebSocketURL(QStringLiteral("http://h:1"), QStringLiteral("k"));
    QVERIFY(url);
    QCOMPARE(
        url->query(QUrl::FullyEncoded),
        QStringLiteral(
            "fps=30&bitrate=40&codec=h264&monitor=2&audio=0&audio_sr=24000&max_w=0&max_h=0&udp=0&token=k"));
}

void tst_OrloRemoteConnection::addonUrl_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << kLan << kLan + "/api/addons/remote";
    QTest::newRow("slashes and blanks") << " http://h:1/// \n"
                                        << "http://h:1/api/addons/remote";
}

void tst_OrloRemoteConnection::addonUrl() {
    QFETCH(QString, base);
    QFETCH(QString, expected);
    QCOMPARE(OrloRemoteNetworkSteps::addonUrl(base, QStringLiteral("/api/addons/remote")), expected);
}

// ---------------------------------------------------------------------------------------------

void tst_OrloRemoteConnection::notPaired() {
    // pair() is not called, so there is no address to try. The attempt ends inside startWithPrefs
    // without a single network step, and the error is set while the status keeps the text from the
    // start of the attempt.
    RemoteTestEnv env;
    OrloRemoteSessionController &c = *env.controller;
    c.startWithPrefs(env.prefs(), QStringLiteral("en"));
    QVERIFY(env.steps->calls.isEmpty());
    QVERIFY(!c.isConnecting());
    QCOMPARE(c.errorMessage(),
             std::optional<QString>(QStringLiteral("Not paired to a computer yet. Pair via QR first.")));
    QCOMPARE(c.statusMessage(), QStringLiteral("Connecting to PC..."));
}

void tst_OrloRemoteConnection::orderLanAndExternal() {
    RemoteTestEnv env;
    env.prefsEnv.pair(kLan, kExt); // last working = the LAN address: tried once
    env.controller->startWithPrefs(env.prefs(), QStringLiteral("en"));
    // The fakes have no answers set, so every step fails and the whole order becomes visible: the
    // private host directly on 18770, a probe of both bases, then both bases on their own port.
    // The public address gets no direct attempt. The comparison can follow at once because these
    // fakes finish within startWithPrefs.
    QCOMPARE(env.steps->callLines(), (QStringList{
                                         "open " + wsFor("192.168.1.20:18770"),
                                         "probe " + kLan,
                                         "probe " + kExt,
                                         "open " + wsFor("192.168.1.20:18788"),
                                         "open " + wsFor("203.0.113.7:18788"),
                                     }));
    QCOMPARE(env.controller->errorMessage(),
             std::optional<QString>(QStringLiteral(
                 "Unable to connect to PC Vistrel (:18770). Check Wi-Fi/firewall or wake your PC.")));
    QVERIFY(!env.controller->isConnecting());
    // Every socket request carries the token as a header too.
    for (const auto &call : env.steps->calls) {
        // The loop covers the probe calls as well as the opens, so a step that loses the token
        // fails here.
        QCOMPARE(call.token, QStringLiteral("tok-1"));
    }
}

void tst_OrloRemoteConnection::statusAnswersWithAddonAddress() {
    RemoteTestEnv env;
    env.prefsEnv.pair(kLan, kExt);
    env.steps->probeAnswer = [](const QString &) {
        // Three things are checked in one answer. The status may sit under "addon" instead of at
        // the top level, port 80 is raised to 1024, and the blanks around the LAN address are
        // trimmed. The first usable answer also ends the probing, which is why kExt is not probed
        // below.
        return QJsonObject{{QStringLiteral("addon"), status(true, true, 80, QStringLiteral(" 10.0.0.5 "))}};
    };
    env.controller->startWithPrefs(env.prefs(), QStringLiteral("en"));
    QCOMPARE(env.steps->callLines(), (QStringList{
                                         "open " + wsFor("192.168.1.20:18770"),
                                         "probe " + kLan,
                                         "open " + wsFor("10.0.0.5:1024"),
                                         "open " + wsFor("192.168.1.20:1024"),
                                         "open " + wsFor("192.168.1.20:18788"),
                                         "open " + wsFor("203.0.113.7:18788"),
                                     }));
}

void tst_OrloRemoteConnection::addonNotRunningIsStarted() {
    RemoteTestEnv env;
    env.prefsEnv.pair(kExt);
    env.steps->probeAnswer = [](const QString &) {
        return status(true, false);
    };
    env.steps->startAnswer = [](const QString &) {
        return status(true, true, 18770, QStringLiteral("10.9.9.9"));
    };
    // Set before startWithPrefs, because the sequence runs up to its first held step inside that
    // call. Holding the wait gives the test a moment in which the "Starting" status can be read.
    env.steps->holdWaits = true;
    OrloRemoteSessionController &c = *env.controller;
    c.startWithPrefs(env.prefs(), QStringLiteral("en"));
    QCOMPARE(c.statusMessage(), QStringLiteral("Starting Vistrel on PC..."));
    QCOMPARE(env.steps->callLines(), (QStringList{"probe " + kExt, "start " + kExt, "wait 0.7"}));
    env.steps->release();
    // The released wait resumes on a later turn of the event loop, so the count is polled. Five
    // calls are the probe, the start, the wait and two opens.
    QTRY_COMPARE(env.steps->calls.size(), 5);
    QCOMPARE(env.steps->callLines().mid(3),
             (QStringList{"open " + wsFor("10.9.9.9:18770"), "open " + wsFor("203.0.113.7:18788")}));
    QVERIFY(c.errorMessage());
}

// The text depends on what the probe reported, not on the last failure. The open of the base fails
// after the probe here, yet the user is told that the program is not installed instead of the
// general "Unable to connect" text.
void tst_OrloRemoteConnection::notInstalledText() {
    RemoteTestEnv env;
    env.prefsEnv.pair(kExt);
    env.steps->probeAnswer = [](const QString &) {
        return status(false, false);
    };
    env.controller->startWithPrefs(env.prefs(), QStringLiteral("en"));
    // Not installed: no add-on candidates, the base itself is still tried.
    QCOMPARE(env.steps->callLines(), (QStringList{"probe " + kExt, "open " + wsFor("203.0.113.7:18788")}));
    QCOMPARE(env.controller->errorMessage(),
             std::optional<QString>(
                 QStringLiteral("Vistrel is not installed on PC. Enable Remote Desktop in Ovalin Desktop.")));
}

void tst_OrloRemoteConnection::unreachableTextInVietnamese() {
    RemoteTestEnv env;
    env.prefsEnv.pair(kExt);
    env.controller->startWithPrefs(env.prefs(), QStringLiteral("vi"));
    QCOMPARE(env.controller->errorMessage(), std::optional<QString>(QString::fromUtf8(
                                                 "Không thể kết nối luồng màn hình PC (:18770). Hãy kiểm tra "
                                                 "Wi-Fi/tường lửa hoặc đảm bảo PC đang thức.")));
    // The unpaired case needs an environment of its own, because the first one already holds a
    // paired address. fromUtf8 keeps the accented letters intact in the comparison.
    RemoteTestEnv none;
    none.controller->startWithPrefs(none.prefs(), QStringLiteral("vi"));
    QCOMPARE(none.controller->statusMessage(), QString::fromUtf8("Đang kết nối tới PC..."));
    QCOMPARE(none.controller->errorMessage(),
             std::optional<QString>(QString::fromUtf8("Chưa ghép nối với máy tính. Hãy quét mã QR trước.")));
}

// The language is compared as a whole: "vi" selects Vietnamese, whereas "vi-VN" falls back to
// English.
void tst_OrloRemoteConnection::viVnGetsEnglish() {
    RemoteTestEnv env;
    env.controller->startWithPrefs(env.prefs(), QStringLiteral("vi-VN"));
    QCOMPARE(env.controller->statusMessage(), QStringLiteral("Connecting to PC..."));
    QCOMPARE(env.controller->errorMessage(),
             std::optional<QString>(QStringLiteral("Not paired to a computer yet. Pair via QR first.")));
}

void tst_OrloRemoteConnection::directSuccessEndsSequence() {
    RemoteTestEnv env;
    FakeRemoteStreamLink *link = env.connect();
    QVERIFY(link);
    // One line in the log proves that a successful direct open stops the sequence: neither a probe
    // nor a second open follows.
    QCOMPARE(env.steps->callLines(), QStringList{"open " + wsFor("192.168.1.20:18770")});
}

void tst_OrloRemoteConnection::connectedState() {
    RemoteTestEnv env;
    // Set before connecting, since the message arrives as part of opening the link. Its h264
    // differs from the hevc asked for in the default query, so activeCodec below must have come
    // from the message.
    env.steps->firstMessage = QJsonObject{{QStringLiteral("type"), QStringLiteral("hello")},
                                          {QStringLiteral("width"), 2560},
                                          {QStringLiteral("height"), 1440},
                                          {QStringLiteral("codec"), QStringLiteral("h264")}};
    FakeRemoteStreamLink *link = env.connect();
    OrloRemoteSessionController &c = *env.controller;
    QVERIFY(link);
    QVERIFY(c.isConnected());
    QVERIFY(!c.isConnecting());
    QVERIFY(!c.errorMessage());
    QCOMPARE(c.statusMessage(), QString());
    // The first message is applied.
    QCOMPARE(c.streamWidth(), 2560);
    QCOMPARE(c.activeCodec(), QStringLiteral("h264"));
}

// A disconnect must win over a sequence that is suspended in a wait. isConnecting turns false at
// once, and when the wait resumes it may neither try another address nor report an error for an
// attempt the user ended.
void tst_OrloRemoteConnection::disconnectDuringStartWait() {
    RemoteTestEnv env;
    env.prefsEnv.pair(kExt);
    env.steps->probeAnswer = [](const QString &) {
        return status(true, false);
    };
    env.steps->holdWaits = true;
    OrloRemoteSessionController &c = *env.controller;
    c.startWithPrefs(env.prefs(), QStringLiteral("en"));
    QVERIFY(c.isConnecting());
    c.disconnect(true);
    QVERIFY(!c.isConnecting());
    QTest::qWait(20);                     // the cancelled wait resumes on the next turn of the event loop
    QCOMPARE(env.steps->calls.size(), 3); // probe, start, wait: nothing after it
    QVERIFY(!c.errorMessage());
    QVERIFY(!c.isConnecting());
}

void tst_OrloRemoteConnection::disconnectDuringOpen() {
    RemoteTestEnv env;
    env.prefsEnv.pair(kLan);
    env.steps->holdOpens = true;
    // The held open would succeed if it were allowed to finish. That makes the test stricter: a
    // late success after the disconnect must not leave the controller connected or holding a
    // socket.
    env.steps->opens = [](const QUrl &) {
        return true;
    };
    OrloRemoteSessionController &c = *env.controller;
    c.startWithPrefs(env.prefs(), QStringLiteral("en"));
    c.disconnect(false);
    // Nothing is expected to happen, so there is no condition to poll for. The short wait gives
    // the cancelled open a chance to resume before the checks.
    QTest::qWait(20);
    QCOMPARE(env.steps->calls.size(), 1);
    QVERIFY(!c.isConnected());
    QVERIFY(!c.errorMessage());
    QVERIFY(!c.hasSocket());
}

void tst_OrloRemoteConnection::reconnectReplacesHeldAttempt() {
    // A socket that opens for an attempt that was replaced meanwhile is not taken.
    RemoteTestEnv env;
    env.prefsEnv.pair(kLan);
    env.steps->holdOpens = true;
    env.steps->opens = [](const QUrl &) {
        return true;
    };
    OrloRemoteSessionController &c = *env.controller;
    c.startWithPrefs(env.prefs(), QStringLiteral("en"));
    QCOMPARE(env.steps->calls.size(), 1);
    // Switched off between the two attempts, so the first stays suspended while the second opens
    // inside reconnect. One link at the end shows that the older attempt did not produce a second.
    env.steps->holdOpens = false;
    c.reconnect(QStringLiteral("en")); // cancels the held open, starts again: this one opens at once
    QVERIFY(c.isConnected());
    QTest::qWait(20);
    QCOMPARE(env.steps->links.size(), 1);
    QVERIFY(c.hasSocket());
}

void tst_OrloRemoteConnection::connectBeforeStartDoesNothing() {
    RemoteTestEnv env;
    // The addresses come from the settings that startWithPrefs takes. Without them reconnect
    // returns before it touches the state, so unlike the unpaired case even the status text stays
    // empty.
    env.controller->reconnect(QStringLiteral("en")); // no settings taken yet
    QVERIFY(env.steps->calls.isEmpty());
    QVERIFY(!env.controller->isConnecting());
    QCOMPARE(env.controller->statusMessage(), QString());
}

// A core application is enough, because the tests use no window. It is still needed for the event
// loop behind qWait and QTRY_COMPARE.
QTEST_GUILESS_MAIN(tst_OrloRemoteConnection)
#include "tst_OrloRemoteConnection.moc"
