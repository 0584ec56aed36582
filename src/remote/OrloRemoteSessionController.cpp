// The session's state, life cycle and the operations the remote screen calls.

#include "remote/OrloRemoteSessionController.h"

#include "platform/OrloTimerSource.h"
#include "records/OrloPrefs.h"
#include "remote/OrloRemoteAudioPlayer.h"
#include "remote/OrloRemoteCancel.h"
#include "remote/OrloRemoteControlMessage.h"
#include "remote/OrloRemoteNetworkSteps.h"
#include "remote/OrloRemoteTexts.h"
#include "remote/OrloRemoteVideoRenderer.h"
#include "store/OrloAppStore.h"

#include <QJsonDocument>

#include <cmath>

OrloRemoteSessionController::OrloRemoteSessionController(QObject *parent)
    : OrloRemoteSessionController(OrloRemoteSessionDeps{}, parent) {}

// The initialiser list fills the timers and timings first because the default network steps, made
// in the body, are built from both. The renderer and audio player are children of this object, so
// QObject deletes them after the destructor's body has run.
OrloRemoteSessionController::OrloRemoteSessionController(OrloRemoteSessionDeps deps, QObject *parent)
    : QObject(parent), m_timers(deps.timers ? deps.timers : OrloTimerSource::system()),
      m_timings(deps.timings) {
    m_steps = deps.steps ? deps.steps : std::make_shared<OrloRemoteNetworkSteps>(m_timers, m_timings);
    m_videoRenderer = new OrloRemoteVideoRenderer(deps.videoClock, deps.videoDecoder, this);
    m_audioPlayer = new OrloRemoteAudioPlayer(deps.audioOutput, this);
    // The request arrives on the video thread; it is sent from the GUI thread.
    QPointer<OrloRemoteSessionController> self(this);
    // The guarded pointer is tested again when the queued call is delivered, since the session may
    // have gone in between. A request that arrives after a disconnect is dropped by sendJson.
    m_videoRenderer->setOnRequestIDR([self] {
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self) {
                    self->sendJson(OrloRemoteControlMessage::idr());
                }
            },
            Qt::QueuedConnection);
    });
}

// Closes without a goodbye message and without changing published state, so no change signals fire
// while the object is being torn down. The attempt is cancelled and both timers are dropped before
// the link goes.
OrloRemoteSessionController::~OrloRemoteSessionController() {
    cancelConnectTask();
    m_pingTimer.reset();
    m_fpsTimer.reset();
    if (m_link) {
        m_link->close(kCloseNormal);
        m_link.reset();
    }
    // The renderer's thread may still ask for a keyframe until it is gone.
    m_videoRenderer->setOnRequestIDR({});
}

// ---------------------------------------------------------------------------------------------
// Published state

#define ORLO_SET(member, signal)                                                                             \
    if (member == v) {                                                                                       \
        return;                                                                                              \
    }                                                                                                        \
    member = v;                                                                                              \
    Q_EMIT signal();

// The setters share one pattern: an equal value returns early without a signal, and a new one is
// stored before the signal, so a slot that reads the property sees the new value. They change
// local state and send nothing; the toggle and choose methods below also tell the PC.
void OrloRemoteSessionController::setIsConnected(bool v) {
    ORLO_SET(m_isConnected, isConnectedChanged)
}
void OrloRemoteSessionController::setIsConnecting(bool v) {
    ORLO_SET(m_isConnecting, isConnectingChanged)
}
void OrloRemoteSessionController::setStatusMessage(const QString &v) {
    ORLO_SET(m_statusMessage, statusMessageChanged)
}
// Absent and empty are different values here, so going from no message to an empty one still
// signals.
void OrloRemoteSessionController::setErrorMessage(const std::optional<QString> &v) {
    ORLO_SET(m_errorMessage, errorMessageChanged)
}
void OrloRemoteSessionController::setStreamWidth(int v) {
    ORLO_SET(m_streamWidth, streamWidthChanged)
}
void OrloRemoteSessionController::setStreamHeight(int v) {
    ORLO_SET(m_streamHeight, streamHeightChanged)
}
void OrloRemoteSessionController::setLiveFps(int v) {
    ORLO_SET(m_liveFps, liveFpsChanged)
}
void OrloRemoteSessionController::setRttMs(int v) {
    ORLO_SET(m_rttMs, rttMsChanged)
}
void OrloRemoteSessionController::setActiveCodec(const QString &v) {
    ORLO_SET(m_activeCodec, activeCodecChanged)
}
void OrloRemoteSessionController::setActiveMonitorIndex(int v) {
    ORLO_SET(m_activeMonitorIndex, activeMonitorIndexChanged)
}
void OrloRemoteSessionController::setMonitors(const QList<OrloRemoteMonitorInfo> &v) {
    ORLO_SET(m_monitors, monitorsChanged)
}
void OrloRemoteSessionController::setPrivacyEnabled(bool v) {
    ORLO_SET(m_privacyEnabled, privacyEnabledChanged)
}
void OrloRemoteSessionController::setResPreset(OrloRemoteResPreset v) {
    ORLO_SET(m_resPreset, resPresetChanged)
}
void OrloRemoteSessionController::setTargetFps(int v) {
    ORLO_SET(m_targetFps, targetFpsChanged)
}
void OrloRemoteSessionController::setTargetBitrate(int v) {
    ORLO_SET(m_targetBitrate, targetBitrateChanged)
}
void OrloRemoteSessionController::setTargetCodec(const QString &v) {
    ORLO_SET(m_targetCodec, targetCodecChanged)
}
void OrloRemoteSessionController::setAudioEnabled(bool v) {
    ORLO_SET(m_audioEnabled, audioEnabledChanged)
}
void OrloRemoteSessionController::setTargetAudioSr(int v) {
    ORLO_SET(m_targetAudioSr, targetAudioSrChanged)
}
void OrloRemoteSessionController::setTrackpadMode(bool v) {
    ORLO_SET(m_trackpadMode, trackpadModeChanged)
}
void OrloRemoteSessionController::setCursorNx(double v) {
    ORLO_SET(m_cursorNx, cursorNxChanged)
}
void OrloRemoteSessionController::setCursorNy(double v) {
    ORLO_SET(m_cursorNy, cursorNyChanged)
}
void OrloRemoteSessionController::setZoomScale(double v) {
    ORLO_SET(m_zoomScale, zoomScaleChanged)
}
void OrloRemoteSessionController::setPanOffset(const QSizeF &v){ORLO_SET(m_panOffset, panOffsetChanged)}

#undef ORLO_SET

// An absent message becomes an invalid QVariant, which keeps it apart from an empty string.
QVariant OrloRemoteSessionController::errorMessageValue() const {
    return m_errorMessage ? QVariant(*m_errorMessage) : QVariant();
}

QVariantList OrloRemoteSessionController::monitorList() const {
    QVariantList out;
    for (const OrloRemoteMonitorInfo &m : m_monitors) {
        out.append(QVariantMap{{QStringLiteral("index"), m.index},
                               {QStringLiteral("name"), m.name},
                               {QStringLiteral("width"), m.width},
                               {QStringLiteral("height"), m.height},
                               {QStringLiteral("hz"), m.hz}});
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Life cycle

void OrloRemoteSessionController::start(OrloAppStore *store, const QString &lang) {
    // A null store is passed on as null settings, and connectSession then returns without starting
    // an attempt.
    startWithPrefs(store ? store->prefs() : nullptr, lang);
}

void OrloRemoteSessionController::startWithPrefs(OrloPrefs *prefs, const QString &lang) {
    m_closed = false;
    m_activePrefs = prefs;
    // Each start goes back to 60 fps, while reconnect skips this step and keeps the rate the user
    // chose.
    setTargetFps(60);
    m_audioPlayer->setMuted(!m_audioEnabled);
    connectSession(lang);
}

void OrloRemoteSessionController::connectSession(const QString &lang) {
    // The pointer is guarded, so it is also null once the settings object has been destroyed.
    // Returning here leaves the connecting flag and the messages as they were.
    if (!m_activePrefs) {
        return;
    }
    setIsConnecting(true);
    setIsConnected(false);
    setErrorMessage(std::nullopt);
    setStatusMessage(OrloRemoteTexts::text(QStringLiteral("Connecting to PC..."), lang));
    // The token and addresses are read now and passed by value, so the sequence has its own copies
    // even if the settings change or disappear while it is suspended.
    const QString token = m_activePrefs->authToken().trimmed();
    const QStringList bases = candidateDesktopBases(*m_activePrefs);
    cancelConnectTask();
    // Each attempt gets its own cancel object. The coroutine shares ownership of it, so an older
    // attempt can still see its cancelled flag after this member points to the new one.
    m_connectCancel = std::make_shared<OrloRemoteCancel>();
    // The returned task is dropped on purpose: a QCoro task starts at once and carries on after
    // its handle is gone. Stopping it is therefore the job of the cancel object.
    runConnectSequence(bases, lang, token, m_connectCancel);
}

void OrloRemoteSessionController::cancelConnectTask() {
    if (m_connectCancel) {
        m_connectCancel->cancel();
        m_connectCancel.reset();
    }
}

// Hides QObject::disconnect inside this class, so removing a signal connection needs the qualified
// name. It can be called with nothing open, and the settings pointer is kept so that reconnect can
// use it.
void OrloRemoteSessionController::disconnect(bool sendBye) {
    if (sendBye) {
        // Must come before the closed flag is set, because sendJson drops messages on a closed
        // session.
        sendJson(OrloRemoteControlMessage::bye());
    }
    m_closed = true;
    cancelConnectTask();
    m_pingTimer.reset();
    m_fpsTimer.reset();
    if (m_link) {
        m_link->close(kCloseNormal);
        m_link.reset();
    }
    // Status and error texts are left alone, so a failure message stays visible after the session
    // is shut down.
    m_audioPlayer->stop();
    m_videoRenderer->reset();
    setIsConnected(false);
    setIsConnecting(false);
}

// Shuts down without a goodbye, then clears the closed flag that disconnect has just set;
// otherwise sendJson would drop everything on the new socket. If the settings object is gone, the
// old session still ends but no new attempt begins.
void OrloRemoteSessionController::reconnect(const QString &lang) {
    const QPointer<OrloPrefs> prefs = m_activePrefs;
    disconnect(false);
    m_closed = false;
    m_activePrefs = prefs;
    m_audioPlayer->setMuted(!m_audioEnabled);
    connectSession(lang);
}

// A message that cannot be sent is dropped, not queued, and controlMessageSent is not emitted for
// it.
void OrloRemoteSessionController::sendJson(const QJsonObject &message) {
    if (!m_link || m_closed) {
        return;
    }
    const QByteArray text = QJsonDocument(message).toJson(QJsonDocument::Compact);
    m_link->sendText(QString::fromUtf8(text));
    Q_EMIT controlMessageSent(message);
}

qint64 OrloRemoteSessionController::nowMs() const {
    // Rounds down to whole milliseconds: 12.3456 s becomes 12345.
    return qint64(std::floor(m_timers->nowSeconds() * 1000.0));
}

// ---------------------------------------------------------------------------------------------
// What the views call

void OrloRemoteSessionController::sendKeyText(const QString &text) {
    if (!text.isEmpty()) {
        sendJson(OrloRemoteControlMessage::keyText(text));
    }
}

void OrloRemoteSessionController::sendKeyCombo(const QString &combo) {
    if (!combo.isEmpty()) {
        sendJson(OrloRemoteControlMessage::keyCombo(combo));
    }
}

void OrloRemoteSessionController::sendMouse(const QString &type, double x, double y, const QString &button,
                                            int dy) {
    sendJson(OrloRemoteControlMessage::mouse(type, x, y, button, dy));
}

// The flag is flipped first because the two later steps read it: from on, it becomes false, the
// player is muted and the PC is told false.
void OrloRemoteSessionController::toggleAudio() {
    setAudioEnabled(!m_audioEnabled);
    m_audioPlayer->setMuted(!m_audioEnabled);
    sendJson(OrloRemoteControlMessage::configAudio(m_audioEnabled));
}

// The flag flips even when the message is dropped, so without a socket it shows what was asked
// for, not what the PC did.
void OrloRemoteSessionController::togglePrivacy() {
    setPrivacyEnabled(!m_privacyEnabled);
    sendJson(OrloRemoteControlMessage::privacy(m_privacyEnabled));
}

void OrloRemoteSessionController::switchMonitor(int index) {
    setActiveMonitorIndex(index);
    // Resetting before the request goes out means the reset cannot discard pictures sent in answer
    // to it. The index is not checked against the known monitors.
    m_videoRenderer->reset();
    sendJson(OrloRemoteControlMessage::configMonitor(index));
}

void OrloRemoteSessionController::chooseResPreset(OrloRemoteResPreset preset) {
    setResPreset(preset);
    // 1080p sends 1920 and 1080, while the native preset sends 0 and 0.
    sendJson(OrloRemoteControlMessage::configSize(preset.maxW(), preset.maxH()));
}

bool OrloRemoteSessionController::chooseResPresetRaw(const QString &raw) {
    const std::optional<OrloRemoteResPreset> preset = OrloRemoteResPreset::fromRawValue(raw);
    if (!preset) {
        // An unknown name changes neither the stored preset nor the PC's stream.
        return false;
    }
    chooseResPreset(*preset);
    return true;
}

void OrloRemoteSessionController::chooseFps(int fps) {
    setTargetFps(fps);
    sendJson(OrloRemoteControlMessage::configFps(fps));
}

void OrloRemoteSessionController::chooseBitrate(int mbps) {
    setTargetBitrate(mbps);
    sendJson(OrloRemoteControlMessage::configBitrate(mbps));
}

// Changes the wanted codec and leaves the active one alone. As with a monitor switch, the renderer
// is reset before the PC is told.
void OrloRemoteSessionController::chooseCodec(const QString &codec) {
    setTargetCodec(codec);
    m_videoRenderer->reset();
    sendJson(OrloRemoteControlMessage::configCodec(codec));
}

void OrloRemoteSessionController::requestKeyframe() {
    sendJson(OrloRemoteControlMessage::idr());
}

// Affects the local view and sends nothing. Slots on the zoom signal still see the old pan,
// because that is cleared second.
void OrloRemoteSessionController::resetZoom() {
    setZoomScale(1.0);
    setPanOffset(QSizeF(0, 0));
}
