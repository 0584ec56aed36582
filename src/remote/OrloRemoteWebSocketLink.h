#pragma once

#include "remote/OrloRemoteStreamLink.h"

#include <QNetworkRequest>
#include <QPointer>

class QWebSocket;

// The stream socket over QWebSocket. Incoming messages may be up to kMaxMessageBytes long.
class OrloRemoteWebSocketLink final : public OrloRemoteStreamLink {
    Q_OBJECT
public:
    static constexpr qint64 kMaxMessageBytes = 16 * 1024 * 1024;

    explicit OrloRemoteWebSocketLink(QObject *parent = nullptr);
    ~OrloRemoteWebSocketLink() override;

    void open(const QNetworkRequest &request);
    void sendText(const QString &text) override;
    void close(int closeCode) override;

private:
    QPointer<QWebSocket> m_socket;
};
