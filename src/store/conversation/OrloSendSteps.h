#pragma once

// The steps a typed send and a spoken one share: the staged images go up first and are marked in
// the caption, a video is compressed (and can be cancelled while it is) before it goes up, the staged
// file follows, and a reply id the PC gives back is queued for speaking by one rule.

#include "records/OrloMessage.h"
#include "records/PendingFileAttachment.h"
#include "records/PendingImageAttachment.h"
#include "records/PendingVideoAttachment.h"
#include "store/conversation/OrloUploadTypes.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

class OrloAppStore;

namespace OrloSendSteps {

// What a send with a video or a file works on, taken when the send starts.
struct Attachments {
    QList<PendingImageAttachment> images;
    QStringList localImageIds; // the bubble's pictures in the image cache, dropped once the images went up
    std::optional<PendingVideoAttachment> video;
    std::optional<PendingFileAttachment> file;
    QString text; // typed text or transcript, after the image markers
    QString cid;
    qint64 optimisticId = 0;
    bool showStages = false; // the status line names compressing and uploading
};

double nowSeconds();
bool isVi(const OrloAppStore *store);
// The toast for staged pictures the PC did not take.
QString imageUploadFailedText(const OrloAppStore *store);
QString translated(const OrloAppStore *store, const char *key);
QString localPathOf(const QUrl &url);
void deleteQuietly(const QUrl &url);

// The shown messages that came from the PC (the optimistic ones have negative ids).
QList<OrloMessage> serverMessagesOf(const OrloAppStore *store);
void removeOptimistic(OrloAppStore *store, const QString &cid, qint64 id);

// A reply id is recorded once; it is queued only when the phone plays replies and the PC speaks them.
void applySpokenReplyRule(OrloAppStore *store, qint64 ttsId);

// Uploads the images one after another and caches each under the PC's id; a failed one is skipped.
// The local ids leave the image cache afterwards. Nothing when the store went away meanwhile.
QCoro::Task<std::optional<QStringList>>
uploadStagedImages(QPointer<OrloAppStore> self, QList<PendingImageAttachment> images, QStringList localIds);

// The image markers, then the text; the text alone when no image went through.
QString captionOf(const QStringList &uploaded, const QString &text);

// Sends a staged video (with the images and then the file beside it), or a staged file with the images.
QCoro::Task<> sendVideo(QPointer<OrloAppStore> self, Attachments parts);
QCoro::Task<> sendFile(QPointer<OrloAppStore> self, Attachments parts);

} // namespace OrloSendSteps
