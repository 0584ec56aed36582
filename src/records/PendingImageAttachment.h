#pragma once

#include <QByteArray>
#include <QImage>
#include <QUuid>

// An image staged in the composer. The shown picture takes no part in equality.
struct PendingImageAttachment {
    QUuid id;
    QImage image;
    QByteArray pngData; // the bytes that will be uploaded (PNG, or JPEG when PNG encoding failed)

    bool operator==(const PendingImageAttachment &o) const { return id == o.id && pngData == o.pngData; }
};
