#pragma once

// A stand-in for the PC's remote-screen add-on: a WebSocket server on 127.0.0.1 at
// "/api/orlo/remote/ws" that greets with "hello", "monitors" and "privacy_state", answers pings,
// streams H.264 or HEVC access units of a clip made by ffmpeg plus a sine tone as PCM, follows the
// phone's settings, records every message, and can stay silent, report an error or drop the link.
// installOn() adds the add-on's status and start requests to a FakePc.

#include "RemoteClip.h"

#include <QJsonObject>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QUrl>

class FakePc;
class QTimer;
class QWebSocket;
class QWebSocketServer;

class FakeRemoteAddon : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString token;        // required in the URL's "token" item ("" accepts any)
        QSize size{640, 360}; // picture size of the clips
        int fps = 30;
        int keyInterval = 30;
        int clipFrames = 60;
        bool streamVideo = true;
        bool streamAudio = true;
        int audioRate = 24000;
        int audioChannels = 2;
        bool installed = true;
        bool running = true; // false: the status says "not running" until a start request
    };
    struct Connection {
        QUrl url;
        QByteArray tokenHeader;
    };

    explicit FakeRemoteAddon(const Options &options, QObject *parent = nullptr);
    ~FakeRemoteAddon() override;

    bool start(quint16 port = 0); // false when the port is taken or no clip can be made
    quint16 port() const;
    QString clipError() const { return m_clipError; }
    // "/api/addons/remote" and "/api/addons/remote/start" on the fake PC, naming this add-on.
    void installOn(FakePc *pc);

    void setSilent(bool silent) { m_silent = silent; } // new clients get no message at all
    void sendJson(const QJsonObject &o);
    void sendError(const QString &message);
    void dropClients(); // the link breaks without a closing handshake

    int clientCount() const;
    QList<Connection> connections() const { return m_connections; }
    QList<int> closeCodes() const { return m_closeCodes; } // as the clients sent them
    QList<QJsonObject> received() const { return m_received; }
    QStringList receivedTypes() const;
    QList<QJsonObject> receivedOfType(const QString &type) const;
    bool waitForType(const QString &type, int count = 1, int timeoutMs = 5000);
    int videoFramesSent() const { return m_videoSent; }
    int audioFramesSent() const { return m_audioSent; }
    bool isHevc() const { return m_hevc; }
    bool privacy() const { return m_privacy; }
    int statusRequests() const { return m_statusRequests; }
    int startRequests() const { return m_startRequests; }

signals:
    void messageReceived(const QJsonObject &o);

private:
    void onNewConnection();
    void onText(QWebSocket *client, const QString &text);
    void greet(QWebSocket *client);
    void tick();
    void sendBinary(const QByteArray &bytes);
    const RemoteClip *clip() const;

    Options m_options;
    QWebSocketServer *m_server = nullptr;
    QList<QPointer<QWebSocket>> m_clients;
    QList<Connection> m_connections;
    QList<int> m_closeCodes;
    QList<QJsonObject> m_received;
    QTimer *m_videoTimer = nullptr;
    QTimer *m_audioTimer = nullptr;
    std::optional<RemoteClip> m_h264;
    std::optional<RemoteClip> m_hevcClip;
    QString m_clipError;
    bool m_hevc = true;
    bool m_silent = false;
    bool m_privacy = false;
    bool m_running = true;
    int m_monitor = 0;
    int m_next = 0;
    bool m_forceKey = false;
    qint64 m_audioPos = 0;
    int m_videoSent = 0;
    int m_audioSent = 0;
    int m_statusRequests = 0;
    int m_startRequests = 0;
};
