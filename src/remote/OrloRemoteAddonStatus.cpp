/*
 * Reads the add-on's state from a PC's answer in two steps: answerObject() narrows the HTTP reply
 * down to a JSON object, and fromJson() picks the known members out of such an object.
 */
#include "remote/OrloRemoteAddonStatus.h"

#include "remote/OrloRemoteControlMessage.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>

OrloRemoteAddonStatus OrloRemoteAddonStatus::fromJson(const QJsonObject &answer) {
    const QJsonValue nested = answer.value(QLatin1String("addon"));
    const QJsonObject o = nested.isObject() ? nested.toObject() : answer;

    OrloRemoteAddonStatus s;
    const QJsonValue installed = o.value(QLatin1String("installed"));
    if (installed.isBool()) {
        s.installed = installed.toBool();
    }
    const QJsonValue running = o.value(QLatin1String("running"));
    if (running.isBool()) {
        s.running = running.toBool();
    }
    const QJsonValue port = o.value(QLatin1String("port"));
    if (OrloRemoteControlMessage::isInteger(port)) {
        // The clamp works on the double, before the cast, so a huge number cannot overflow the
        // int; 80 becomes 1024 and 70000 becomes 65535.
        s.port = static_cast<int>(std::clamp(port.toDouble(), 1024.0, 65535.0));
    }
    const QJsonValue lanIp = o.value(QLatin1String("lan_ip"));
    if (lanIp.isString()) {
        s.lanIp = lanIp.toString().trimmed();
    }
    return s;
}

std::optional<QJsonObject> OrloRemoteAddonStatus::answerObject(bool isHttp, int status,
                                                               const QByteArray &body) {
    if (!isHttp || status < 200 || status > 299) {
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // An empty body or a top-level array ends here too, as neither gives an object.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    return doc.object();
}
