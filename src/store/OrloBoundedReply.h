#pragma once

#include <QByteArray>
#include <QObject>

class QNetworkReply;
class QTimer;

// Reads the answer of one request made with Qt's client into memory, within a size limit and a time
// limit for the whole transfer (Qt's own transfer time-out only counts silence, so a body that trickles
// in would never end). An answer whose Content-Length is larger than the limit, or whose bytes pass it,
// and a transfer that runs out of time, are aborted: the reply then finishes with
// OperationCanceledError, the failure its callers already handle. Made before anything else watches
// the reply, it reads the body as it arrives; read it here, not from the reply.
class OrloBoundedReply : public QObject {
    Q_OBJECT
public:
    // Becomes the reply's child. maxBytes: largest body taken; timeLimitMs: longest whole transfer
    // (negative: none here, the caller keeps its own).
    OrloBoundedReply(QNetworkReply *reply, qint64 maxBytes, int timeLimitMs);

    // The body read so far; all of it once the reply has finished without error.
    const QByteArray &body() const { return m_body; }
    bool tooLarge() const { return m_tooLarge; }
    bool timedOut() const { return m_timedOut; }

private:
    void checkDeclaredLength();
    void readAvailable();
    void refuse();

    QNetworkReply *m_reply = nullptr;
    QTimer *m_timeLimit = nullptr;
    qint64 m_maxBytes = 0;
    QByteArray m_body;
    bool m_tooLarge = false;
    bool m_timedOut = false;
};
