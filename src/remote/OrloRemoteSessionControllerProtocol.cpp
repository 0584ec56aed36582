// The stream socket's messages and the loops that run while it is open.

#include "platform/OrloTimerSource.h"
#include "remote/OrloRemoteAudioPlayer.h"
#include "remote/OrloRemoteControlMessage.h"
#include "remote/OrloRemoteMediaFrame.h"
#include "remote/OrloRemoteSessionController.h"
#include "remote/OrloRemoteTexts.h"
#include "remote/OrloRemoteVideoRenderer.h"

#include <algorithm>

// Binary messages carry media and text messages carry control JSON. One that cannot be parsed is
// dropped and the session goes on.
void OrloRemoteSessionController::handleIncoming(const OrloRemoteStreamLink::Message &message) {
    if (message.binary) {
        const std::optional<OrloRemoteMediaFrame> frame = OrloRemoteMediaFrame::parse(message.data);
        if (!frame) {
            return;
        }
        // Only the header is read here; the payload goes on inside the received message.
        if (frame->kind == OrloRemoteMediaFrame::Kind::Audio) {
            // The rate is unsigned 32-bit while the player takes an int, so it is capped at
            // INT_MAX rather than turning negative.
            m_audioPlayer->playPCM16(frame->message, frame->channels,
                                     int(std::min<quint32>(frame->sampleRate, quint32(INT_MAX))),
                                     OrloRemoteMediaFrame::kHeaderSize);
        } else {
            // Counted before decoding, so the live rate shows frames received, even those the
            // renderer cannot decode.
            m_frameCounter += 1;
            m_videoRenderer->decodeAccessUnit(frame->message, frame->isKeyframe, frame->isHevc,
                                              OrloRemoteMediaFrame::kHeaderSize);
        }
        return;
    }
    const std::optional<OrloRemoteControlMessage> control = OrloRemoteControlMessage::parse(message.data);
    if (control) {
        handleControlJson(control->body);
    }
}

// The type is matched without regard to case, and an unknown one has no effect. Each member is
// checked on its own: one that is missing or of the wrong kind leaves the present value as it is.
void OrloRemoteSessionController::handleControlJson(const QJsonObject &o) {
    const QJsonValue typeValue = o.value(QLatin1String("type"));
    if (!typeValue.isString()) {
        return;
    }
    const QString type = typeValue.toString().toLower();
    auto intOf = [&o](const char *key) {
        return OrloRemoteControlMessage::intMember(o, QLatin1String(key));
    };

    if (type == QLatin1String("pong")) {
        // A pong before the first ping has no start time to measure from and gives no reading.
        if (m_lastPingSentMs >= 1) {
            // A ping sent at 1000 and answered at 1042 gives 42. An answer within the same
            // millisecond, or a clock set back meanwhile, gives 1.
            const qint64 rtt = std::max<qint64>(1, nowMs() - m_lastPingSentMs);
            setRttMs(int(std::min<qint64>(rtt, INT_MAX)));
        }
    } else if (type == QLatin1String("hello") || type == QLatin1String("stream_info")) {
        if (const auto w = intOf("width"); w && *w > 0) {
            setStreamWidth(*w);
        }
        if (const auto h = intOf("height"); h && *h > 0) {
            setStreamHeight(*h);
        }
        const QJsonValue codec = o.value(QLatin1String("codec"));
        if (codec.isString() && !codec.toString().isEmpty()) {
            setActiveCodec(codec.toString());
        }
        if (const auto m = intOf("active_monitor")) {
            setActiveMonitorIndex(*m);
        }
        // Read after "active_monitor", so this one wins when a message has both.
        if (const auto m = intOf("monitor")) {
            setActiveMonitorIndex(*m);
        }
        const QJsonValue privacy = o.value(QLatin1String("privacy"));
        if (privacy.isBool()) {
            setPrivacyEnabled(privacy.toBool());
        }
        const QJsonValue monitors = o.value(QLatin1String("monitors"));
        if (monitors.isArray()) {
            parseMonitors(monitors.toArray());
        }
    } else if (type == QLatin1String("monitors")) {
        const QJsonValue monitors = o.value(QLatin1String("monitors"));
        if (monitors.isArray()) {
            parseMonitors(monitors.toArray());
        }
        if (const auto m = intOf("active_monitor")) {
            setActiveMonitorIndex(*m);
        }
    } else if (type == QLatin1String("privacy_state")) {
        const QJsonValue enabled = o.value(QLatin1String("enabled"));
        if (enabled.isBool()) {
            setPrivacyEnabled(enabled.toBool());
        }
    } else if (type == QLatin1String("error")) {
        const QJsonValue text = o.value(QLatin1String("message"));
        // Only the status text changes; the socket stays open and the session stays connected.
        if (text.isString() && !text.toString().isEmpty()) {
            setStatusMessage(text.toString());
        }
    }
}

// At most kMaxMonitors entries are read, whatever the PC sends. An entry that is not an object
// counts as an empty one and gets the defaults: at position 1 it becomes index 1, "Display 2",
// 1920 by 1080 at 60 Hz.
QList<OrloRemoteMonitorInfo> OrloRemoteSessionController::monitorsFromJson(const QJsonArray &entries) {
    QList<OrloRemoteMonitorInfo> out;
    const qsizetype count = std::min<qsizetype>(entries.size(), kMaxMonitors);
    out.reserve(count);
    for (qsizetype p = 0; p < count; ++p) {
        const QJsonObject e = entries.at(p).toObject();
        auto intOf = [&e](const char *key) {
            return OrloRemoteControlMessage::intMember(e, QLatin1String(key));
        };
        OrloRemoteMonitorInfo m;
        m.index = intOf("index").value_or(int(p));
        const QJsonValue name = e.value(QLatin1String("name"));
        m.name = name.isString() ? name.toString().trimmed() : QString();
        if (m.name.isEmpty()) {
            // Widened before adding 1, because an index of INT_MAX would overflow an int.
            m.name = QStringLiteral("Display %1").arg(qint64(m.index) + 1);
        }
        m.width = intOf("width").value_or(1920);
        m.height = intOf("height").value_or(1080);
        m.hz = intOf("hz").value_or(60);
        out.append(m);
    }
    return out;
}

// An empty list keeps the monitors already known.
void OrloRemoteSessionController::parseMonitors(const QJsonArray &entries) {
    if (entries.isEmpty()) {
        return;
    }
    setMonitors(monitorsFromJson(entries));
}

// ---------------------------------------------------------------------------------------------
// Loops

bool OrloRemoteSessionController::loopGuard(quint64 socketSerial) const {
    // Every adopted socket has its own serial, so a callback made for socket 3 does nothing once
    // socket 4 is in place, although m_link is set again.
    return !m_closed && m_link && m_socketSerial == socketSerial;
}

void OrloRemoteSessionController::startLoops(quint64 socketSerial) {
    // Receive: every message in arrival order while this socket is the session's.
    QPointer<OrloRemoteSessionController> self(this);
    // Messages kept so far are handled inside this call, before the lines below run. The link is
    // deleted later than it is released, so the callback holds the controller weakly.
    m_link->setReceiver([self, socketSerial](const OrloRemoteStreamLink::Message &message) {
        if (self && self->loopGuard(socketSerial)) {
            self->handleIncoming(message);
        }
    });
    OrloRemoteStreamLink *link = m_link.get();
    connect(link, &OrloRemoteStreamLink::failed, this,
            [this, socketSerial] { onReceiveError(socketSerial); });
    // The socket may have failed before the signal was connected. It is emitted only once, so the
    // flag has to be asked as well.
    if (m_link && m_socketSerial == socketSerial && link->hasFailed()) {
        onReceiveError(socketSerial);
    }
    m_pingTimer.reset();
    armPing(socketSerial);
    m_fpsTimer.reset();
    armFpsTick(socketSerial);
}

// A single shot that its own callback arms again, so the first ping goes out one full interval
// after the socket is adopted, and the chain ends as soon as loopGuard fails.
void OrloRemoteSessionController::armPing(quint64 socketSerial) {
    QPointer<OrloRemoteSessionController> self(this);
    m_pingTimer = m_timers->singleShot(m_timings.pingIntervalSec, [self, socketSerial] {
        if (!self || !self->loopGuard(socketSerial)) {
            return;
        }
        const qint64 now = self->nowMs();
        // Stored before sending, so that even an immediate pong finds the right start time.
        self->m_lastPingSentMs = now;
        self->sendJson(OrloRemoteControlMessage::ping(now));
        // Checked again because a session that ended during the send must not arm another ping.
        if (self && self->loopGuard(socketSerial)) {
            self->armPing(socketSerial);
        }
    });
}

void OrloRemoteSessionController::armFpsTick(quint64 socketSerial) {
    QPointer<OrloRemoteSessionController> self(this);
    m_fpsTimer = m_timers->singleShot(m_timings.fpsIntervalSec, [self, socketSerial] {
        if (!self || !self->loopGuard(socketSerial)) {
            return;
        }
        // The count is not divided by the interval, so it equals frames per second only while
        // fpsIntervalSec is 1: 30 frames in that second show as 30.
        self->setLiveFps(self->m_frameCounter);
        self->m_frameCounter = 0;
        self->armFpsTick(socketSerial);
    });
}

// A failure of an earlier socket is ignored, so it cannot mark the current one as lost. The link
// itself is not released here.
void OrloRemoteSessionController::onReceiveError(quint64 socketSerial) {
    if (m_closed || !m_link || m_socketSerial != socketSerial) {
        return;
    }
    setIsConnected(false);
    setIsConnecting(false);
    setErrorMessage(OrloRemoteTexts::lostText());
    m_audioPlayer->stop();
}
