/*
 * Converts between the stream socket's JSON text and typed values. Received bytes go through
 * parse(), and numeric members of the resulting body can then be read with isInteger() and
 * intMember(), which reject a bad value instead of rounding it. The builders all return a plain
 * QJsonObject and send nothing. Most of them start from the file-local typed(), and the config
 * family goes through config(). The functions share no state, so they may be called in any order.
 */
#include "remote/OrloRemoteControlMessage.h"

#include <QJsonDocument>

#include <cmath>
#include <limits>

std::optional<OrloRemoteControlMessage> OrloRemoteControlMessage::parse(const QByteArray &utf8) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    // An array is valid JSON and raises no parse error, hence the separate object check. Empty
    // input does raise one.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    const QJsonValue type = o.value(QLatin1String("type"));
    if (!type.isString()) {
        return std::nullopt;
    }
    // Only the copy in type is lower-cased; the body keeps the sender's spelling. "PING" gives
    // type "ping" while body still holds "PING".
    return OrloRemoteControlMessage{type.toString().toLower(), o};
}

bool OrloRemoteControlMessage::isInteger(const QJsonValue &v) {
    if (!v.isDouble()) {
        return false;
    }
    const double d = v.toDouble();
    // Infinity equals its own floor, so without the finite check it would pass as whole. 3.0
    // passes, 3.5 does not.
    return std::isfinite(d) && std::floor(d) == d;
}

// A missing key reads as an undefined value, which isInteger() refuses, so absent, fractional and
// text members all give nothing.
std::optional<int> OrloRemoteControlMessage::intMember(const QJsonObject &o, QLatin1String key) {
    const QJsonValue v = o.value(key);
    if (!isInteger(v)) {
        return std::nullopt;
    }
    const double d = v.toDouble();
    // The range is checked before the cast because converting a double that does not fit an int is
    // undefined behaviour. 2147483647 passes, 2147483648 gives nothing.
    if (d < double(std::numeric_limits<int>::min()) || d > double(std::numeric_limits<int>::max())) {
        return std::nullopt;
    }
    return static_cast<int>(d);
}

namespace {

QJsonObject typed(const char *type) {
    return QJsonObject{{QStringLiteral("type"), QString::fromLatin1(type)}};
}

// A "config" message with a single setting; a caller that needs a second one inserts it into the
// returned object.
QJsonObject config(const char *key, const QJsonValue &value) {
    QJsonObject o = typed("config");
    o.insert(QString::fromLatin1(key), value);
    return o;
}

} // namespace

QJsonObject OrloRemoteControlMessage::ping(qint64 nowMs) {
    QJsonObject o = typed("ping");
    o.insert(QStringLiteral("t"), nowMs);
    return o;
}

QJsonObject OrloRemoteControlMessage::bye() {
    return typed("bye");
}

QJsonObject OrloRemoteControlMessage::idr() {
    return typed("idr");
}

QJsonObject OrloRemoteControlMessage::configAudio(bool enabled) {
    return config("audio", enabled);
}

QJsonObject OrloRemoteControlMessage::configMonitor(int index) {
    return config("monitor", index);
}

QJsonObject OrloRemoteControlMessage::configSize(int maxW, int maxH) {
    // Both limits travel in one message: 1280 and 720 give "type": "config", "max_w": 1280,
    // "max_h": 720.
    QJsonObject o = config("max_w", maxW);
    o.insert(QStringLiteral("max_h"), maxH);
    return o;
}

QJsonObject OrloRemoteControlMessage::configFps(int fps) {
    return config("fps", fps);
}

QJsonObject OrloRemoteControlMessage::configBitrate(int mbps) {
    return config("bitrate", mbps);
}

QJsonObject OrloRemoteControlMessage::configCodec(const QString &codec) {
    return config("codec", codec);
}

QJsonObject OrloRemoteControlMessage::privacy(bool enabled) {
    QJsonObject o = typed("privacy");
    o.insert(QStringLiteral("enabled"), enabled);
    return o;
}

QJsonObject OrloRemoteControlMessage::keyText(const QString &text) {
    QJsonObject o = typed("key_text");
    o.insert(QStringLiteral("text"), text);
    return o;
}

QJsonObject OrloRemoteControlMessage::keyCombo(const QString &keys) {
    QJsonObject o = typed("key_combo");
    o.insert(QStringLiteral("keys"), keys);
    return o;
}

double OrloRemoteControlMessage::clampUnit(double v) {
    if (std::isnan(v)) {
        return 0.5;
    }
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// The type is written as the caller spelled it, and "button" is present for every type, even when
// it is empty.
QJsonObject OrloRemoteControlMessage::mouse(const QString &type, double x, double y, const QString &button,
                                            int dy) {
    QJsonObject o{{QStringLiteral("type"), type},
                  {QStringLiteral("x"), clampUnit(x)},
                  {QStringLiteral("y"), clampUnit(y)},
                  {QStringLiteral("button"), button}};
    if (type == QLatin1String("mouse_wheel")) {
        o.insert(QStringLiteral("dy"), dy);
    }
    return o;
}
