#include "app/OrloAppIcon.h"

#include "ui/kit/OrloFirstFrameWatcher.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QString>

namespace OrloAppIcon {

QIcon icon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/%1x%1/apps/ovalin.png").arg(size), QSize(size, size));
    }
    return icon;
}

void apply() {
    if (QGuiApplication::windowIcon().isNull()) {
        QGuiApplication::setWindowIcon(icon());
    }
}

void applyAfterFirstFrame(QQuickWindow *window) {
    if (!window) {
        apply();
        return;
    }
    // Owned by the window: a window closed before its first frame takes the wait with it.
    auto *watcher = new OrloFirstFrameWatcher(window);
    QObject::connect(watcher, &OrloFirstFrameWatcher::shownChanged, watcher, [watcher] {
        apply();
        watcher->deleteLater();
    });
    watcher->setWindow(window);
}

} // namespace OrloAppIcon
