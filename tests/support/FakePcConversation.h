#pragma once

// A small scripted assistant on top of FakePc, so that the client can be tried (by a person through
// ovalin-fake-pc, or by a test) without a real PC: a few conversations with messages, the state
// dictionary, the conversation list and its operations, settings, ping, cancel and wake, and typed
// messages answered with a canned reply that is pushed over the WebSocket.

#include "FakePc.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

class QTimer;

class FakePcConversation : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString token; // required in "X-Orlo-Token"/"X-Pelto-Token" and the socket query; "" = any
        QString pcName = QStringLiteral("Fake PC");
        QString pcId = QStringLiteral("fake-pc-1");
        int replyDelayMs = 1200; // time the canned assistant takes to "think"
    };

    // Installs its answers on pc (which keeps running its own listener and key).
    FakePcConversation(FakePc *pc, const Options &options, QObject *parent = nullptr);

    // "ovalin://pair?..." for a PC reachable at base (e.g. "127.0.0.1:18788"), with the token and key.
    QString pairingLink(const QString &base) const;

    // One conversation as the list shows it. putConversation() adds it (newest first) or, when the cid
    // exists, replaces its title and flags and keeps its messages.
    struct ConversationSeed {
        QString cid;
        QString title;
        QString workspace; // project name; "" for none
        QString projectId;
        bool pinned = false;
        bool starred = false;
        bool running = false; // the PC reports it as running a task
        qint64 unread = 0;
        double ageSec = 0;    // updated this long ago
        QStringList exchange; // user and assistant texts, alternating, starting with the user's
    };
    void putConversation(const ConversationSeed &seed);
    // A fuller list for views: conversations in two projects and outside any, pinned, starred, unread
    // and running ones, beside the two of the plain seed.
    void seedProjects();

    QJsonObject stateFor(const QString &cid) const; // the state dictionary of one conversation
    QJsonObject settings() const;
    QJsonArray conversationList() const;
    QString activeCid() const { return m_activeCid; }
    int pendingReplies() const;

signals:
    void served(const QByteArray &method, const QString &path, int status); // one line per answered request

private:
    struct Message {
        qint64 id = 0;
        double ts = 0;
        QString role;
        QString text;
    };
    struct Conversation {
        QString cid;
        QString title;
        bool starred = false;
        bool archived = false;
        bool running = false;
        qint64 unread = 0;
        QString workspace;
        QString projectId;
        double updatedAt = 0;
        QList<Message> messages;
    };

    void seed();
    FakePc::Reply route(const FakePc::Request &r);
    bool authorized(const FakePc::Request &r) const;
    Conversation *find(const QString &cid);
    const Conversation *find(const QString &cid) const;
    Conversation &ensure(const QString &cid, const QString &firstText);
    void addMessage(Conversation &c, const QString &role, const QString &text);
    void pushState(const QString &cid);
    QString cannedReply(const QString &text) const;

    FakePc::Reply ping() const;
    FakePc::Reply state(const FakePc::Request &r) const;
    FakePc::Reply postSettings(const FakePc::Request &r);
    FakePc::Reply postText(const FakePc::Request &r);
    FakePc::Reply cancel(const FakePc::Request &r);
    FakePc::Reply conversationOp(const QString &op, const FakePc::Request &r);

    FakePc *m_pc;
    Options m_options;
    QList<Conversation> m_conversations;
    QStringList m_pinned;
    QString m_activeCid;
    QJsonObject m_settings;
    QStringList m_busyCids;
    QList<QTimer *> m_replyTimers;
    qint64 m_nextMessageId = 1;
    int m_nextCid = 1;
    qint64 m_seq = 0;
};
