#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// Reads one HTTP/1.1 answer from the bytes of a connection as they arrive: the status line, the
// header fields and a body framed by Content-Length, chunked transfer coding or the end of the
// connection. Interim 1xx answers (other than 101) are skipped. Pure; no socket.
class OrloHttpResponseParser {
public:
    enum class State {
        NeedMore, // the answer is not complete yet
        Done,     // a whole answer was read
        Failed,   // the bytes are no HTTP answer, or break its framing
    };

    // A HEAD request's answer has no body whatever its headers say.
    explicit OrloHttpResponseParser(bool headRequest = false) : m_headRequest(headRequest) {}

    // Takes the next bytes of the connection.
    State feed(const QByteArray &bytes);
    // The peer closed the connection: an answer whose body runs to the end is complete now; any other
    // unfinished answer failed.
    State finish();

    State state() const { return m_state; }
    bool receivedAnything() const { return m_receivedAnything; }
    int status() const { return m_status; }
    const QByteArray &body() const { return m_body; }
    // Field names as sent; a field may appear more than once.
    const QList<QPair<QByteArray, QByteArray>> &headers() const { return m_headers; }
    QByteArray header(const QByteArray &name) const; // the first field of that name, any case
    // The connection may carry another request: HTTP/1.1 without "Connection: close" (HTTP/1.0 only
    // with "keep-alive"), a body not framed by the close, and nothing read past the answer.
    bool keepAlive() const;

    // Largest body taken (negative: no limit). An answer whose Content-Length is larger fails as soon
    // as its head is read; one that grows larger while it arrives (chunked, or running to the close)
    // fails at the byte that crosses the limit. Set before the first bytes.
    void setMaxBodyBytes(qint64 max) { m_maxBody = max; }
    // The answer failed because its body is larger than the limit.
    bool bodyTooLarge() const { return m_bodyTooLarge; }

    // Limits that keep a broken or hostile peer from growing memory without end.
    static constexpr qsizetype kMaxHeadBytes = 64 * 1024;
    static constexpr qsizetype kMaxLineBytes = 8 * 1024;

private:
    enum class Stage { Head, Body, ChunkSize, ChunkData, ChunkDataEnd, Trailer, UntilClose, End };

    State fail();
    State tooLarge();
    // Whether `more` body bytes still fit under the limit.
    bool fits(qint64 more) const { return m_maxBody < 0 || qint64(m_body.size()) + more <= m_maxBody; }
    bool parseHead(); // m_headLines into status and fields
    bool startBody(); // chooses the body's framing; false when the framing fields are broken
    State run();
    void compact();
    // The next line of m_buffer (without its CR LF), or nothing when no whole line is there yet.
    bool takeLine(QByteArray &line);

    bool m_headRequest = false;
    State m_state = State::NeedMore;
    Stage m_stage = Stage::Head;
    bool m_receivedAnything = false;
    QByteArray m_buffer; // bytes not consumed yet
    qsizetype m_pos = 0; // consumed part of m_buffer
    QList<QByteArray> m_headLines;
    qsizetype m_headBytes = 0;
    int m_status = 0;
    bool m_http10 = false;
    bool m_closeDelimited = false;
    bool m_extraBytes = false;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    QByteArray m_body;
    qint64 m_remaining = 0;
    qint64 m_maxBody = -1;
    bool m_bodyTooLarge = false;
};
