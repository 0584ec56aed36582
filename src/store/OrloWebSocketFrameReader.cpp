/*
 * Cuts the server's byte stream into frames and the frames into events, and builds the client's
 * own frames. feed() adds bytes to m_buffer and calls takeFrame() until a frame is incomplete or
 * m_finished is set; m_pos marks how far the buffer is used up. Fragments gather in m_message
 * across calls, while control frames become events at once, even between fragments. The two static
 * builders share no state with the reading side.
 */
#include "store/OrloWebSocketFrameReader.h"

#include <QStringDecoder>
#include <QtEndian>

namespace {

constexpr qsizetype kMaxControlPayload = 125;

bool isValidUtf8(const QByteArray &bytes) {
    // Stateless, because the bytes are complete: a character cut off at the end then counts as an
    // error instead of being kept for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() is lazy; turning its result into a QString is what runs the decoder, so hasError()
    // is meaningful only afterwards.
    const QString decoded = decoder.decode(bytes);
    Q_UNUSED(decoded);
    return !decoder.hasError();
}

// Codes a peer may put in a close frame (RFC 6455, 7.4).
bool isValidCloseCode(quint16 code) {
    // 1005 lies outside the ranges on purpose: here it stands for a close frame without a code, so
    // a peer may not send it.
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1011) || (code >= 3000 && code <= 4999);
}

} // namespace

QList<OrloWebSocketFrameReader::Event> OrloWebSocketFrameReader::feed(const QByteArray &bytes) {
    QList<Event> events;
    if (m_finished) {
        return events;
    }
    m_buffer.append(bytes);
    // An incomplete frame changes nothing, so the next feed() reads its header again from the
    // first byte. Used bytes are removed once after the loop, not frame by frame.
    while (!m_finished && takeFrame(events)) {
    }
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    return events;
}

// Events completed earlier in the same feed() stay in the list ahead of Failed. The buffer and the
// unfinished message are dropped, since nothing will be read from them again.
void OrloWebSocketFrameReader::fail(QList<Event> &events, quint16 code) {
    Event event;
    event.kind = Event::Kind::Failed;
    event.closeCode = code;
    events.append(event);
    m_finished = true;
    m_buffer.clear();
    m_pos = 0;
    m_message.clear();
}

bool OrloWebSocketFrameReader::takeFrame(QList<Event> &events) {
    const qsizetype available = m_buffer.size() - m_pos;
    if (available < 2) {
        return false;
    }
    const auto *head = reinterpret_cast<const uchar *>(m_buffer.constData() + m_pos);
    // The bytes 0x81 0x05 mean a final, unmasked text frame with 5 bytes of payload behind a
    // 2-byte header.
    const bool fin = (head[0] & 0x80) != 0;
    const int reserved = head[0] & 0x70;
    const auto opcode = Opcode(head[0] & 0x0F);
    const bool masked = (head[1] & 0x80) != 0;
    quint64 length = head[1] & 0x7F;
    qsizetype headerBytes = 2;
    // 126 and 127 are not lengths but say that 2 or 8 more bytes hold it, highest byte first: 0x7E
    // 0x01 0x00 gives 256.
    if (length == 126) {
        headerBytes = 4;
        if (available < headerBytes) {
            return false;
        }
        length = qFromBigEndian<quint16>(head + 2);
    } else if (length == 127) {
        headerBytes = 10;
        if (available < headerBytes) {
            return false;
        }
        length = qFromBigEndian<quint64>(head + 2);
    }

    // The header alone decides whether the frame may be taken at all, before its payload is awaited.
    if (reserved != 0 || masked) {
        // Nothing was negotiated that sets a reserved bit, and a server never masks.
        fail(events, kCloseProtocolError);
        return false;
    }
    const bool control = (quint8(opcode) & 0x08) != 0;
    switch (opcode) {
    case Opcode::Continuation:
        if (!m_inMessage) {
            fail(events, kCloseProtocolError);
            return false;
        }
        break;
    case Opcode::Text:
    case Opcode::Binary:
        if (m_inMessage) {
            fail(events, kCloseProtocolError); // a new message inside an unfinished one
            return false;
        }
        break;
    case Opcode::Close:
    case Opcode::Ping:
    case Opcode::Pong:
        // Control frames may not be fragmented. m_inMessage is not looked at, because they may
        // come between a message's fragments.
        if (!fin || length > quint64(kMaxControlPayload)) {
            fail(events, kCloseProtocolError);
            return false;
        }
        break;
    default:
        fail(events, kCloseProtocolError); // a reserved opcode
        return false;
    }
    if (!control) {
        const quint64 sofar = m_inMessage ? quint64(m_message.size()) : 0;
        // With a limit of 1000 and 600 bytes kept, a fragment of 500 fails. The length is also
        // compared alone first, because a huge one could wrap the sum round to a small number.
        if (length > quint64(m_maxMessage) || sofar + length > quint64(m_maxMessage)) {
            fail(events, kCloseTooBig);
            return false;
        }
    }
    if (quint64(available - headerBytes) < length) {
        return false; // the payload is still on its way
    }

    const QByteArray payload = m_buffer.mid(m_pos + headerBytes, qsizetype(length));
    m_pos += headerBytes + qsizetype(length);

    if (control) {
        Event event;
        event.payload = payload;
        if (opcode == Opcode::Ping) {
            event.kind = Event::Kind::Ping;
        } else if (opcode == Opcode::Pong) {
            event.kind = Event::Kind::Pong;
        } else {
            // A close payload is empty or starts with a 2-byte code, so a single byte is an error.
            // 0x03 0xE8 reads as 1000, and what follows is the reason.
            if (payload.size() == 1) {
                fail(events, kCloseProtocolError);
                return false;
            }
            event.kind = Event::Kind::Close;
            event.closeCode = kCloseNoStatus;
            event.payload.clear();
            if (payload.size() >= 2) {
                event.closeCode = qFromBigEndian<quint16>(payload.constData());
                event.payload = payload.mid(2);
                if (!isValidCloseCode(event.closeCode)) {
                    fail(events, kCloseProtocolError);
                    return false;
                }
                if (!isValidUtf8(event.payload)) {
                    fail(events, kCloseInvalidData);
                    return false;
                }
            }
            m_finished = true;
        }
        events.append(event);
        return !m_finished;
    }

    // Only the first frame says whether the message is text; continuations keep that choice.
    if (opcode != Opcode::Continuation) {
        m_inMessage = true;
        m_messageText = opcode == Opcode::Text;
        m_message.clear();
    }
    m_message.append(payload);
    if (fin) {
        m_inMessage = false;
        // Checked over the whole message, not per fragment, because a character may be split
        // between two of them.
        if (m_messageText && !isValidUtf8(m_message)) {
            fail(events, kCloseInvalidData);
            return false;
        }
        Event event;
        event.kind = Event::Kind::Message;
        event.text = m_messageText;
        event.payload = std::exchange(m_message, QByteArray());
        events.append(event);
    }
    return true;
}

QByteArray OrloWebSocketFrameReader::clientFrame(Opcode opcode, const QByteArray &payload, quint32 maskKey) {
    QByteArray frame;
    // 14 is the largest header: 2 bytes, 8 of extended length and 4 of mask.
    frame.reserve(payload.size() + 14);
    frame.append(char(0x80 | quint8(opcode)));
    const qsizetype length = payload.size();
    if (length <= 125) {
        // The high bit announces the mask. A length of 300 takes the next form instead: 0xFE, then
        // 0x01 0x2C.
        frame.append(char(0x80 | length));
    } else if (length <= 0xFFFF) {
        frame.append(char(0x80 | 126));
        uchar bytes[2];
        qToBigEndian<quint16>(quint16(length), bytes);
        frame.append(reinterpret_cast<const char *>(bytes), 2);
    } else {
        frame.append(char(0x80 | 127));
        uchar bytes[8];
        qToBigEndian<quint64>(quint64(length), bytes);
        frame.append(reinterpret_cast<const char *>(bytes), 8);
    }
    uchar mask[4];
    qToBigEndian<quint32>(maskKey, mask);
    frame.append(reinterpret_cast<const char *>(mask), 4);
    const qsizetype start = frame.size();
    frame.append(payload);
    char *data = frame.data() + start;
    for (qsizetype i = 0; i < length; ++i) {
        // The mask repeats every 4 bytes, counted from the payload's start; the server applies the
        // same XOR to undo it.
        data[i] = char(data[i] ^ mask[i % 4]);
    }
    return frame;
}

QByteArray OrloWebSocketFrameReader::closePayload(quint16 code, const QByteArray &reason) {
    uchar bytes[2];
    qToBigEndian<quint16>(code, bytes);
    QByteArray payload(reinterpret_cast<const char *>(bytes), 2);
    // The code takes 2 of the 125 bytes allowed, which leaves 123 for the reason.
    payload.append(reason.left(kMaxControlPayload - 2));
    return payload;
}
