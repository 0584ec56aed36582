#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// A text message of the stream socket: one JSON object keyed by "type". Incoming messages are read
// here; every outgoing one is built here, so the wire forms live in one place.
struct OrloRemoteControlMessage {
    QString type; // lower-cased
    QJsonObject body;

    // A JSON object with a string "type"; nothing for any other text.
    static std::optional<OrloRemoteControlMessage> parse(const QByteArray &utf8);

    // A JSON number that is a whole number.
    static bool isInteger(const QJsonValue &v);
    // The member as an int when it is a whole number that fits one.
    static std::optional<int> intMember(const QJsonObject &o, QLatin1String key);

    // ---- outgoing ----
    static QJsonObject ping(qint64 nowMs);
    static QJsonObject bye();
    static QJsonObject idr();
    static QJsonObject configAudio(bool enabled);
    static QJsonObject configMonitor(int index);
    static QJsonObject configSize(int maxW, int maxH);
    static QJsonObject configFps(int fps);
    static QJsonObject configBitrate(int mbps);
    static QJsonObject configCodec(const QString &codec);
    static QJsonObject privacy(bool enabled);
    static QJsonObject keyText(const QString &text);
    static QJsonObject keyCombo(const QString &keys);
    // x and y clamped into 0...1 (a value that is not a number counts as the middle); "dy" only for
    // "mouse_wheel".
    static QJsonObject mouse(const QString &type, double x, double y, const QString &button, int dy);
    static double clampUnit(double v);
};
