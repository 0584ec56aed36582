#pragma once

#include <QString>
#include <QUrl>
#include <QUuid>

// A file staged in the composer; localUrl is the store's private temporary copy.
struct PendingFileAttachment {
    QUuid id;
    QUrl localUrl;
    QString fileName;
    qint64 fileSize = 0;
    QString mimeType;

    bool operator==(const PendingFileAttachment &) const = default;
};
