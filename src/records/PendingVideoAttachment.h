#pragma once

#include <optional>
#include <QImage>
#include <QString>
#include <QUrl>
#include <QUuid>

// The video staged in the composer. Thumbnail and file name take no part in equality.
struct PendingVideoAttachment {
    QUuid id;
    QUrl sourceUrl;
    std::optional<QImage> thumbnail;
    qint64 originalBytes = 0;
    QString fileName;

    bool operator==(const PendingVideoAttachment &o) const {
        return id == o.id && sourceUrl == o.sourceUrl && originalBytes == o.originalBytes;
    }
};
