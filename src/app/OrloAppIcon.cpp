#include "app/OrloAppIcon.h"

#include <QGuiApplication>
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

} // namespace OrloAppIcon
