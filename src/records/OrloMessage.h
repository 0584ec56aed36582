#pragma once

#include "records/OrloFileAttachment.h"
#include "records/OrloTtsSegment.h"

#include <optional>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// Half-open range of Unicode-scalar offsets into a message text.
struct OrloScalarRange {
    qint64 lower = 0;
    qint64 upper = 0;

    bool operator==(const OrloScalarRange &) const = default;
};

// One chat message as the phone holds it. Build it with the full constructor: it normalises the clip
// ids (only positive ids, each once, a positive main clip first).
struct OrloMessage {
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(double ts MEMBER ts)
    Q_PROPERTY(QString role MEMBER role)
    Q_PROPERTY(QString source MEMBER source)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(qint64 ttsId MEMBER ttsId)
    Q_PROPERTY(QList<qint64> ttsIds MEMBER ttsIds)
    Q_PROPERTY(QString imageId MEMBER imageId)
    Q_PROPERTY(QStringList imageIds MEMBER imageIds)
    Q_PROPERTY(QString videoId MEMBER videoId)
    Q_PROPERTY(QList<OrloTtsSegment> ttsSegments MEMBER ttsSegments)
    Q_PROPERTY(QList<OrloFileAttachment> files MEMBER files)
    // For QML, which has no optional: the quoted text, empty when the message quotes none.
    Q_PROPERTY(QString replyToTextOrEmpty READ replyToTextOrEmpty)
    Q_PROPERTY(bool hasReplyToText READ hasReplyToText)
public:
    qint64 id = 0;  // negative for an optimistic message that exists only on the phone
    double ts = 0;  // seconds since 1970, or milliseconds when above 1e11
    QString role;   // "user" for the user's own messages
    QString source; // "text", "voice", "antigravity", ...
    QString text;
    qint64 ttsId = 0;
    QList<qint64> ttsIds;
    QList<OrloTtsSegment> ttsSegments;
    QString imageId;
    QStringList imageIds;
    QList<OrloFileAttachment> files;
    std::optional<QString> replyToText;
    QString videoId;

    OrloMessage() = default;
    OrloMessage(qint64 id, double ts, QString role, QString source, QString text, qint64 ttsId,
                QList<qint64> ttsIds, QList<OrloTtsSegment> ttsSegments, QString imageId,
                QStringList imageIds, QList<OrloFileAttachment> files, std::optional<QString> replyToText,
                QString videoId);

    // Every positive clip id once: ttsIds in order (ttsId first when it is not among them), then the
    // ids of the segments.
    QList<qint64> allTtsIds() const;
    Q_INVOKABLE bool containsTtsId(qint64 clipId) const;
    // The stretch of text (in Unicode scalars) that one clip speaks, for highlighting.
    std::optional<OrloScalarRange> segmentRange(qint64 clipId) const;

    QString replyToTextOrEmpty() const { return replyToText.value_or(QString()); }
    bool hasReplyToText() const { return replyToText.has_value(); }

    bool operator==(const OrloMessage &) const = default;
};
