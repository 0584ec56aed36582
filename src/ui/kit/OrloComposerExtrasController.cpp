/*
 * Turns the store's staged attachments, upload progress and reply quote into ready-made texts,
 * values and section lists for QML. Static functions hold the rules and work only on their
 * arguments, while the getters read the store at the moment of the call and pass the result, with
 * the current language where a text needs it, to those rules. No state is kept here: a tap goes to
 * the store, and the store's change signals come back through followStore as one derivedChanged,
 * which makes QML read the getters again. The getters that need a store test it first and fall
 * back to empty or zero values.
 */
#include "ui/kit/OrloComposerExtrasController.h"

#include "platform/OrloHaptics.h"
#include "records/OrloI18n.h"
#include "records/OrloTextSanitizer.h"
#include "store/conversation/OrloVideoHelper.h"
#include "store/OrloAppStore.h"

#include <QRegularExpression>
#include <QVariantMap>

#include <cmath>

OrloComposerExtrasController::OrloComposerExtrasController(QObject *parent)
    : OrloStoreViewController(parent) {}

// ---- Rules ----

QVariantList OrloComposerExtrasController::menuItemsFor(const QString &lang) {
    struct Item {
        const char *key;
        const char *symbol;
        const char *action;
    };
    // The order here is the order in the menu. The key does double duty: it is the lookup key for
    // the title and is also handed out untranslated as titleKey.
    static constexpr Item kItems[] = {
        {"Photo Library", "photo.on.rectangle.angled", "pickPhotoLibrary"},
        {"Take Photo", "camera.fill", "pickCamera"},
        {"attach_video_menu", "video.fill", "pickVideo"},
        {"attach_file_menu", "doc.fill", "pickFile"},
    };
    QVariantList out;
    for (const Item &item : kItems) {
        const QString key = QString::fromLatin1(item.key);
        out.append(QVariantMap{
            {QStringLiteral("titleKey"), key},
            {QStringLiteral("title"), OrloI18n::t(key, lang)},
            {QStringLiteral("symbol"), QString::fromLatin1(item.symbol)},
            {QStringLiteral("action"), QString::fromLatin1(item.action)},
        });
    }
    return out;
}

// The comparison is case-sensitive, so "User" or an empty role gives "Orlo", which is not
// translated.
QString OrloComposerExtrasController::quoteAuthorFor(const QString &role, const QString &lang) {
    return role == QLatin1String("user") ? OrloI18n::t(QStringLiteral("You"), lang) : QStringLiteral("Orlo");
}

QString OrloComposerExtrasController::quoteLineFor(const QString &text) {
    // The blanks around a run of breaks are swallowed with it, so "one  \n\n  two" becomes "one
    // two" with a single blank. The two code points are Unicode's line and paragraph separators.
    // Being static, the pattern is built once.
    static const QRegularExpression breaks(QStringLiteral("\\s*[\\r\\n\\x{2028}\\x{2029}]+\\s*"));
    // Cleaning comes first so that breaks still present in its result are folded too.
    QString line = OrloTextSanitizer::cleanForDisplay(text);
    line.replace(breaks, QStringLiteral(" "));
    return line;
}

// Tests the same conditions as stripSectionsFor. A new section needs its condition in both, or the
// strip would stay hidden with content or show up empty.
bool OrloComposerExtrasController::stripVisibleFor(const StripInputs &in) {
    return in.imageCount > 0 || in.hasVideo || in.hasFile || in.isCompressingVideo ||
           in.videoUploadProgress.has_value() || in.fileUploadProgress.has_value();
}

QStringList OrloComposerExtrasController::stripSectionsFor(const StripInputs &in) {
    QStringList out;
    // Compressing and uploading share one row, so having both at once still adds it once. The
    // optional is tested for presence, so a progress of 0.0 already shows the row.
    if (in.isCompressingVideo || in.videoUploadProgress) {
        out << QStringLiteral("videoProgress");
    }
    if (in.fileUploadProgress) {
        out << QStringLiteral("fileProgress");
    }
    if (in.hasFile) {
        out << QStringLiteral("fileCard");
    }
    if (in.hasVideo) {
        out << QStringLiteral("videoCard");
    }
    if (in.imageCount > 0) {
        out << QStringLiteral("imageHeader") << QStringLiteral("imageTray");
    }
    return out;
}

QString OrloComposerExtrasController::percentText(double progress) {
    const double percent = progress * 100.0;
    // Tested after the multiplication, so infinity is caught as well as NaN; converting either to
    // an integer below would be undefined. For a normal value, 0.125 becomes 12.5 and shows as
    // "13%".
    if (!std::isfinite(percent)) {
        return QStringLiteral("0%");
    }
    // std::round takes halves away from zero.
    return QString::number(static_cast<qint64>(std::round(percent))) + u'%';
}

// Infinity also counts as not a number here; finite values pass through unchanged, with no
// clamping to 0..1.
double OrloComposerExtrasController::barValue(double progress) {
    return std::isfinite(progress) ? progress : 0.0;
}

QString OrloComposerExtrasController::metaLine(const QString &badgeKey, qint64 bytes, const QString &lang) {
    return OrloI18n::t(badgeKey, lang) + QStringLiteral(" \u00B7 ") + OrloVideoHelper::formatByteSize(bytes);
}

QString OrloComposerExtrasController::imageHeaderFor(int count, const QString &lang) {
    return QString::number(count) + u'/' + QString::number(kMaxImages) + u' ' +
           OrloI18n::t(QStringLiteral("photos"), lang);
}

// ---- Fields ----

void OrloComposerExtrasController::followStore(OrloSignalWatch &watch, OrloAppStore &store) {
    watch.watch(
        &store, this, [this] { emit derivedChanged(); }, &OrloAppStore::pendingAttachmentsChanged,
        &OrloAppStore::pendingVideoChanged, &OrloAppStore::pendingFileChanged,
        &OrloAppStore::activeReplyQuoteChanged, &OrloAppStore::isCompressingVideoChanged,
        &OrloAppStore::videoUploadProgressChanged, &OrloAppStore::fileUploadProgressChanged);
}

// ---- Derived ----

bool OrloComposerExtrasController::quoteVisible() const {
    return m_store && m_store->activeReplyQuote().has_value();
}

// quoteVisible covers both a missing store and an empty optional, which is what makes the
// dereference valid. quoteText relies on it in the same way.
QString OrloComposerExtrasController::quoteAuthor() const {
    return quoteVisible() ? quoteAuthorFor(m_store->activeReplyQuote()->role, m_lang) : QString();
}

QString OrloComposerExtrasController::quoteText() const {
    return quoteVisible() ? quoteLineFor(m_store->activeReplyQuote()->text) : QString();
}

// Without a store the defaults stand: nothing staged and nothing running, so the strip is hidden
// and has no sections.
OrloComposerExtrasController::StripInputs OrloComposerExtrasController::stripInputs() const {
    StripInputs in;
    if (m_store) {
        in.isCompressingVideo = m_store->isCompressingVideo();
        in.videoUploadProgress = m_store->videoUploadProgress();
        in.fileUploadProgress = m_store->fileUploadProgress();
        in.hasFile = m_store->pendingFile().has_value();
        in.hasVideo = m_store->pendingVideo().has_value();
        in.imageCount = int(m_store->pendingAttachments().size());
    }
    return in;
}

bool OrloComposerExtrasController::videoProgressIndeterminate() const {
    return m_store && m_store->isCompressingVideo();
}

double OrloComposerExtrasController::videoProgressValue() const {
    return m_store ? barValue(m_store->videoUploadProgress().value_or(0.0)) : 0.0;
}

QString OrloComposerExtrasController::videoProgressLabel() const {
    if (!m_store) {
        return {};
    }
    // Compressing is tested before the upload progress, so its status text wins if both are set.
    // This matches videoProgressIndeterminate, which looks at compressing alone.
    if (m_store->isCompressingVideo()) {
        return OrloI18n::t(QStringLiteral("video_compressing_status"), m_lang);
    }
    return m_store->videoUploadProgress() ? percentText(*m_store->videoUploadProgress()) : QString();
}

double OrloComposerExtrasController::fileProgressValue() const {
    return m_store ? barValue(m_store->fileUploadProgress().value_or(0.0)) : 0.0;
}

// Empty only when there is no store or no upload progress; an upload standing at 0.0 reads "0%".
QString OrloComposerExtrasController::fileProgressLabel() const {
    return m_store && m_store->fileUploadProgress() ? percentText(*m_store->fileUploadProgress()) : QString();
}

QString OrloComposerExtrasController::cancelUploadText() const {
    return OrloI18n::t(QStringLiteral("video_cancel_upload"), m_lang);
}

QString OrloComposerExtrasController::fileName() const {
    return m_store && m_store->pendingFile() ? m_store->pendingFile()->fileName : QString();
}

QString OrloComposerExtrasController::fileMeta() const {
    return m_store && m_store->pendingFile()
               ? metaLine(QStringLiteral("file_attached_badge"), m_store->pendingFile()->fileSize, m_lang)
               : QString();
}

QString OrloComposerExtrasController::videoName() const {
    return m_store && m_store->pendingVideo() ? m_store->pendingVideo()->fileName : QString();
}

QString OrloComposerExtrasController::videoMeta() const {
    return m_store && m_store->pendingVideo() ? metaLine(QStringLiteral("video_attached_badge"),
                                                         m_store->pendingVideo()->originalBytes, m_lang)
                                              : QString();
}

QString OrloComposerExtrasController::videoThumbnail() const {
    if (!m_store) {
        return {};
    }
    const QVariant info = m_store->pendingVideoInfo();
    // Each missing step ends in an empty string: a null variant here, and a variant that is no map
    // or lacks the key through Qt's default conversions.
    return info.isNull() ? QString() : info.toMap().value(QStringLiteral("thumbnail")).toString();
}

// With a store but no pictures this still gives a "0/10" text; it is stripSectionsFor that leaves
// the header out at a count of zero.
QString OrloComposerExtrasController::imageHeader() const {
    return m_store ? imageHeaderFor(int(m_store->pendingAttachments().size()), m_lang) : QString();
}

// ---- Taps ----

void OrloComposerExtrasController::menuItemChosen() {
    OrloHaptics::lightImpact();
}

// The haptic comes before the store test, so the tap is felt even without a store. The other taps
// that go to the store keep this order.
void OrloComposerExtrasController::closeQuote() {
    OrloHaptics::lightImpact();
    if (m_store) {
        m_store->setActiveReplyQuote(std::nullopt);
    }
}

void OrloComposerExtrasController::cancelVideoUpload() {
    OrloHaptics::lightImpact();
    if (m_store) {
        m_store->cancelVideoUpload();
    }
}

void OrloComposerExtrasController::cancelFileUpload() {
    OrloHaptics::lightImpact();
    if (m_store) {
        m_store->cancelFileUpload();
    }
}

void OrloComposerExtrasController::removeFile() {
    OrloHaptics::lightImpact();
    if (m_store) {
        m_store->clearPendingFile();
    }
}

void OrloComposerExtrasController::removeVideo() {
    OrloHaptics::lightImpact();
    if (m_store) {
        m_store->clearPendingVideo();
    }
}

// The picture is named by its id, not by its place in the tray, so the request does not depend on
// the current order.
void OrloComposerExtrasController::removeImage(const QString &attachmentId) {
    OrloHaptics::lightImpact();
    if (m_store) {
        m_store->removePendingImage(attachmentId);
    }
}

void OrloComposerExtrasController::imageChosen() {
    OrloHaptics::lightImpact();
}
