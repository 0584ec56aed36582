#pragma once

#include "records/OrloLegalMode.h"
#include "records/PendingImageAttachment.h"

#include <QObject>
#include <QString>
#include <QUrl>

// The sheet shown over the chat screen. Its id is what the presentation compares: a new value with
// another id replaces the shown sheet, one with the same id leaves it in place.
struct OrloActiveSheet {
    Q_GADGET
    Q_PROPERTY(QString kind READ kindName CONSTANT)
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QUrl url MEMBER url)
    Q_PROPERTY(QString imageId MEMBER imageId)
    Q_PROPERTY(QString attachmentId READ attachmentId CONSTANT)
    Q_PROPERTY(QString legalMode READ legalModeName CONSTANT)

public:
    enum class Kind {
        editAttachment,
        previewChatImage,
        shareFile,
        legal,
        settings,
        qrScanner,
        manualPairing,
        photoPicker,
        videoPicker,
        cameraPicker,
        revokeDevices,
        feedback,
    };

    Kind kind = Kind::settings;
    PendingImageAttachment attachment; // editAttachment
    QString imageId;                   // previewChatImage
    QImage image;                      // previewChatImage
    QUrl url;                          // shareFile
    OrloLegalMode legalMode = OrloLegalMode::terms;

    static OrloActiveSheet plain(Kind kind);
    static OrloActiveSheet editAttachment(const PendingImageAttachment &attachment);
    static OrloActiveSheet previewChatImage(const QString &imageId, const QImage &image);
    static OrloActiveSheet shareFile(const QUrl &url);
    static OrloActiveSheet legal(OrloLegalMode mode);

    // The case named as in code ("qrScanner", ...); nothing for an unknown name or a case with a payload.
    static std::optional<OrloActiveSheet> plainFromName(const QString &name);

    QString id() const;
    QString kindName() const;
    QString attachmentId() const;
    QString legalModeName() const { return OrloLegalModes::rawValue(legalMode); }

    bool operator==(const OrloActiveSheet &o) const { return id() == o.id(); }
};
