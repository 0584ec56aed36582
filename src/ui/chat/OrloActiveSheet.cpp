/*
 * Builds sheet values and derives the strings that identify them. The payload factories start from
 * plain() and fill in only the fields of their kind, leaving the rest at their defaults. One table
 * ties kinds to names for lookup in both directions, and id() adds the payload's key to the name,
 * which lets equality tell two sheets of one kind apart.
 */
#include "ui/chat/OrloActiveSheet.h"

#include "store/conversation/OrloAttachmentStaging.h"

#include <array>

namespace {

struct KindName {
    OrloActiveSheet::Kind kind;
    const char16_t *name;
};

// A new kind needs a row here and a larger count; without a row kindName() returns an empty string
// for it and plainFromName() can't find it.
constexpr std::array<KindName, 12> kKindNames{{
    {OrloActiveSheet::Kind::editAttachment, u"editAttachment"},
    {OrloActiveSheet::Kind::previewChatImage, u"previewChatImage"},
    {OrloActiveSheet::Kind::shareFile, u"shareFile"},
    {OrloActiveSheet::Kind::legal, u"legal"},
    {OrloActiveSheet::Kind::settings, u"settings"},
    {OrloActiveSheet::Kind::qrScanner, u"qrScanner"},
    {OrloActiveSheet::Kind::manualPairing, u"manualPairing"},
    {OrloActiveSheet::Kind::photoPicker, u"photoPicker"},
    {OrloActiveSheet::Kind::videoPicker, u"videoPicker"},
    {OrloActiveSheet::Kind::cameraPicker, u"cameraPicker"},
    {OrloActiveSheet::Kind::revokeDevices, u"revokeDevices"},
    {OrloActiveSheet::Kind::feedback, u"feedback"},
}};

// Kinds that carry data beyond the kind itself. plainFromName() turns them away, so a name alone
// can't produce a sheet with its payload unset.
bool hasPayload(OrloActiveSheet::Kind kind) {
    using K = OrloActiveSheet::Kind;
    return kind == K::editAttachment || kind == K::previewChatImage || kind == K::shareFile ||
           kind == K::legal;
}

} // namespace

// Accepts payload kinds as well, because the factories below call it first and then fill in the
// data.
OrloActiveSheet OrloActiveSheet::plain(Kind kind) {
    OrloActiveSheet s;
    s.kind = kind;
    return s;
}

OrloActiveSheet OrloActiveSheet::editAttachment(const PendingImageAttachment &attachment) {
    OrloActiveSheet s = plain(Kind::editAttachment);
    s.attachment = attachment;
    return s;
}

OrloActiveSheet OrloActiveSheet::previewChatImage(const QString &imageId, const QImage &image) {
    OrloActiveSheet s = plain(Kind::previewChatImage);
    s.imageId = imageId;
    // The image takes no part in id(), so two previews with one imageId compare equal even if
    // their pixels differ.
    s.image = image;
    return s;
}

OrloActiveSheet OrloActiveSheet::shareFile(const QUrl &url) {
    OrloActiveSheet s = plain(Kind::shareFile);
    s.url = url;
    return s;
}

OrloActiveSheet OrloActiveSheet::legal(OrloLegalMode mode) {
    OrloActiveSheet s = plain(Kind::legal);
    s.legalMode = mode;
    return s;
}

std::optional<OrloActiveSheet> OrloActiveSheet::plainFromName(const QString &name) {
    for (const KindName &k : kKindNames) {
        // The match is exact and case-sensitive: "settings" gives a sheet, "Settings" and "legal"
        // give nothing.
        if (name == QStringView(k.name) && !hasPayload(k.kind)) {
            return plain(k.kind);
        }
    }
    return std::nullopt;
}

QString OrloActiveSheet::kindName() const {
    for (const KindName &k : kKindNames) {
        if (k.kind == kind) {
            return QString::fromUtf16(k.name);
        }
    }
    return {};
}

QString OrloActiveSheet::attachmentId() const {
    // The same upper-case text the store gives staged items everywhere else.
    return kind == Kind::editAttachment ? OrloAttachmentStaging::uuidText(attachment.id) : QString();
}

QString OrloActiveSheet::id() const {
    switch (kind) {
    case Kind::editAttachment:
        return QStringLiteral("editAttachment_") + attachmentId();
    case Kind::previewChatImage:
        return QStringLiteral("previewChatImage_") + imageId;
    case Kind::shareFile:
        return QStringLiteral("shareFile_") + url.fileName();
    case Kind::legal:
        return QStringLiteral("legal_") + legalModeName();
    // For a kind without payload the name is the whole id, so two such sheets are equal when their
    // kinds are. A new payload kind also lands here until it gets its own case.
    default:
        return kindName();
    }
}
