/*
 * Gathers a reply's body into m_body as its signals arrive, checking the total against m_maxBytes
 * before each read. Both the declared length and the real count lead to refuse(), which drops the
 * body and sets m_tooLarge for good. Running out of time also aborts, but keeps what was read.
 */
#include "store/OrloBoundedReply.h"

#include <QNetworkReply>
#include <QTimer>

#include <algorithm>

OrloBoundedReply::OrloBoundedReply(QNetworkReply *reply, qint64 maxBytes, int timeLimitMs)
    : QObject(reply), m_reply(reply), m_timeLimit(new QTimer(this)),
      m_maxBytes(std::max<qint64>(0, maxBytes)) {
    connect(reply, &QNetworkReply::metaDataChanged, this, &OrloBoundedReply::checkDeclaredLength);
    connect(reply, &QIODevice::readyRead, this, &OrloBoundedReply::readAvailable);
    connect(reply, &QNetworkReply::finished, this, [this] {
        m_timeLimit->stop();
        readAvailable();
    });
    m_timeLimit->setSingleShot(true);
    connect(m_timeLimit, &QTimer::timeout, this, [this] {
        if (!m_reply->isFinished()) {
            m_timedOut = true;
            m_reply->abort();
        }
    });
    if (timeLimitMs >= 0) {
        m_timeLimit->start(std::max(1, timeLimitMs));
    }
}

void OrloBoundedReply::checkDeclaredLength() {
    bool ok = false;
    const qint64 declared = m_reply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
    if (ok && declared > m_maxBytes) {
        refuse();
    }
}

void OrloBoundedReply::readAvailable() {
    if (m_tooLarge) {
        return;
    }
    const qint64 available = m_reply->bytesAvailable();
    if (available <= 0) {
        return;
    }
    // A body of exactly the limit passes: with a limit of 100 and 60 held, 40 more fit and 41 are
    // refused.
    if (qint64(m_body.size()) + available > m_maxBytes) {
        refuse();
        return;
    }
    m_body += m_reply->read(available);
}

void OrloBoundedReply::refuse() {
    if (m_tooLarge) {
        return;
    }
    // Set before abort(), which emits finished(): the readAvailable() call in that handler then
    // returns at once.
    m_tooLarge = true;
    m_body.clear();
    m_body.squeeze();
    if (!m_reply->isFinished()) {
        m_reply->abort();
    }
}
