#pragma once

// A stream socket without a network, for session tests: what the session sends is recorded, and the
// test plays the PC's side by pushing messages or breaking the link.

#include "remote/OrloRemoteStreamLink.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

class FakeRemoteStreamLink final : public OrloRemoteStreamLink {
    Q_OBJECT
public:
    using OrloRemoteStreamLink::OrloRemoteStreamLink;

    void sendText(const QString &text) override { sent.append(text); }
    void close(int closeCode) override {
        if (closedWith < 0) {
            closedWith = closeCode;
        }
        markClosed();
    }

    void pushText(const QString &text) { deliver(Message{false, text.toUtf8()}); }
    void pushJson(const QJsonObject &o) {
        pushText(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    }
    void pushBinary(const QByteArray &bytes) { deliver(Message{true, bytes}); }
    void breakLink() { reportFailure(); }

    QJsonObject sentJson(int i) const { return QJsonDocument::fromJson(sent.at(i).toUtf8()).object(); }
    QList<QJsonObject> sentObjects() const {
        QList<QJsonObject> out;
        for (const QString &s : sent) {
            out.append(QJsonDocument::fromJson(s.toUtf8()).object());
        }
        return out;
    }
    QStringList sentTypes() const {
        QStringList out;
        for (const QJsonObject &o : sentObjects()) {
            out.append(o.value(QLatin1String("type")).toString());
        }
        return out;
    }

    QStringList sent;
    int closedWith = -1;
};
