// The session's published state, life cycle and the operations the remote screen calls.

#include "remote/OrloRemoteMediaFrame.h"
#include "remote/OrloRemoteTexts.h"
#include "RemoteTestEnv.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

// Exercises the session controller from start values through connecting, sending, loss and
// reconnecting to disconnecting. Tests with a link get it from env.connect(), act on the
// controller or push messages into the link, and then read link->sent, where outgoing texts are
// kept in order. Connecting sends nothing itself, so whole lists can be compared. The renderer and
// the player do their work elsewhere, so env.settle() has to run before their effects are checked.
// Time moves by env.timers->advance, which keeps the ping and frame-rate loops under the test's
// control.
class tst_OrloRemoteSessionController : public QObject {
    Q_OBJECT

private slots:
    void startValues();
    void settersNotifyOnlyOnChange();
    void startResetsFpsAndMute();
    void disconnectWithBye();
    void disconnectWithoutBye();
    void disconnectTwiceIsHarmless();
    void nothingIsSentWithoutSocket();
    void keyAndMouseMessages();
    void togglesWriteFirstThenSend();
    void privacyConfirmedByPc();
    void switchMonitorResetsRenderer();
    void settingsChoices();
    void lossShowsLostTextEverywhere();
    void loopsEndWithTheSocket();
    void reconnectAfterLoss();
    void keyframeRequestFromRenderer();
};

void tst_OrloRemoteSessionController::startValues() {
    RemoteTestEnv env;
    const OrloRemoteSessionController &c = *env.controller;
    // These names are the ones the remote screen binds to, so the values are read as properties
    // and not through the C++ getters. The invalid QVariant for errorMessage means "no error",
    // which differs from an empty text.
    const QVariantMap expected{
        {"isConnected", false},
        {"isConnecting", false},
        {"statusMessage", QString()},
        {"errorMessage", QVariant()},
        {"streamWidth", 1920},
        {"streamHeight", 1080},
        {"liveFps", 0},
        {"rttMs", 0},
        {"activeCodec", "hevc"},
        {"activeMonitorIndex", 0},
        {"privacyEnabled", false},
        {"resPresetRaw", "1080p"},
        {"targetFps", 60},
        {"targetBitrate", 12},
        {"targetCodec", "hevc"},
        {"audioEnabled", true},
        {"targetAudioSr", 24000},
        {"trackpadMode", false},
        {"cursorNx", 0.5},
        {"cursorNy", 0.5},
        {"zoomScale", 1.0},
        {"panOffset", QSizeF(0, 0)},
        {"monitorList", QVariantList{}},
    };
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        QCOMPARE(c.property(qPrintable(it.key())), it.value());
    }
    QVERIFY(c.monitors().isEmpty());
    QCOMPARE(c.resPreset(), OrloRemoteResPreset(OrloRemoteResPreset::p1080));
    QVERIFY(!c.errorMessage());
    QVERIFY(!c.isClosed());
    QVERIFY(!c.hasSocket());
    QCOMPARE(c.lastPingSentMs(), 0);
    QCOMPARE(c.frameCounter(), 0);
    QVERIFY(c.videoRenderer());
    QVERIFY(c.audioPlayer());
    // Every published property can be observed.
    const QMetaObject *mo = c.metaObject();
    // Starting at propertyOffset skips what is inherited from QObject. A property that is neither
    // constant nor has a notify signal would leave a binding showing an old value.
    for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        QVERIFY2(p.hasNotifySignal() || p.isConstant(), p.name());
    }
}

void tst_OrloRemoteSessionController::settersNotifyOnlyOnChange() {
    RemoteTestEnv env;
    OrloRemoteSessionController &c = *env.controller;
    QSignalSpy zoom(&c, &OrloRemoteSessionController::zoomScaleChanged);
    c.setZoomScale(1.0);
    // 1.0 is already the start value, so setting it is no change. Of the two calls with 2.0 below
    // only the first one signals.
    QCOMPARE(zoom.count(), 0);
    c.setZoomScale(2.0);
    c.setZoomScale(2.0);
    QCOMPARE(zoom.count(), 1);
    QSignalSpy err(&c, &OrloRemoteSessionController::errorMessageChanged);
    c.setErrorMessage(QString());
    QCOMPARE(err.count(), 1); // an empty text is not the same as none
    QCOMPARE(c.errorMessageValue(), QVariant(QString()));
}

// Starting treats the two settings differently: the frame rate goes back to 60 whatever was
// chosen, while audioEnabled keeps its value and is passed to the player as mute.
void tst_OrloRemoteSessionController::startResetsFpsAndMute() {
    RemoteTestEnv env;
    OrloRemoteSessionController &c = *env.controller;
    c.setTargetFps(120);
    c.setAudioEnabled(false);
    c.startWithPrefs(env.prefs(), QStringLiteral("en"));
    QCOMPARE(c.targetFps(), 60);
    QVERIFY(c.audioPlayer()->stats().muted);
}

// A full goodbye: "bye" goes out while the link still exists, the link is then closed with 1000,
// and the controller lets go of the socket.
void tst_OrloRemoteSessionController::disconnectWithBye() {
    RemoteTestEnv env;
    FakeRemoteStreamLink *link = env.connect();
    OrloRemoteSessionController &c = *env.controller;
    c.disconnect(true);
    QCOMPARE(link->sentTypes(), QStringList{QStringLiteral("bye")});
    QCOMPARE(link->closedWith, 1000);
    QVERIFY(!c.isConnected());
    QVERIFY(!c.isConnecting());
    QVERIFY(c.isClosed());
    QVERIFY(!c.hasSocket());
    // Stream facts and settings keep their values.
    QCOMPARE(c.statusMessage(), QString());
    env.settle();
    // The reset reaches the renderer's output only after settle(), and exactly once.
    QCOMPARE(env.video->drops, 1); // the renderer was reset
}

void tst_OrloRemoteSessionController::disconnectWithoutBye() {
    RemoteTestEnv env;
    FakeRemoteStreamLink *link = env.connect();
    env.controller->disconnect(false);
    QVERIFY(link->sent.isEmpty());
    QCOMPARE(link->closedWith, 1000);
}

// The first call gives up the socket, so the second finds nothing to say goodbye to and the one
// "bye" stays the only message.
void tst_OrloRemoteSessionController::disconnectTwiceIsHarmless() {
    RemoteTestEnv env;
    FakeRemoteStreamLink *link = env.connect();
    env.controller->disconnect(true);
    env.controller->disconnect(true);
    QCOMPARE(link->sent.size(), 1);
}

void tst_OrloRemoteSessionController::nothingIsSentWithoutSocket() {
    RemoteTestEnv env;
    OrloRemoteSessionController &c = *env.controller;
    QSignalSpy sent(&c, &OrloRemoteSessionController::controlMessageSent);
    c.sendKeyText(QStringLiteral("a"));
    c.togglePrivacy();
    c.toggleAudio();
    c.sendMouse(QStringLiteral("mouse_click"), 0.5, 0.5, QStringLiteral("left"));
    // Without a socket a message is dropped, not queued, and controlMessageSent stays silent. The
    // local settings below still flip: privacy from off to on, audio from on to off.
    QCOMPARE(sent.count(), 0);
    // The values still change.
    QVERIFY(c.privacyEnabled());
    QVERIFY(!c.audioEnabled());
}

void tst_OrloRemoteSessionController::keyAndMouseMessages() {
    RemoteTestEnv env;
    FakeRemoteStreamLink *link = env.connect();
    OrloRemoteSessionController &c = *env.controller;
    c.sendKeyText(QString());
    c.sendKeyCombo(QString());
    // Empty text and an empty key combination produce no message at all.
    QVERIFY(link->sent.isEmpty());
    c.sendKeyText(QStringLiteral("hello world"));
    c.sendKeyCombo(QStringLiteral("ctrl+c"));
    // The position is clamped to 1 and 0 before sending. Both mouse calls pass 3 as the wheel
    // amount, but only the mouse_wheel message carries "dy".
    c.sendMouse(QStringLiteral("mouse_wheel"), 1.7, -0.2, QStringLiteral("left"), 3);
    c.sendMouse(QStringLiteral("mouse_down"), 0.25, 0.75, QStringLiteral("right"), 3);
    QCOMPARE(link->sent, (QStringList{
                             R"({"text":"hello world","type":"key_text"})",
                             R"({"keys":"ctrl+c","type":"key_combo"})",
                             R"({"button":"left","dy":3,"type":"mouse_wheel","x":1,"y":0})",
                             R"({"button":"right","type":"mouse_down","x":0.25,"y":0.75})",
                         }));
}

void tst_OrloRemoteSessionController::togglesWriteFirstThenSend() {
    RemoteTestEnv env;
    FakeRemoteStreamLink *link = env.connect();
    OrloRemoteSessionController &c = *env.controller;
    c.toggleAudio();
    QVERIFY(!c.audioEnabled());
    // The player follows the setting at once, without waiting for an answer, and each message
    // carries the value after the toggle.
    QVERIFY(c.audioPlayer()->stats().muted);
    c.toggleAudio();
    QVERIFY(!c.audioPlayer()->stats().muted);
    QCOMPARE(link->sent,
             (QStringList{R"({"audio":false,"type":"config"})", R"({"audio":true,"type":"config"})"}));
}

// The switch is shown as on as soon as it is asked for, but the PC has the last word: a
// privacy_state with false turns it off again.
void tst_OrloRemoteSessionController::privacyConfirmedByPc() {
    RemoteTestEnv env;
    FakeRemoteStreamLink *link = env.connect();
    OrloRemoteSessionController &c = *env.controller;
    c.togglePrivacy();
    QVERIFY(c.privacyEnabled()); // before any answer
    QCOMPARE(link->sent, QStringList{R"({"enabled":true,"type":"privacy"})"});
    link->pushJson(
        {{QStringLiteral("type"), QStringLiteral("privacy_state")}, {QStringLiteral("enabled"), false}});
    QVERIFY(!c.privacyEnabled());
}

void tst_OrloRemoteSessionController::switchMonitorResetsRenderer() {
    RemoteTestEnv env;
    FakeRemoteStreamLink *link = env.connect();
    OrloRemoteSessionController &c = *env.controller;
    // A picture on screen first.
    const QByteArray au =
        QByteArray("\0\0\0\1\x67\x42\0\x1f\0\0\0\1\x68\xce\x3c\x80\0\0\0\1\x65\x88\x84\0", 24);
    link->pushBinary(OrloRemoteMediaFrame::makeVideo(true, false, au));
    // The picture has to be decoded before the switch; otherwise the null check further down would
    // hold for the wrong reason.
    env.settle();
    QVERIFY(!c.videoRenderer()->frames().current().isNull());
    c.switchMonitor(1);
    QCOMPARE(c.activeMonitorIndex(), 1);
    QCOMPARE(link->sent, QStringList{R"({"monitor":1,"type":"config"})"});
    env.settle();
    QVERIFY(c.videoRenderer()->frames().current().isNull());
    // The next delta waits for a keyframe.
    link->pushBinary(OrloRemoteMediaFrame::makeVideo(false, false, au));
    env.settle();
    // The bytes are the ones that gave a picture before, but this time the header calls them a
    // delta. After the reset the gate holds back anything not marked as a keyframe, so the frame
    // is dropped.
    QCOMPARE(c.videoRenderer()->stats().droppedAtGate, 1);
}

void tst_OrloRemoteSessionController::settingsChoices() {
    RemoteTestEnv env;
    FakeRemoteStreamLink *link = env.connect();
    OrloRemoteSessionController &c = *env.controller;
    // The raw value has to match exactly. The accepted one sends the 0 by 0 size; the refused
    // "Native" returns false and adds nothing to the sent list below.
    QVERIFY(c.chooseResPresetRaw(QString::fromUtf8("Gốc")));
    QVERIFY(!c.chooseResPresetRaw(QStringLiteral("Native")));
    c.chooseResPreset(OrloRemoteResPreset::k2);
    c.chooseFps(90);
    c.chooseBitrate(25);
    c.chooseBitrate(25); // the same again is sent again
    c.chooseCodec(QStringLiteral("h264"));
    c.requestKeyframe();
    QCOMPARE(c.resPreset(), OrloRemoteResPreset(OrloRemoteResPreset::k2));
    QCOMPARE(c.targetFps(), 90);
    QCOMPARE(c.targetBitrate(), 25);
    QCOMPARE(c.targetCodec(), QStringLiteral("h264"));
    // Messages leave in the order of the calls, one for each accepted choice. Two equal bitrate
    // lines are expected, since sending does not depend on a change.
    QCOMPARE(link->sent, (QStringList{
                             R"({"max_h":0,"max_w":0,"type":"config"})",
                             R"({"max_h":1440,"max_w":2560,"type":"config"})",
                             R"({"fps":90,"type":"config"})",
                             R"({"bitrate":25,"type":"config"})",
                             R"({"bitrate":25,"type":"config"})",
                             R"({"codec":"h264","type":"config"})",
                             R"({"type":"idr"})",
                         }));
    env.settle();
    // Size, frame rate and bitrate leave the renderer alone. A new codec means that data for the
    // old one can no longer be continued, so it is the one choice here that drops the picture.
    QCOMPARE(env.video->drops, 1); // the codec change reset the renderer
    c.setZoomScale(2.5);
    c.setPanOffset(QSizeF(10, -4));
    c.resetZoom();
    QCOMPARE(c.zoomScale(), 1.0);
    QCOMPARE(c.panOffset(), QSizeF(0, 0));
}

// The lost-link text does not depend on the language of the session, so all three runs expect the
// same string.
void tst_OrloRemoteSessionController::lossShowsLostTextEverywhere() {
    for (const QString &lang : {QStringLiteral("en"), QStringLiteral("vi"), QStringLiteral("ja")}) {
        RemoteTestEnv env;
        FakeRemoteStreamLink *link = env.connect(lang);
        OrloRemoteSessionController &c = *env.controller;
        link->breakLink();
        QVERIFY(!c.isConnected());
        QVERIFY(!c.isConnecting());
        QCOMPARE(c.errorMessage(), std::optional<QString>(OrloRemoteTexts::lostText()));
        // The socket stays set; nothing reconnects.
        QVERIFY(c.hasSocket());
        // One recorded call is the connect from the beginning: a loss starts no new attempt by
        // itself. The screen has to call reconnect.
        QCOMPARE(env.steps->calls.size(), 1);
        env.settle();
        QMutexLocker lock(&env.audio->mutex);
        QVERIFY(!env.audio->running);
    }
}

// A loss alone does not stop the timers; disconnect does. Afterwards nothing may be pending, or a
// loop would go on pinging a socket that has been given up.
void tst_OrloRemoteSessionController::loopsEndWithTheSocket() {
    RemoteTestEnv env;
    FakeRemoteStreamLink *link = env.connect();
    OrloRemoteSessionController &c = *env.controller;
    link->breakLink();
    env.timers->advance(2.0);
    // After a loss the ping loop still runs (its sends go nowhere useful), until disconnect.
    QCOMPARE(link->sentTypes(), QStringList{QStringLiteral("ping")});
    c.disconnect(false);
    QCOMPARE(env.timers->pendingCount(), 0);
    env.timers->advance(10.0);
    // The count is still the single ping from before the disconnect, although ten more seconds
    // have passed.
    QCOMPARE(link->sent.size(), 1);
}

// A retry closes the old link without "bye", clears the error and continues on a new link. The
// audio choice made in between has to survive, so the player ends up muted.
void tst_OrloRemoteSessionController::reconnectAfterLoss() {
    RemoteTestEnv env;
    FakeRemoteStreamLink *first = env.connect();
    OrloRemoteSessionController &c = *env.controller;
    first->breakLink();
    c.setAudioEnabled(false);
    c.reconnect(QStringLiteral("en"));
    QCOMPARE(first->closedWith, 1000);
    QVERIFY(first->sent.isEmpty()); // no goodbye on a retry
    QVERIFY(c.isConnected());
    QVERIFY(!c.errorMessage());
    QVERIFY(c.audioPlayer()->stats().muted);
    FakeRemoteStreamLink *second = env.steps->lastLink;
    // A different link object shows that a new connection was made and the broken one was not
    // revived.
    QVERIFY(second && second != first);
    QVERIFY(!c.isClosed());
    // The old socket's loops are gone; the new one's run.
    env.timers->advance(2.0);
    QVERIFY(first->sent.isEmpty());
    QCOMPARE(second->sentTypes(), QStringList{QStringLiteral("ping")});
}

void tst_OrloRemoteSessionController::keyframeRequestFromRenderer() {
    RemoteTestEnv env;
    FakeRemoteStreamLink *link = env.connect();
    // A delta with parameter sets but no keyframe yet: the renderer asks for one, from its own thread.
    const QByteArray au =
        QByteArray("\0\0\0\1\x67\x42\0\x1f\0\0\0\1\x68\xce\x3c\x80\0\0\0\1\x41\x9a\x84\0", 24);
    link->pushBinary(OrloRemoteMediaFrame::makeVideo(false, false, au));
    env.settle();
    // The request starts on the renderer's thread and reaches the link later, so the check polls
    // while events are processed and does not compare just once.
    QTRY_COMPARE(link->sentTypes(), QStringList{QStringLiteral("idr")});
    // Throttled: a second delta at the same instant asks for nothing more.
    link->pushBinary(OrloRemoteMediaFrame::makeVideo(false, false, au));
    env.settle();
    // To show that nothing arrives, a late request must first get the chance to do so; hence the
    // short real wait before the list is compared again. The fake clock has not moved, so the
    // throttle still holds.
    QTest::qWait(20);
    QCOMPARE(link->sentTypes(), QStringList{QStringLiteral("idr")});
}

// Runs without a GUI application, which is enough because the picture and sound ends are fakes.
QTEST_GUILESS_MAIN(tst_OrloRemoteSessionController)
#include "tst_OrloRemoteSessionController.moc"
