#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// Keeps one running Ovalin per user. The first launch listens on a per-user local socket; a later launch
// hands its links ("ovalin:" links from the command line) to the running one and exits.
//
// Wire form of a hand-over (one message per connection, UTF-8):
//   {"links":["ovalin://...", ...]}\n      answered with   ok\n
// An empty list only asks the running instance to show its window. "open_voice": true added to the
// object asks it to come forward for voice input (a running copy that does not know the member still
// shows its window).
class OrloSingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Undecided, // claim() not called yet
        Primary,   // this process owns the name and receives hand-overs
        Secondary, // another process owns it and took our links
        Alone,     // nobody else runs, but listening failed: this process runs without hand-overs
        Failed,    // the name is held by something that does not answer: do not run a second copy
    };
    Q_ENUM(Role)

    // Largest hand-over accepted; anything bigger is refused without being read further.
    static constexpr qsizetype kMaxMessageBytes = 64 * 1024;

    explicit OrloSingleInstance(const QString &serverName = defaultServerName(), QObject *parent = nullptr);
    ~OrloSingleInstance() override;

    // Per-user socket path: in the user's runtime folder (private to the user), else the user's cache
    // folder.
    static QString defaultServerName();

    // Becomes the primary or hands `links` to the primary. Blocks (spinning a local event loop) at most
    // about `timeoutMs`. A socket file left behind by a crashed instance is removed and taken over.
    // With openVoice, the hand-over also asks the running copy to open for voice.
    Role claim(const QStringList &links, int timeoutMs = 3000, bool openVoice = false);

    Role role() const { return m_role; }
    QString serverName() const { return m_serverName; }
    QString errorString() const { return m_error; }

    // Idle time after which a connection that has not sent a whole message is dropped.
    void setReadTimeoutMs(int ms) { m_readTimeoutMs = ms; }

Q_SIGNALS:
    // In the primary: a later launch handed over these links (possibly none: just show the window).
    void linksReceived(const QStringList &links);
    // In the primary: a later launch asked to open for voice (after linksReceived when it also carried
    // links; alone otherwise).
    void openVoiceReceived();

private:
    enum class SendResult { NoServer, Delivered, NoAnswer };
    SendResult sendTo(const QStringList &links, int timeoutMs, bool openVoice);
    bool listen();
    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);

    QString m_serverName;
    QString m_error;
    Role m_role = Role::Undecided;
    QLocalServer *m_server = nullptr;
    QHash<QLocalSocket *, QByteArray> m_buffers;
    int m_readTimeoutMs = 5000;
};
