/*
 * Notes accepted addresses and announces them at once, while openFile() delivers its answer later
 * and so needs a running event loop.
 */
#include "platform/OrloFakeUrlOpener.h"

#include <QPointer>
#include <QTimer>

OrloFakeUrlOpener::OrloFakeUrlOpener(QObject *parent) : OrloUrlOpener(parent) {}

bool OrloFakeUrlOpener::openUrl(const QUrl &url) {
    if (!m_succeeds) {
        return false;
    }
    m_opened.append(url);
    emit urlOpened(url);
    return true;
}

void OrloFakeUrlOpener::openFile(const QString &path, QObject *context,
                                 std::function<void(bool opened)> done) {
    // Answered from the event loop, as the desktop's opener is.
    const bool opened = m_succeeds;
    if (opened) {
        m_opened.append(QUrl::fromLocalFile(path));
        emit urlOpened(QUrl::fromLocalFile(path));
    }
    // The guard turns null when context is deleted first, and done is then skipped. Destroying
    // this opener drops the waiting answer too.
    QTimer::singleShot(0, this, [guard = QPointer<QObject>(context), done = std::move(done), opened] {
        if (guard && done) {
            done(opened);
        }
    });
}
