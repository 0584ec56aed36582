#pragma once

#include <QObject>
#include <QString>

// A file carried by a message. Ids of files still being sent begin with "local_".
struct OrloFileAttachment {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(qint64 size MEMBER size)
    Q_PROPERTY(QString mime MEMBER mime)
public:
    QString id;
    QString name;
    qint64 size = 0;
    QString mime;

    bool operator==(const OrloFileAttachment &) const = default;
};
