#pragma once

// A small scripted assistant on top of FakePc, so that the client can be tried (by a person through
// ovalin-fake-pc, or by a test) without a real PC: a few conversations with messages, the state
// dictionary, the conversation list and its operations, settings, ping, cancel and wake, and typed
// messages answered with a canned reply that is pushed over the WebSocket.

#include "FakePc.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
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

    // One message with everything a bubble can carry. Images, files and clips named here are made up
    // and served by "/api/orlo/image?id=", "/api/orlo/file?id=" and "/api/orlo/tts?id=".
    struct FileSeed {
        QString id;
        QString name;
        qint64 size = 0; // what the message reports (0: not reported); the served file is this long
        QString mime;
    };
    struct SegmentSeed {
        qint64 ttsId = 0;
        qint64 start = 0; // Unicode scalars of the text
        qint64 end = 0;
    };
    struct MessageSeed {
        QString role = QStringLiteral("orlo");
        QString text;
        QString source = QStringLiteral("text");
        QStringList imageIds;
        QList<FileSeed> files;
        QList<qint64> ttsIds;
        QList<SegmentSeed> segments;
        QString replyToText;
    };
    // Puts a conversation with exactly these messages (replacing the messages of an existing one).
    void putMessages(const QString &cid, const QString &title, const QList<MessageSeed> &messages);
    // Adds one message to a conversation and pushes its state over the WebSocket, as a PC does when a
    // reply arrives.
    void appendMessage(const QString &cid, const MessageSeed &message);
    // A conversation "media" with photos, files and spoken replies cut into sentences.
    void seedMedia();
    // A conversation "long" of count messages (plain and formatted replies, alternating with the user's
    // questions), made the PC's current one: for measuring the feed over a long history.
    void seedLongConversation(int count);
    // Spoken-sentence segments of a text, one clip per sentence starting at firstClipId.
    static QList<SegmentSeed> sentenceSegments(const QString &text, qint64 firstClipId);
    // The made-up media (empty when unknown).
    QByteArray imageBytes(const QString &id) const;
    QByteArray fileBytes(const QString &id) const;
    QByteArray clipBytes(qint64 ttsId) const;

    // The PC's registry of phones: "/api/devices/register" adds or updates the asking phone, "/api/devices"
    // lists every phone, "/api/devices/revoke" marks one revoked. putDevice() adds another phone (or
    // replaces one with the same id) so the list shows more than the app's own.
    struct DeviceSeed {
        QString id;
        QString name = QStringLiteral("Phone");
        QString platform = QStringLiteral("ios");
        bool locked = false;
        bool revoked = false;
        double pairedAt = 0; // seconds since 1970; 0: now
        double lastSeenAt = 0;
    };
    void putDevice(const DeviceSeed &device);
    QJsonArray devices() const; // as "/api/devices" lists them

    QJsonObject stateFor(const QString &cid) const; // the state dictionary of one conversation
    int messageCount(const QString &cid) const;     // as many as stateFor(cid) lists, without writing it
    QJsonObject settings() const;
    QJsonArray conversationList() const;
    QString activeCid() const { return m_activeCid; }
    // Makes a conversation the PC's current one, the one a phone opens when it connects.
    void setActiveCid(const QString &cid) { m_activeCid = cid; }
    int pendingReplies() const;

signals:
    void served(const QByteArray &method, const QString &path, int status); // one line per answered request

private:
    struct Message {
        qint64 id = 0;
        double ts = 0;
        QString role;
        QString text;
        MessageSeed extras; // images, files, clips, quote, source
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
    void addMessage(Conversation &c, const MessageSeed &seed);
    void registerMedia(const MessageSeed &seed);
    FakePc::Reply postImage(const FakePc::Request &r);
    FakePc::Reply initUpload(const FakePc::Request &r, bool video);
    FakePc::Reply postChunk(const FakePc::Request &r);
    FakePc::Reply completeUpload(const FakePc::Request &r);
    // Stores the user's message in cid and schedules the canned reply.
    FakePc::Reply answerUserMessage(const QString &cid, const MessageSeed &mine);
    FakePc::Reply media(const FakePc::Request &r) const;
    void pushState(const QString &cid);
    QString cannedReply(const QString &text) const;

    FakePc::Reply ping() const;
    FakePc::Reply state(const FakePc::Request &r) const;
    FakePc::Reply postSettings(const FakePc::Request &r);
    FakePc::Reply postText(const FakePc::Request &r);
    FakePc::Reply cancel(const FakePc::Request &r);
    FakePc::Reply conversationOp(const QString &op, const FakePc::Request &r);
    FakePc::Reply registerDevice(const FakePc::Request &r);
    FakePc::Reply revokeDevice(const FakePc::Request &r);
    FakePc::Reply listDevices(const FakePc::Request &r) const;
    DeviceSeed *findDevice(const QString &id);
    const DeviceSeed *findDevice(const QString &id) const;
    // Whether the phone that sent r is registered as locked.
    bool askingDeviceLocked(const FakePc::Request &r) const;

    FakePc *m_pc;
    Options m_options;
    QList<Conversation> m_conversations;
    QStringList m_pinned;
    QString m_activeCid;
    QJsonObject m_settings;
    QStringList m_busyCids;
    QList<QTimer *> m_replyTimers;
    QHash<QString, QByteArray> m_images;
    QHash<QString, QByteArray> m_files;
    QHash<qint64, QByteArray> m_clips;
    qint64 m_nextClipId = 900;
    qint64 m_nextMessageId = 1;
    qint64 m_nextImageId = 1;
    // A file or video announced by an init request, filled by its chunks (keyed by offset).
    struct Upload {
        bool video = false;
        QString name;
        QString mime;
        QString text;
        QString cid;
        qint64 total = 0;
        QMap<qint64, QByteArray> chunks;
    };
    QHash<QString, Upload> m_uploads;
    qint64 m_nextUploadId = 1;
    int m_nextCid = 1;
    qint64 m_seq = 0;
    QList<DeviceSeed> m_devices; // in registration order
};
