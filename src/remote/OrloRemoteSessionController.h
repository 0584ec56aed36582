#pragma once

#include "remote/OrloRemoteConnectSteps.h"
#include "remote/OrloRemoteMonitorInfo.h"
#include "remote/OrloRemoteResPreset.h"
#include "remote/OrloRemoteStreamLink.h"
#include "remote/OrloRemoteTimings.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class OrloAppStore;
class OrloPrefs;
class OrloRemoteAudioPlayer;
class OrloRemoteCancel;
class OrloRemoteVideoRenderer;
class OrloTimerHandle;
class OrloTimerSource;
class OrloPcmOutput;
class OrloRemoteVideoDecoder;

// What a session is built from; everything left empty is the real thing.
struct OrloRemoteSessionDeps {
    std::shared_ptr<OrloTimerSource> timers; // loops, waits and the ping clock
    OrloRemoteTimings timings;
    std::shared_ptr<OrloRemoteConnectSteps> steps; // the network when empty
    std::function<std::unique_ptr<OrloPcmOutput>()> audioOutput;
    std::function<std::unique_ptr<OrloRemoteVideoDecoder>()> videoDecoder;
    std::function<double()> videoClock; // the renderer's keyframe throttle clock
};

// One remote-desktop session with the PC's remote-screen add-on: finds and opens the stream socket,
// feeds the PC's picture and sound to the renderer and the audio player, keeps the state the remote
// screen shows, and sends the user's mouse, keyboard and stream-setting changes back. Owned by the
// remote screen for its whole life; GUI thread only. Nothing reconnects by itself: after a failure
// or a loss the session waits for reconnect() or for the screen to close.
class OrloRemoteSessionController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("remote/OrloRemoteVideoRenderer.h")
    Q_MOC_INCLUDE("store/OrloAppStore.h")
    Q_PROPERTY(bool isConnected READ isConnected WRITE setIsConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(bool isConnecting READ isConnecting WRITE setIsConnecting NOTIFY isConnectingChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage WRITE setStatusMessage NOTIFY statusMessageChanged)
    // null while absent
    Q_PROPERTY(QVariant errorMessage READ errorMessageValue NOTIFY errorMessageChanged)
    Q_PROPERTY(int streamWidth READ streamWidth WRITE setStreamWidth NOTIFY streamWidthChanged)
    Q_PROPERTY(int streamHeight READ streamHeight WRITE setStreamHeight NOTIFY streamHeightChanged)
    Q_PROPERTY(int liveFps READ liveFps WRITE setLiveFps NOTIFY liveFpsChanged)
    Q_PROPERTY(int rttMs READ rttMs WRITE setRttMs NOTIFY rttMsChanged)
    Q_PROPERTY(QString activeCodec READ activeCodec WRITE setActiveCodec NOTIFY activeCodecChanged)
    Q_PROPERTY(int activeMonitorIndex READ activeMonitorIndex WRITE setActiveMonitorIndex NOTIFY
                   activeMonitorIndexChanged)
    Q_PROPERTY(QList<OrloRemoteMonitorInfo> monitors READ monitors WRITE setMonitors NOTIFY monitorsChanged)
    // The displays as plain maps (index, name, width, height, hz) for the views.
    Q_PROPERTY(QVariantList monitorList READ monitorList NOTIFY monitorsChanged)
    Q_PROPERTY(bool privacyEnabled READ privacyEnabled WRITE setPrivacyEnabled NOTIFY privacyEnabledChanged)
    Q_PROPERTY(OrloRemoteResPreset resPreset READ resPreset WRITE setResPreset NOTIFY resPresetChanged)
    Q_PROPERTY(QString resPresetRaw READ resPresetRaw NOTIFY resPresetChanged)
    Q_PROPERTY(int targetFps READ targetFps WRITE setTargetFps NOTIFY targetFpsChanged)
    Q_PROPERTY(int targetBitrate READ targetBitrate WRITE setTargetBitrate NOTIFY targetBitrateChanged)
    Q_PROPERTY(QString targetCodec READ targetCodec WRITE setTargetCodec NOTIFY targetCodecChanged)
    Q_PROPERTY(bool audioEnabled READ audioEnabled WRITE setAudioEnabled NOTIFY audioEnabledChanged)
    Q_PROPERTY(int targetAudioSr READ targetAudioSr WRITE setTargetAudioSr NOTIFY targetAudioSrChanged)
    Q_PROPERTY(bool trackpadMode READ trackpadMode WRITE setTrackpadMode NOTIFY trackpadModeChanged)
    Q_PROPERTY(double cursorNx READ cursorNx WRITE setCursorNx NOTIFY cursorNxChanged)
    Q_PROPERTY(double cursorNy READ cursorNy WRITE setCursorNy NOTIFY cursorNyChanged)
    Q_PROPERTY(double zoomScale READ zoomScale WRITE setZoomScale NOTIFY zoomScaleChanged)
    Q_PROPERTY(QSizeF panOffset READ panOffset WRITE setPanOffset NOTIFY panOffsetChanged)
    Q_PROPERTY(OrloRemoteVideoRenderer *videoRenderer READ videoRenderer CONSTANT)

public:
    static constexpr int kAddonPort = 18770;
    static constexpr int kMaxMonitors = 64;
    static constexpr int kCloseNormal = 1000;

    // The settings a new stream socket asks for in its URL.
    struct StreamQuery {
        int fps = 60;
        int bitrate = 12;
        QString codec = QStringLiteral("hevc");
        int monitor = 0;
        bool audio = true;
        int audioSr = 24000;
        int maxW = 1920;
        int maxH = 1080;
    };

    explicit OrloRemoteSessionController(QObject *parent = nullptr);
    explicit OrloRemoteSessionController(OrloRemoteSessionDeps deps, QObject *parent = nullptr);
    ~OrloRemoteSessionController() override;

    // ---- published state ----
    bool isConnected() const { return m_isConnected; }
    bool isConnecting() const { return m_isConnecting; }
    QString statusMessage() const { return m_statusMessage; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    QVariant errorMessageValue() const;
    int streamWidth() const { return m_streamWidth; }
    int streamHeight() const { return m_streamHeight; }
    int liveFps() const { return m_liveFps; }
    int rttMs() const { return m_rttMs; }
    QString activeCodec() const { return m_activeCodec; }
    int activeMonitorIndex() const { return m_activeMonitorIndex; }
    const QList<OrloRemoteMonitorInfo> &monitors() const { return m_monitors; }
    QVariantList monitorList() const;
    bool privacyEnabled() const { return m_privacyEnabled; }
    OrloRemoteResPreset resPreset() const { return m_resPreset; }
    QString resPresetRaw() const { return m_resPreset.rawValue(); }
    int targetFps() const { return m_targetFps; }
    int targetBitrate() const { return m_targetBitrate; }
    QString targetCodec() const { return m_targetCodec; }
    bool audioEnabled() const { return m_audioEnabled; }
    int targetAudioSr() const { return m_targetAudioSr; }
    bool trackpadMode() const { return m_trackpadMode; }
    double cursorNx() const { return m_cursorNx; }
    double cursorNy() const { return m_cursorNy; }
    double zoomScale() const { return m_zoomScale; }
    QSizeF panOffset() const { return m_panOffset; }

    void setIsConnected(bool v);
    void setIsConnecting(bool v);
    void setStatusMessage(const QString &v);
    void setErrorMessage(const std::optional<QString> &v);
    void setStreamWidth(int v);
    void setStreamHeight(int v);
    void setLiveFps(int v);
    void setRttMs(int v);
    void setActiveCodec(const QString &v);
    void setActiveMonitorIndex(int v);
    void setMonitors(const QList<OrloRemoteMonitorInfo> &v);
    void setPrivacyEnabled(bool v);
    void setResPreset(OrloRemoteResPreset v);
    void setTargetFps(int v);
    void setTargetBitrate(int v);
    void setTargetCodec(const QString &v);
    void setAudioEnabled(bool v);
    void setTargetAudioSr(int v);
    void setTrackpadMode(bool v);
    void setCursorNx(double v);
    void setCursorNy(double v);
    void setZoomScale(double v);
    void setPanOffset(const QSizeF &v);

    OrloRemoteVideoRenderer *videoRenderer() const { return m_videoRenderer; }
    OrloRemoteAudioPlayer *audioPlayer() const { return m_audioPlayer; }

    // ---- life cycle ----
    // The screen was shown: takes the store's settings and connects.
    Q_INVOKABLE void start(OrloAppStore *store, const QString &lang);
    // The same with the settings object itself.
    void startWithPrefs(OrloPrefs *prefs, const QString &lang);
    Q_INVOKABLE void disconnect(bool sendBye);
    Q_INVOKABLE void reconnect(const QString &lang);
    // Sends one control message while a socket is open and the session is not closed.
    void sendJson(const QJsonObject &message);
    bool isClosed() const { return m_closed; }
    bool hasSocket() const { return static_cast<bool>(m_link); }

    // ---- what the views call ----
    Q_INVOKABLE void sendKeyText(const QString &text);
    Q_INVOKABLE void sendKeyCombo(const QString &combo);
    Q_INVOKABLE void sendMouse(const QString &type, double x, double y, const QString &button, int dy = 0);
    Q_INVOKABLE void toggleAudio();
    Q_INVOKABLE void togglePrivacy();
    Q_INVOKABLE void switchMonitor(int index);
    // Stream settings: write the value, then tell the PC.
    void chooseResPreset(OrloRemoteResPreset preset);
    Q_INVOKABLE bool chooseResPresetRaw(const QString &raw); // false for an unknown raw value
    Q_INVOKABLE void chooseFps(int fps);
    Q_INVOKABLE void chooseBitrate(int mbps);
    Q_INVOKABLE void chooseCodec(const QString &codec);
    Q_INVOKABLE void requestKeyframe();
    // The "1×" button: zoom back to 1, then no pan.
    Q_INVOKABLE void resetZoom();

    // ---- connection rules (pure) ----
    // lanUrl, lastWorkingUrl, tsUrl, extUrl: trimmed, empty ones and repeats skipped.
    static QStringList candidateDesktopBases(const OrloPrefs &prefs);
    static QStringList candidateDesktopBases(const QString &lanUrl, const QString &lastWorkingUrl,
                                             const QString &tsUrl, const QString &extUrl);
    // The base's host (as a URL) begins with "192.168.", "10.", "172." or "100.".
    static bool isPrivateHost(const QString &baseUrl);
    static QString hostOf(const QString &baseUrl);
    // "http://<host>:18770" for every private base, repeats skipped.
    static QStringList directCandidates(const QStringList &bases);
    // The add-on's own addresses: its LAN address, then the probed base's host when private.
    static QStringList addonCandidates(const QString &lanIp, int port, const QString &probedBase);
    static std::optional<QUrl> buildWebSocketURL(const QString &baseUrl, const QString &token,
                                                 const StreamQuery &query);
    // With this session's current settings.
    std::optional<QUrl> buildWebSocketURL(const QString &baseUrl, const QString &token) const;
    StreamQuery currentQuery() const;

    // ---- protocol (pure on the session's state) ----
    void handleControlJson(const QJsonObject &message);
    void parseMonitors(const QJsonArray &entries);
    static QList<OrloRemoteMonitorInfo> monitorsFromJson(const QJsonArray &entries);
    // One received message; binary ones carry media frames, text ones control messages.
    void handleIncoming(const OrloRemoteStreamLink::Message &message);

    const OrloRemoteTimings &timings() const { return m_timings; }
    qint64 lastPingSentMs() const { return m_lastPingSentMs; }
    int frameCounter() const { return m_frameCounter; }

signals:
    void isConnectedChanged();
    void isConnectingChanged();
    void statusMessageChanged();
    void errorMessageChanged();
    void streamWidthChanged();
    void streamHeightChanged();
    void liveFpsChanged();
    void rttMsChanged();
    void activeCodecChanged();
    void activeMonitorIndexChanged();
    void monitorsChanged();
    void privacyEnabledChanged();
    void resPresetChanged();
    void targetFpsChanged();
    void targetBitrateChanged();
    void targetCodecChanged();
    void audioEnabledChanged();
    void targetAudioSrChanged();
    void trackpadModeChanged();
    void cursorNxChanged();
    void cursorNyChanged();
    void zoomScaleChanged();
    void panOffsetChanged();
    // Every control message sent, as sent (tests and diagnostics; never logged).
    void controlMessageSent(const QJsonObject &message);

private:
    void connectSession(const QString &lang);
    QCoro::Task<> runConnectSequence(QStringList bases, QString lang, QString token,
                                     std::shared_ptr<OrloRemoteCancel> cancel);
    QCoro::Task<bool> tryOpenWebSocket(QString baseUrl, QString token,
                                       std::shared_ptr<OrloRemoteCancel> cancel);
    void adoptSocket(OrloRemoteLinkPtr link);
    void startLoops(quint64 socketSerial);
    bool loopGuard(quint64 socketSerial) const;
    void armPing(quint64 socketSerial);
    void armFpsTick(quint64 socketSerial);
    void onReceiveError(quint64 socketSerial);
    void cancelConnectTask();
    qint64 nowMs() const;

    // published
    bool m_isConnected = false;
    bool m_isConnecting = false;
    QString m_statusMessage;
    std::optional<QString> m_errorMessage;
    int m_streamWidth = 1920;
    int m_streamHeight = 1080;
    int m_liveFps = 0;
    int m_rttMs = 0;
    QString m_activeCodec = QStringLiteral("hevc");
    int m_activeMonitorIndex = 0;
    QList<OrloRemoteMonitorInfo> m_monitors;
    bool m_privacyEnabled = false;
    OrloRemoteResPreset m_resPreset = OrloRemoteResPreset::p1080;
    int m_targetFps = 60;
    int m_targetBitrate = 12;
    QString m_targetCodec = QStringLiteral("hevc");
    bool m_audioEnabled = true;
    int m_targetAudioSr = 24000;
    bool m_trackpadMode = false;
    double m_cursorNx = 0.5;
    double m_cursorNy = 0.5;
    double m_zoomScale = 1.0;
    QSizeF m_panOffset{0, 0};

    // private
    std::shared_ptr<OrloTimerSource> m_timers;
    OrloRemoteTimings m_timings;
    std::shared_ptr<OrloRemoteConnectSteps> m_steps;
    OrloRemoteVideoRenderer *m_videoRenderer = nullptr;
    OrloRemoteAudioPlayer *m_audioPlayer = nullptr;
    OrloRemoteLinkPtr m_link;   // the open stream socket ("wsTask"); the session owns it
    quint64 m_socketSerial = 0; // identity of m_link for the loops
    std::shared_ptr<OrloRemoteCancel> m_connectCancel; // the running connection attempt
    std::unique_ptr<OrloTimerHandle> m_pingTimer;
    std::unique_ptr<OrloTimerHandle> m_fpsTimer;
    int m_frameCounter = 0;
    qint64 m_lastPingSentMs = 0;
    bool m_closed = false;
    QPointer<OrloPrefs> m_activePrefs;
};
