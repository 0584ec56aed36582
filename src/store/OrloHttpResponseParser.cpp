/*
 * Turns the bytes of one HTTP/1.x answer, arriving in pieces of any size, into a status, header
 * fields and a body. `feed` appends to `m_buffer` and `run` steps `m_stage` from the head through
 * one of three body framings (length, chunks, until close) to the end, with `m_pos` marking how
 * much of the buffer is consumed. `finish` must be called when the connection closes, since only
 * that ends a body without a stated length. Done and Failed are final, so each exchange needs a
 * fresh parser.
 */
#include "store/OrloHttpResponseParser.h"

#include <algorithm>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The comma-separated tokens of a field, trimmed and lower-cased.
QList<QByteArray> tokens(const QByteArray &value) {
    QList<QByteArray> out;
    for (const QByteArray &part : value.split(',')) {
        const QByteArray t = part.trimmed().toLower();
        if (!t.isEmpty()) {
            out.append(t);
        }
    }
    return out;
}

} // namespace

// The first field with this name wins, and a missing field looks the same as one with an empty
// value.
QByteArray OrloHttpResponseParser::header(const QByteArray &name) const {
    for (const auto &h : m_headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            return h.second;
        }
    }
    return {};
}

bool OrloHttpResponseParser::keepAlive() const {
    if (m_state != State::Done || m_closeDelimited || m_extraBytes || m_status == 101) {
        return false;
    }
    const QList<QByteArray> connection = tokens(header("Connection"));
    if (connection.contains("close")) {
        return false;
    }
    return !m_http10 || connection.contains("keep-alive");
}

// Leaves `m_bodyTooLarge` as it is, so the reason set by `tooLarge` or `startBody` is still there
// for the caller to read.
OrloHttpResponseParser::State OrloHttpResponseParser::fail() {
    m_state = State::Failed;
    m_buffer.clear();
    m_pos = 0;
    return m_state;
}

OrloHttpResponseParser::State OrloHttpResponseParser::tooLarge() {
    m_bodyTooLarge = true;
    return fail();
}

// Takes the next line without its LF or CRLF and moves `m_pos` past it. Without a line feed in the
// buffer it returns false and consumes nothing, so the same bytes are searched again once more
// have arrived.
bool OrloHttpResponseParser::takeLine(QByteArray &line) {
    const qsizetype end = m_buffer.indexOf('\n', m_pos);
    if (end < 0) {
        return false;
    }
    qsizetype len = end - m_pos;
    if (len > 0 && m_buffer.at(end - 1) == '\r') {
        --len;
    }
    line = m_buffer.mid(m_pos, len);
    m_pos = end + 1;
    return true;
}

OrloHttpResponseParser::State OrloHttpResponseParser::feed(const QByteArray &bytes) {
    if (bytes.isEmpty()) {
        return m_state;
    }
    m_receivedAnything = true;
    if (m_state == State::Done) {
        // Bytes after a whole answer: the connection is out of step and must not carry another request.
        m_extraBytes = true;
        return m_state;
    }
    if (m_state == State::Failed) {
        return m_state;
    }
    // A body with nothing buffered before it goes straight to its place, without a copy in between.
    if (m_pos == m_buffer.size() && (m_stage == Stage::Body || m_stage == Stage::UntilClose)) {
        m_buffer.clear();
        m_pos = 0;
        if (m_stage == Stage::UntilClose) {
            if (!fits(bytes.size())) {
                return tooLarge();
            }
            m_body += bytes;
            return m_state;
        }
        // With 10 bytes remaining and 12 arriving, 10 go to the body and 2 into the buffer, where
        // the End stage finds them and marks the connection as out of step.
        const qint64 take = std::min<qint64>(m_remaining, bytes.size());
        m_body.append(QByteArrayView(bytes).first(take));
        m_remaining -= take;
        if (m_remaining > 0) {
            return m_state;
        }
        m_stage = Stage::End;
        m_buffer = bytes.mid(take);
        return run();
    }
    m_buffer += bytes;
    return run();
}

// A close completes only a body that runs to the close. In any other unfinished stage the answer
// was cut short, so it fails instead of passing on a partial body.
OrloHttpResponseParser::State OrloHttpResponseParser::finish() {
    if (m_state != State::NeedMore) {
        return m_state;
    }
    if (m_stage == Stage::UntilClose) {
        if (!fits(m_buffer.size() - m_pos)) {
            return tooLarge();
        }
        m_body += m_buffer.mid(m_pos);
        m_buffer.clear();
        m_pos = 0;
        m_stage = Stage::End;
        m_state = State::Done;
        return m_state;
    }
    return fail();
}

// Reads the collected head lines into status and fields. The fixed offsets follow from the status
// line's form: minor version at 7, space at 8, code at 9 to 11, then a space or the end, so
// "HTTP/1.1 200" without a reason is accepted.
bool OrloHttpResponseParser::parseHead() {
    if (m_headLines.isEmpty()) {
        return false;
    }
    // "HTTP/1.1 200 OK"
    const QByteArray &statusLine = m_headLines.constFirst();
    if (!statusLine.startsWith("HTTP/1.") || statusLine.size() < 12 || statusLine.at(8) != ' ') {
        return false;
    }
    m_http10 = statusLine.at(7) == '0';
    const QByteArray code = statusLine.mid(9, 3);
    if (statusLine.size() > 12 && statusLine.at(12) != ' ') {
        return false;
    }
    if (!std::all_of(code.cbegin(), code.cend(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    m_status = code.toInt();
    if (m_status < 100) {
        return false;
    }
    m_headers.clear();
    for (qsizetype i = 1; i < m_headLines.size(); ++i) {
        const QByteArray &line = m_headLines.at(i);
        // `at(0)` needs a non-empty line, which holds because `run` only collects those.
        if (isBlank(line.at(0))) {
            // An obsolete folded line continues the previous field.
            if (m_headers.isEmpty()) {
                return false;
            }
            m_headers.last().second += ' ' + line.trimmed();
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            return false;
        }
        const QByteArray name = line.left(colon);
        // A blank inside or after the name, as in "Content-Length : 5", refuses the whole head, so
        // that no framing field is passed over under a slightly different name.
        if (std::any_of(name.cbegin(), name.cend(), [](char c) { return isBlank(c); })) {
            return false;
        }
        m_headers.append(qMakePair(name, line.mid(colon + 1).trimmed()));
    }
    return true;
}

// Chooses how the body's end is found, in order of precedence: no body at all, Transfer-Encoding,
// Content-Length, then the close. False makes `run` fail the answer.
bool OrloHttpResponseParser::startBody() {
    // These answers end with their head even when it states a Content-Length; waiting for that
    // many bytes would stall the exchange.
    if (m_headRequest || m_status == 204 || m_status == 304 || m_status == 101) {
        m_stage = Stage::End;
        return true;
    }
    const QByteArray transferEncoding = header("Transfer-Encoding");
    if (!transferEncoding.isEmpty()) {
        // Only a final "chunked" frames the body; any other coding runs to the close.
        const QList<QByteArray> codings = tokens(transferEncoding);
        m_stage =
            !codings.isEmpty() && codings.constLast() == "chunked" ? Stage::ChunkSize : Stage::UntilClose;
        m_closeDelimited = m_stage == Stage::UntilClose;
        return true;
    }
    bool seen = false;
    qint64 length = 0;
    for (const auto &h : m_headers) {
        if (h.first.compare("Content-Length", Qt::CaseInsensitive) != 0) {
            continue;
        }
        for (const QByteArray &part : h.second.split(',')) {
            const QByteArray digits = part.trimmed();
            // At most 18 digits always fit a qint64, and the digit check keeps out signs. Repeated
            // lengths must agree: "5, 5" is read as 5, "5, 6" is refused.
            bool ok =
                !digits.isEmpty() && digits.size() <= 18 &&
                std::all_of(digits.cbegin(), digits.cend(), [](char c) { return c >= '0' && c <= '9'; });
            const qint64 value = ok ? digits.toLongLong(&ok) : -1;
            if (!ok || (seen && value != length)) {
                return false;
            }
            seen = true;
            length = value;
        }
    }
    if (!seen) {
        m_stage = Stage::UntilClose;
        m_closeDelimited = true;
        return true;
    }
    if (!fits(length)) {
        m_bodyTooLarge = true; // said before a byte of it is read
        return false;
    }
    m_remaining = length;
    m_stage = length == 0 ? Stage::End : Stage::Body;
    return true;
}

// Loops until a stage lacks bytes or the answer ends; `break` leaves only the switch, so the next
// stage goes on with the same buffer. Stages that wait for more return with `m_state` still
// NeedMore.
OrloHttpResponseParser::State OrloHttpResponseParser::run() {
    for (;;) {
        switch (m_stage) {
        case Stage::Head: {
            QByteArray line;
            if (!takeLine(line)) {
                // Bounds a line that never ends, which the head limit below cannot see because it
                // counts finished lines only.
                if (m_buffer.size() - m_pos > kMaxLineBytes) {
                    return fail();
                }
                compact();
                return m_state;
            }
            // The 2 stands for the line ending. Blank lines before the status line count too, so
            // an endless run of them still hits the limit.
            m_headBytes += line.size() + 2;
            if (m_headBytes > kMaxHeadBytes) {
                return fail();
            }
            if (!line.isEmpty()) {
                m_headLines.append(line);
                break;
            }
            if (m_headLines.isEmpty()) {
                break; // blank lines before a status line are tolerated
            }
            if (!parseHead()) {
                return fail();
            }
            m_headLines.clear();
            // Each head gets the full limit again after an interim answer, and the trailer fields
            // start counting from zero.
            m_headBytes = 0;
            if (m_status >= 100 && m_status < 200 && m_status != 101) {
                // An interim answer ("100 Continue"): the real one follows.
                m_headers.clear();
                m_status = 0;
                break;
            }
            if (!startBody()) {
                return fail();
            }
            break;
        }
        case Stage::Body: {
            const qint64 take = std::min<qint64>(m_remaining, m_buffer.size() - m_pos);
            m_body.append(QByteArrayView(m_buffer).sliced(m_pos, take));
            m_pos += take;
            m_remaining -= take;
            if (m_remaining > 0) {
                compact();
                return m_state;
            }
            m_stage = Stage::End;
            break;
        }
        case Stage::UntilClose:
            if (!fits(m_buffer.size() - m_pos)) {
                return tooLarge();
            }
            m_body.append(QByteArrayView(m_buffer).sliced(m_pos));
            m_buffer.clear();
            m_pos = 0;
            return m_state;
        case Stage::ChunkSize: {
            QByteArray line;
            if (!takeLine(line)) {
                if (m_buffer.size() - m_pos > kMaxLineBytes) {
                    return fail();
                }
                compact();
                return m_state;
            }
            const qsizetype semicolon = line.indexOf(';');
            // Chunk extensions after the semicolon are ignored: "1a;x=1" gives a chunk of 26
            // bytes.
            const QByteArray hex = (semicolon >= 0 ? line.left(semicolon) : line).trimmed();
            // Fifteen hex digits stay below 2^60, so the value cannot overflow; the check for a
            // negative size catches a leading minus, which `toLongLong` accepts.
            bool ok = !hex.isEmpty() && hex.size() <= 15;
            const qint64 size = ok ? hex.toLongLong(&ok, 16) : -1;
            if (!ok || size < 0) {
                return fail();
            }
            // Checked on the announced size, before any of the chunk's data is taken.
            if (!fits(size)) {
                return tooLarge();
            }
            m_remaining = size;
            m_stage = size == 0 ? Stage::Trailer : Stage::ChunkData;
            break;
        }
        case Stage::ChunkData: {
            const qint64 take = std::min<qint64>(m_remaining, m_buffer.size() - m_pos);
            m_body.append(QByteArrayView(m_buffer).sliced(m_pos, take));
            m_pos += take;
            m_remaining -= take;
            if (m_remaining > 0) {
                compact();
                return m_state;
            }
            m_stage = Stage::ChunkDataEnd;
            break;
        }
        case Stage::ChunkDataEnd: {
            QByteArray line;
            if (!takeLine(line)) {
                // Only a line ending may follow the data, so more than two bytes without a line
                // feed already prove the framing wrong. A lone CR waits for its LF.
                if (m_buffer.size() - m_pos > 2) {
                    return fail();
                }
                compact();
                return m_state;
            }
            if (!line.isEmpty()) {
                return fail();
            }
            m_stage = Stage::ChunkSize;
            break;
        }
        case Stage::Trailer: {
            QByteArray line;
            if (!takeLine(line)) {
                if (m_buffer.size() - m_pos > kMaxLineBytes) {
                    return fail();
                }
                compact();
                return m_state;
            }
            m_headBytes += line.size() + 2;
            if (m_headBytes > kMaxHeadBytes) {
                return fail();
            }
            if (line.isEmpty()) {
                m_stage = Stage::End;
            }
            break; // trailer fields are read and dropped
        }
        case Stage::End:
            // Anything left here came after the whole answer, and `keepAlive` then refuses reuse.
            m_extraBytes = m_extraBytes || m_pos < m_buffer.size();
            m_buffer.clear();
            m_pos = 0;
            m_state = State::Done;
            return m_state;
        }
    }
}

// Drops consumed bytes, moving the rest only when over 64 KiB and more than half of the buffer is
// consumed. With 70,000 of 100,000 bytes read, 30,000 are moved; with 70,000 of 200,000 nothing
// happens yet. The bytes moved are thus always fewer than those dropped, which keeps many small
// chunks from causing repeated large copies.
void OrloHttpResponseParser::compact() {
    if (m_pos > 0 && m_pos == m_buffer.size()) {
        m_buffer.clear();
        m_pos = 0;
    } else if (m_pos > 64 * 1024 && m_pos * 2 > m_buffer.size()) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
}
