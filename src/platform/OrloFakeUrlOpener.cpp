#include "platform/OrloFakeUrlOpener.h"

OrloFakeUrlOpener::OrloFakeUrlOpener(QObject *parent) : OrloUrlOpener(parent) {}

bool OrloFakeUrlOpener::openUrl(const QUrl &url) {
    if (!m_succeeds) {
        return false;
    }
    m_opened.append(url);
    emit urlOpened(url);
    return true;
}
