#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// What the PC says about its remote-screen add-on, from the status and start requests.
struct OrloRemoteAddonStatus {
    static constexpr int kDefaultPort = 18770;

    bool installed = false;
    bool running = false;
    int port = kDefaultPort; // clamped to 1024...65535
    QString lanIp;           // trimmed; empty when unknown

    // The "addon" member when it is an object, else the object itself. Missing members and members
    // of another type take their defaults.
    static OrloRemoteAddonStatus fromJson(const QJsonObject &answer);
    // An HTTP answer as the request steps see it: the body as a JSON object for a 2xx answer whose
    // body is one, else nothing.
    static std::optional<QJsonObject> answerObject(bool isHttp, int status, const QByteArray &body);

    bool operator==(const OrloRemoteAddonStatus &) const = default;
};
