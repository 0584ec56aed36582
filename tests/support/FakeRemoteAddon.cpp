/*
 * Plays the PC's side of the remote-screen link for tests. start() prepares the clips and begins
 * listening, onNewConnection() admits or refuses each client, greet() opens the session and starts
 * the timers, and from then on tick() and the audio timer send media to every connected client.
 * Codec, privacy, monitor and clip position are kept once for the whole server, so what one client
 * asks for changes the stream of all. Everything runs on Qt's event loop, so a test has to let
 * events run, for instance through waitForType(), before messages arrive.
 */
#include "FakeRemoteAddon.h"

#include "FakePc.h"
#include "remote/OrloRemoteMediaFrame.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

FakeRemoteAddon::FakeRemoteAddon(const Options &options, QObject *parent)
    : QObject(parent), m_options(options), m_running(options.running) {
    m_server =
        new QWebSocketServer(QStringLiteral("fake-remote-addon"), QWebSocketServer::NonSecureMode, this);
    m_server->setMaxPendingConnections(16);
    connect(m_server, &QWebSocketServer::newConnection, this, &FakeRemoteAddon::onNewConnection);
    m_videoTimer = new QTimer(this);
    // At least 1 fps is assumed, so an fps of 0 does not divide by zero. The division is whole: 30
    // fps gives a tick every 33 ms.
    m_videoTimer->setInterval(1000 / std::max(1, m_options.fps));
    connect(m_videoTimer, &QTimer::timeout, this, &FakeRemoteAddon::tick);
    m_audioTimer = new QTimer(this);
    m_audioTimer->setInterval(20);
    connect(m_audioTimer, &QTimer::timeout, this, [this] {
        // 20 ms is a fiftieth of a second: at 24000 Hz each packet holds 480 frames, which for two
        // channels of 16-bit samples is 1920 bytes.
        const int frames = m_options.audioRate / 50;
        const QByteArray pcm =
            RemoteClip::sinePcm(m_options.audioRate, m_options.audioChannels, frames, m_audioPos);
        // Carrying the position forward lets the next packet continue the sine where this one
        // ended; restarting at 0 could put a jump in the wave at packet borders.
        m_audioPos += frames;
        sendBinary(
            OrloRemoteMediaFrame::makeAudio(m_options.audioChannels, quint32(m_options.audioRate), pcm));
        ++m_audioSent;
    });
}

FakeRemoteAddon::~FakeRemoteAddon() {
    for (const QPointer<QWebSocket> &c : m_clients) {
        if (c) {
            // Disconnecting first keeps the "disconnected" handler from running during abort(),
            // where it would remove entries from m_clients while this loop walks it.
            c->disconnect(this);
            c->abort();
        }
    }
}

bool FakeRemoteAddon::start(quint16 port) {
    if (m_options.streamVideo) {
        // Both codecs are prepared up front because a client can switch between them in
        // mid-stream. Without video neither clip is made, so ffmpeg is not needed, and clip() then
        // returns null.
        m_h264 = RemoteClip::make(false, m_options.size, m_options.clipFrames, m_options.keyInterval,
                                  &m_clipError);
        m_hevcClip =
            RemoteClip::make(true, m_options.size, m_options.clipFrames, m_options.keyInterval, &m_clipError);
        if (!m_h264 || !m_hevcClip) {
            return false;
        }
    }
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 FakeRemoteAddon::port() const {
    return m_server->serverPort();
}

void FakeRemoteAddon::installOn(FakePc *pc) {
    // Evaluated anew for each request, so the reply carries the current port and running state
    // even if installOn() was called before start(). The handlers keep a pointer to this object,
    // which must outlive their use by the FakePc.
    auto status = [this] {
        return QJsonObject{
            {QStringLiteral("ok"), true},
            {QStringLiteral("addon"), QJsonObject{{QStringLiteral("installed"), m_options.installed},
                                                  {QStringLiteral("running"), m_running},
                                                  {QStringLiteral("port"), int(port())},
                                                  {QStringLiteral("lan_ip"), QStringLiteral("127.0.0.1")}}}};
    };
    pc->setHandler(QStringLiteral("GET"), QStringLiteral("/api/addons/remote"),
                   [this, status](const FakePc::Request &) {
                       ++m_statusRequests;
                       return FakePc::Reply::json(status());
                   });
    pc->setHandler(QStringLiteral("POST"), QStringLiteral("/api/addons/remote/start"),
                   [this, status](const FakePc::Request &) {
                       ++m_startRequests;
                       // A start request only changes the reported state; listening is up to
                       // start(). An add-on that is not installed keeps reporting its old running
                       // state.
                       if (m_options.installed) {
                           m_running = true;
                       }
                       return FakePc::Reply::json(status());
                   });
}

const RemoteClip *FakeRemoteAddon::clip() const {
    const std::optional<RemoteClip> &c = m_hevc ? m_hevcClip : m_h264;
    return c ? &*c : nullptr;
}

int FakeRemoteAddon::clientCount() const {
    int n = 0;
    for (const QPointer<QWebSocket> &c : m_clients) {
        // A socket that is still in the list but already closing is not counted.
        n += (c && c->state() == QAbstractSocket::ConnectedState) ? 1 : 0;
    }
    return n;
}

void FakeRemoteAddon::onNewConnection() {
    while (QWebSocket *client = m_server->nextPendingConnection()) {
        client->setParent(this);
        const QNetworkRequest request = client->request();
        // Recorded before the path and token checks, so a test can also inspect refused attempts.
        // The header is only kept for the test; the check below reads the token from the URL.
        m_connections.append({client->requestUrl(), request.rawHeader("X-Orlo-Token")});
        const QUrlQuery query(client->requestUrl());
        if (client->requestUrl().path() != QLatin1String("/api/orlo/remote/ws")) {
            client->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unknown path"));
            continue;
        }
        if (!m_options.token.isEmpty() &&
            query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded) != m_options.token) {
            client->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("bad token"));
            continue;
        }
        const QString codec = query.queryItemValue(QStringLiteral("codec"));
        // Any value but "h264", including a missing item, selects HEVC. The newest client decides
        // for those already connected too.
        m_hevc = codec != QLatin1String("h264");
        m_clients.append(client);
        connect(client, &QWebSocket::textMessageReceived, this,
                [this, client](const QString &text) { onText(client, text); });
        connect(client, &QWebSocket::disconnected, this, [this, client] {
            // The close code has to be read here, while the socket still exists. deleteLater() is
            // used because the socket is still emitting this signal.
            m_closeCodes.append(int(client->closeCode()));
            m_clients.removeAll(client);
            client->deleteLater();
            if (m_clients.isEmpty()) {
                m_videoTimer->stop();
                m_audioTimer->stop();
            }
        });
        // A silent client stays registered and its messages are recorded; only the greeting and
        // the timer starts in greet() are skipped.
        if (!m_silent) {
            greet(client);
        }
    }
}

void FakeRemoteAddon::greet(QWebSocket *client) {
    auto send = [client](const QJsonObject &o) {
        client->sendTextMessage(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    };
    const QJsonArray monitors{
        QJsonObject{{"index", 0}, {"name", "Main"}, {"width", 1920}, {"height", 1080}, {"hz", 60}},
        QJsonObject{{"index", 1}, {"name", "Side"}, {"width", 1280}, {"height", 1024}, {"hz", 75}},
    };
    send(QJsonObject{{"type", "hello"},
                     {"width", m_options.size.width()},
                     {"height", m_options.size.height()},
                     {"codec", m_hevc ? "hevc" : "h264"},
                     {"active_monitor", m_monitor},
                     {"privacy", m_privacy}});
    send(QJsonObject{{"type", "monitors"}, {"monitors", monitors}, {"active_monitor", m_monitor}});
    send(QJsonObject{{"type", "privacy_state"}, {"enabled", m_privacy}});
    // Rewinds to the clip's first unit, a keyframe, so that the new client can begin decoding.
    // Clients already watching are rewound as well, since the position is shared.
    m_next = 0;
    if (m_options.streamVideo) {
        m_videoTimer->start();
        // Sends the first picture at once instead of one timer interval later.
        tick();
    }
    if (m_options.streamAudio) {
        m_audioTimer->start();
    }
}

void FakeRemoteAddon::tick() {
    const RemoteClip *c = clip();
    if (!c || c->units.isEmpty() || m_clients.isEmpty()) {
        return;
    }
    if (m_forceKey) {
        // Jump to the next keyframe of the clip, as an encoder would make one on request.
        m_forceKey = false;
        for (int i = 0; i < c->units.size(); ++i) {
            // The search starts at the current position and wraps around. With keyframes at 0 and
            // 30 in a clip of 60 units and m_next at 31, it ends at i = 29, which is (31 + 29) %
            // 60 = 0. If m_next is already a keyframe it stays.
            const int at = (m_next + i) % int(c->units.size());
            if (c->keyframes.at(at)) {
                m_next = at;
                break;
            }
        }
    }
    // Loops the clip: after unit 59 of 60, m_next is 60 and becomes 0 here. It also keeps the
    // index in range when a codec switch moves to the other clip.
    m_next %= int(c->units.size());
    sendBinary(OrloRemoteMediaFrame::makeVideo(c->keyframes.at(m_next), m_hevc, c->units.at(m_next)));
    ++m_next;
    ++m_videoSent;
}

void FakeRemoteAddon::sendBinary(const QByteArray &bytes) {
    for (const QPointer<QWebSocket> &c : m_clients) {
        if (c && c->state() == QAbstractSocket::ConnectedState) {
            c->sendBinaryMessage(bytes);
        }
    }
}

void FakeRemoteAddon::sendJson(const QJsonObject &o) {
    const QString text = QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    for (const QPointer<QWebSocket> &c : m_clients) {
        if (c && c->state() == QAbstractSocket::ConnectedState) {
            c->sendTextMessage(text);
        }
    }
}

void FakeRemoteAddon::sendError(const QString &message) {
    sendJson(
        QJsonObject{{QStringLiteral("type"), QStringLiteral("error")}, {QStringLiteral("message"), message}});
}

void FakeRemoteAddon::dropClients() {
    m_videoTimer->stop();
    m_audioTimer->stop();
    // The list is copied and emptied first, so the loop works on its own copy. As the handlers are
    // disconnected before abort(), a dropped client adds no entry to m_closeCodes, and the timers
    // have to be stopped here by hand.
    const QList<QPointer<QWebSocket>> clients = m_clients;
    m_clients.clear();
    for (const QPointer<QWebSocket> &c : clients) {
        if (c) {
            c->disconnect(this);
            c->abort();
            c->deleteLater();
        }
    }
}

void FakeRemoteAddon::onText(QWebSocket *client, const QString &text) {
    // Text that is not a JSON object becomes an empty object. It is still recorded and signalled,
    // but its type is empty and no branch below answers it.
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    m_received.append(o);
    emit messageReceived(o);
    const QString type = o.value(QLatin1String("type")).toString();
    if (type == QLatin1String("ping")) {
        client->sendTextMessage(
            QString::fromUtf8(QJsonDocument(QJsonObject{{"type", "pong"}, {"t", o.value(QLatin1String("t"))}})
                                  .toJson(QJsonDocument::Compact)));
    } else if (type == QLatin1String("idr")) {
        // Takes effect at the next tick(), not at once.
        m_forceKey = true;
    } else if (type == QLatin1String("privacy")) {
        m_privacy = o.value(QLatin1String("enabled")).toBool();
        // The new state goes to every client, while a pong goes only to the one that sent the
        // ping.
        sendJson(QJsonObject{{"type", "privacy_state"}, {"enabled", m_privacy}});
    } else if (type == QLatin1String("config")) {
        // One message may carry several of these settings, and those that are absent stay as they
        // were. A codec or monitor change also forces a keyframe, because a decoder cannot pick up
        // the new stream in the middle of a group.
        if (o.contains(QLatin1String("codec"))) {
            m_hevc = o.value(QLatin1String("codec")).toString() != QLatin1String("h264");
            m_forceKey = true;
            sendJson(QJsonObject{{"type", "stream_info"}, {"codec", m_hevc ? "hevc" : "h264"}});
        }
        if (o.contains(QLatin1String("monitor"))) {
            m_monitor = o.value(QLatin1String("monitor")).toInt();
            m_forceKey = true;
            sendJson(QJsonObject{{"type", "stream_info"}, {"monitor", m_monitor}});
        }
        if (o.contains(QLatin1String("audio"))) {
            // A client can turn sound on only if the options allow it; a value that is not a
            // boolean counts as off.
            if (o.value(QLatin1String("audio")).toBool() && m_options.streamAudio) {
                m_audioTimer->start();
            } else {
                m_audioTimer->stop();
            }
        }
    } else if (type == QLatin1String("bye")) {
        // Stops the media for all clients but leaves the socket open; closing it is left to the
        // client.
        m_videoTimer->stop();
        m_audioTimer->stop();
    }
}

QStringList FakeRemoteAddon::receivedTypes() const {
    QStringList out;
    for (const QJsonObject &o : m_received) {
        out.append(o.value(QLatin1String("type")).toString());
    }
    return out;
}

QList<QJsonObject> FakeRemoteAddon::receivedOfType(const QString &type) const {
    QList<QJsonObject> out;
    for (const QJsonObject &o : m_received) {
        if (o.value(QLatin1String("type")).toString() == type) {
            out.append(o);
        }
    }
    return out;
}

bool FakeRemoteAddon::waitForType(const QString &type, int count, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // Counts all messages since the object was created, not just new ones, so to wait for a second
    // "config" pass 2. The count is checked before the deadline, so a message handled in the last
    // round still succeeds.
    while (receivedOfType(type).size() < count) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
