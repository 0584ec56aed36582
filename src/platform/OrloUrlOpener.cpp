#include "platform/OrloUrlOpener.h"

#include <QDesktopServices>

OrloUrlOpener::OrloUrlOpener(QObject *parent) : QObject(parent) {}

OrloUrlOpener::~OrloUrlOpener() = default;

bool OrloUrlOpener::openUrl(const QUrl &url) {
    if (!url.isValid()) {
        return false;
    }
    return QDesktopServices::openUrl(url);
}
