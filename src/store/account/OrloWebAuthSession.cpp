/*
 * Runs one browser sign-in from opening the page to a single outcome. start() opens the page and
 * arms the timer; after that a matching callback, cancel() or the time-out goes through finish(),
 * which emits completed(). m_finished closes the session for good, so a new attempt needs a new
 * object.
 */
#include "store/account/OrloWebAuthSession.h"

#include "platform/OrloUrlOpener.h"

#include <QTimer>

#include <algorithm>

OrloWebAuthSession::OrloWebAuthSession(QUrl startUrl, QString callbackScheme, OrloUrlOpener *opener,
                                       int timeoutMs, QObject *parent)
    : QObject(parent), m_startUrl(std::move(startUrl)), m_callbackScheme(std::move(callbackScheme)),
      m_opener(opener), m_timeoutMs(std::max(1, timeoutMs)), m_timer(new QTimer(this)) {
    // The time-out is at least 1 ms, because the constructor raises zero and negative values.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        finish(OrloWebAuthOutcome{std::nullopt, QString::fromLatin1(kErrorDomain), kTimedOutCode, QString()});
    });
}

OrloWebAuthSession::~OrloWebAuthSession() = default;

bool OrloWebAuthSession::start() {
    if (m_started || m_finished) {
        return false;
    }
    m_started = true;
    if (!m_opener || !m_opener->openUrl(m_startUrl)) {
        // A failed start emits no completed(); the caller learns of it only from the return value.
        m_finished = true;
        return false;
    }
    m_timer->start(m_timeoutMs);
    return true;
}

bool OrloWebAuthSession::deliverCallback(const QUrl &callbackUrl) {
    if (!m_started || m_finished) {
        return false;
    }
    if (callbackUrl.scheme().compare(m_callbackScheme, Qt::CaseInsensitive) != 0) {
        return false;
    }
    finish(OrloWebAuthOutcome{callbackUrl, QString(), 0, QString()});
    return true;
}

void OrloWebAuthSession::cancel() {
    if (!m_started || m_finished) {
        return;
    }
    finish(OrloWebAuthOutcome{std::nullopt, QString::fromLatin1(kErrorDomain), kCancelledCode, QString()});
}

void OrloWebAuthSession::discard() {
    m_finished = true;
    m_timer->stop();
}

void OrloWebAuthSession::finish(const OrloWebAuthOutcome &outcome) {
    if (m_finished) {
        return;
    }
    // The flag is set before the signal, so a slot that calls cancel() or deliverCallback() cannot
    // cause a second outcome.
    m_finished = true;
    m_timer->stop();
    emit completed(outcome);
}
