#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// The client's side of WebSocket framing (RFC 6455): reads the frames a server sends, as the bytes
// arrive, into whole messages and control events, and builds the masked frames a client sends. No
// extension is ever negotiated, so any reserved bit is a fault. Pure; no socket.
class OrloWebSocketFrameReader {
public:
    enum class Opcode : quint8 {
        Continuation = 0x0,
        Text = 0x1,
        Binary = 0x2,
        Close = 0x8,
        Ping = 0x9,
        Pong = 0xA,
    };

    struct Event {
        enum class Kind {
            Message, // a whole text or binary message; text is checked to be UTF-8
            Ping,    // the server's ping: answer with a pong of the same payload
            Pong,
            Close,  // the server's close frame; closeCode 1005 when it carried none
            Failed, // the stream broke the protocol: close with closeCode and read nothing more
        };
        Kind kind = Kind::Message;
        QByteArray payload; // the message, or a ping's or pong's payload, or a close's reason
        bool text = false;
        quint16 closeCode = 0;
    };

    // Close codes this side sends.
    static constexpr quint16 kCloseNormal = 1000;
    static constexpr quint16 kCloseProtocolError = 1002;
    static constexpr quint16 kCloseNoStatus = 1005;
    static constexpr quint16 kCloseInvalidData = 1007;
    static constexpr quint16 kCloseTooBig = 1009;

    // A message (all its fragments together) longer than maxMessageBytes fails with 1009 as soon as
    // a frame's header declares it, before anything of it is kept.
    explicit OrloWebSocketFrameReader(qint64 maxMessageBytes) : m_maxMessage(maxMessageBytes) {}

    // Takes the next bytes from the server and returns what they complete, in order. After Failed or
    // Close nothing more is read.
    QList<Event> feed(const QByteArray &bytes);

    bool finished() const { return m_finished; }

    // One whole frame from the client: FIN set, the payload masked with maskKey.
    static QByteArray clientFrame(Opcode opcode, const QByteArray &payload, quint32 maskKey);
    // A close frame's payload: the code, then the reason (cut to fit a control frame).
    static QByteArray closePayload(quint16 code, const QByteArray &reason = {});

private:
    // Reads one frame from m_buffer at m_pos; false when it is not all there yet.
    bool takeFrame(QList<Event> &events);
    void fail(QList<Event> &events, quint16 code);

    qint64 m_maxMessage = 0;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    // The message being put together from fragments.
    bool m_inMessage = false;
    bool m_messageText = false;
    QByteArray m_message;
    bool m_finished = false;
};
