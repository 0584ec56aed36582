/*
 * Offers QML the chat screen's helper functions. Many calls forward to plain C++ helpers, and
 * structured results such as Markdown blocks, file cards, the spoken segment and the orb's state
 * are repacked into maps with string keys. Those keys are the interface to the callers, so
 * renaming one breaks its readers without a compile error. activeSegmentInfo() keeps one offset
 * map between calls, and the two scroll functions are inverses that must use the same scaling.
 */
#include "ui/chat/OrloChatLogic.h"

#include "records/OrloDisplayOffsetMap.h"
#include "records/OrloI18n.h"
#include "records/OrloTextSanitizer.h"
#include "store/conversation/OrloAttachmentStaging.h"
#include "store/OrloAppStore.h"
#include "ui/chat/OrloBubbleLogic.h"
#include "ui/chat/OrloHeroContent.h"
#include "ui/chat/OrloMarkdownBlockParser.h"
#include "ui/chat/OrloTableColumnFit.h"
#include "ui/chat/OrloVoiceSyncedSpan.h"

#include <QFile>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

QString alignmentName(OrloTableColumnAlignment a) {
    switch (a) {
    case OrloTableColumnAlignment::Center:
        return QStringLiteral("center");
    case OrloTableColumnAlignment::Trailing:
        return QStringLiteral("trailing");
    // Leading shares the final return, so a value outside the enum also comes out as "leading".
    case OrloTableColumnAlignment::Leading:
        break;
    }
    return QStringLiteral("leading");
}

// Builds one of two shapes, text or table. Readers must look at isTable first, since the keys of
// the other shape are absent.
QVariantMap blockMap(const OrloMarkdownBlock &block) {
    QVariantMap m{{QStringLiteral("isTable"), block.isTable()}, {QStringLiteral("blockId"), block.id}};
    if (!block.isTable()) {
        m.insert(QStringLiteral("content"), block.content);
        // Passed as a double, JavaScript's number type; whole numbers stay exact up to 2^53.
        m.insert(QStringLiteral("scalarStart"), double(block.scalarStart));
        return m;
    }
    const OrloMarkdownTableData &t = block.table;
    QVariantList alignments;
    for (OrloTableColumnAlignment a : t.alignments)
        alignments.append(alignmentName(a));
    QVariantList rows;
    // Each row goes in as a single variant holding a string list, so the rows stay nested.
    for (const QStringList &row : t.rows)
        rows.append(row);
    QVariantList widths;
    double total = 0;
    for (double w : OrloTableColumnFit::fittedWidths(t)) {
        widths.append(w);
        // A plain sum without gaps: columns of 80, 120 and 60 give 260.
        total += w;
    }
    m.insert(QStringLiteral("headers"), t.headers);
    m.insert(QStringLiteral("alignments"), alignments);
    m.insert(QStringLiteral("rows"), rows);
    m.insert(QStringLiteral("columnWidths"), widths);
    m.insert(QStringLiteral("totalWidth"), total);
    return m;
}

} // namespace

OrloChatLogic::OrloChatLogic(QObject *parent) : QObject(parent) {}

// Has the signature Qt expects of a QML singleton's factory.
OrloChatLogic *OrloChatLogic::create(QQmlEngine *, QJSEngine *) {
    auto *logic = new OrloChatLogic(nullptr);
    // The object has no parent to delete it, so it is handed to the JavaScript engine, which then
    // owns it.
    QQmlEngine::setObjectOwnership(logic, QQmlEngine::JavaScriptOwnership);
    return logic;
}

bool OrloChatLogic::isUserMessage(const OrloMessage &msg) {
    return OrloBubbleLogic::isUserMessage(msg);
}

bool OrloChatLogic::isAgentMessage(const OrloMessage &msg) {
    return OrloBubbleLogic::isAgentMessage(msg);
}

QString OrloChatLogic::senderLabel(const OrloMessage &msg, const QString &lang) {
    return OrloBubbleLogic::senderLabel(msg, lang);
}

QString OrloChatLogic::senderAccentName(const OrloMessage &msg) {
    return OrloBubbleLogic::senderAccentName(msg);
}

QStringList OrloChatLogic::effectiveImageIds(const OrloMessage &msg) {
    return OrloBubbleLogic::effectiveImageIds(msg);
}

bool OrloChatLogic::canReply(const OrloMessage &msg) {
    return OrloBubbleLogic::canReply(msg);
}

// Uses the same cleaning as spokenText() and canReply(), so what is shown, read aloud and open to
// reply stays in step.
QString OrloChatLogic::shownText(const OrloMessage &msg) {
    return OrloTextSanitizer::cleanForDisplay(msg.text);
}

QString OrloChatLogic::spokenText(const OrloMessage &msg, const QString &lang) {
    return OrloBubbleLogic::spokenText(msg, lang);
}

bool OrloChatLogic::hasSpokenReply(const OrloMessage &msg) {
    return !msg.allTtsIds().isEmpty();
}

bool OrloChatLogic::isPlayingMessage(const OrloMessage &msg, bool isPlayingTts, qint64 activeTtsId) {
    return isPlayingTts && msg.containsTtsId(activeTtsId);
}

QString OrloChatLogic::imageSource(const QString &imageId) {
    const QString id = imageId.trimmed();
    if (id.isEmpty())
        return {};
    // Encoding keeps characters such as "/", "?" and "#" in an id from being read as parts of the
    // URL: "a/b" becomes "a%2Fb".
    return QStringLiteral("image://orlo/") + QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// A single image gets one large tile, more get small tiles in two columns. For 3 images rows is (3
// + 1) / 2 = 2, and both width and height are 2 * 112 + 6 = 230. A count of 0 or less gives zero
// columns, rows, width and height, though the tile sizes stay filled in.
QVariantMap OrloChatLogic::imageBlockLayout(int count) {
    const bool single = count == 1;
    const int rows = single ? 1 : (count + 1) / 2;
    const double tileW = single ? 210 : 112;
    const double tileH = single ? 158 : 112;
    const double spacing = 6;
    const int columns = single ? 1 : (count > 1 ? 2 : 0);
    return {{QStringLiteral("columns"), columns},
            {QStringLiteral("rows"), count > 0 ? rows : 0},
            {QStringLiteral("tileWidth"), tileW},
            {QStringLiteral("tileHeight"), tileH},
            {QStringLiteral("spacing"), spacing},
            {QStringLiteral("width"), count <= 0 ? 0.0 : columns * tileW + (columns - 1) * spacing},
            {QStringLiteral("height"), count <= 0 ? 0.0 : rows * tileH + (rows - 1) * spacing}};
}

QVariantMap OrloChatLogic::fileCard(const OrloFileAttachment &file, const QStringList &downloadingIds,
                                    const QVariantMap &downloadedUrls, const QString &lang) {
    // An id that isn't in the map gives an empty URL. That one, like any URL that isn't a local
    // file, leaves localPath empty, and the card then counts as not ready.
    const QUrl url = downloadedUrls.value(file.id).toUrl();
    const QString localPath = url.isLocalFile() ? url.toLocalFile() : QString();
    const OrloBubbleLogic::FileCardState s =
        OrloBubbleLogic::fileCardState(file, downloadingIds.contains(file.id), localPath);
    // localUrl is passed on only if the file was found on disk in this call, so a leftover entry
    // in downloadedUrls doesn't reach the caller.
    return {{QStringLiteral("isLocal"), s.isLocal},
            {QStringLiteral("isDownloading"), s.isDownloading},
            {QStringLiteral("isReady"), s.isReady},
            {QStringLiteral("sizeText"), s.sizeText},
            {QStringLiteral("statusText"), OrloI18n::t(s.statusKey, lang)},
            {QStringLiteral("trailingIcon"), s.trailingIcon},
            {QStringLiteral("tappable"), s.tappable},
            {QStringLiteral("localUrl"), s.isReady ? url : QUrl()}};
}

QVariantList OrloChatLogic::markdownBlocks(const QString &text) {
    QVariantList out;
    const std::optional<OrloMarkdownBlocks> blocks = OrloMarkdownBlockParser::cachedBlocks(text);
    // Without parsed blocks the list is empty; unlike spokenText(), nothing here falls back to the
    // whole text.
    if (!blocks)
        return out;
    for (const OrloMarkdownBlock &b : *blocks)
        out.append(blockMap(b));
    return out;
}

QFont OrloChatLogic::tableFont(bool header) {
    return header ? OrloTableColumnFit::headerFont() : OrloTableColumnFit::cellFont();
}

QVariantMap OrloChatLogic::activeSegmentInfo(bool isPlaying, qint64 activeTtsId, const OrloMessage &msg,
                                             const QString &text, const QVariant &baseScalarOffset) {
    // Checked before the cache is touched, so messages that aren't playing can't push out the map
    // of the one that is.
    if (!isPlaying || !msg.containsTtsId(activeTtsId))
        return {};
    // Every text view of the playing message asks at each clip change; one map serves them all.
    static QString cachedFor;
    // The map belongs to the text in cachedFor, and the two must change together. They are shared
    // by all instances without a lock, so calls have to stay on one thread.
    static OrloDisplayOffsetMap cleaning = OrloDisplayOffsetMap::forCleaning(QString());
    if (cachedFor != msg.text) {
        cleaning = OrloDisplayOffsetMap::forCleaning(msg.text);
        cachedFor = msg.text;
    }
    std::optional<qint64> base;
    // undefined or null from QML means no base offset, which is kept distinct from an offset of 0.
    if (baseScalarOffset.isValid() && !baseScalarOffset.isNull())
        base = qint64(baseScalarOffset.toDouble());
    const std::optional<OrloVoiceSyncedSpan::Info> info =
        OrloVoiceSyncedSpan::activeSegmentInfo(isPlaying, activeTtsId, msg, text, base, &cleaning);
    if (!info)
        return {};
    return {{QStringLiteral("key"), info->key},
            {QStringLiteral("lower"), double(info->lower)},
            {QStringLiteral("upper"), double(info->upper)}};
}

QString OrloChatLogic::sharedFileName(const QUrl &fileUrl) {
    return OrloAttachmentStaging::nameOfDownloadedFile(fileUrl.fileName());
}

bool OrloChatLogic::moduleHasView(const QString &name) {
    // Allows letters, digits and underscores after a leading letter, so a name can't contain a
    // path: "ChatView" passes, "../ChatView" doesn't. The file must then also exist in the
    // module's resources.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    return plain.match(name).hasMatch() &&
           QFile::exists(QStringLiteral(":/qt/qml/Ovalin/") + name + QStringLiteral(".qml"));
}

QVariantMap OrloChatLogic::scrollHandle(double trackLength, double viewLength, double contentLength,
                                        double contentPos) {
    // Written as negated comparisons so that NaN fails too. Content that fits the view gives a
    // handle of size 0.
    if (!(trackLength > 0) || !(viewLength > 0) || !(contentLength > viewLength)) {
        return {{QStringLiteral("position"), 0.0}, {QStringLiteral("size"), 0.0}};
    }
    const double ratio = viewLength / contentLength;
    // clamp() would let NaN through, so a position that isn't finite counts as the top.
    const double at = std::isfinite(contentPos) ? contentPos : 0.0;
    // With a track of 200, a view of 100 and content of 400, ratio is 0.25; contentPos 150 gives
    // start 0.375, hence position 75 and size 50. The upper limit 1 - ratio keeps the handle's end
    // on the track when the content is pulled past its end.
    const double start = std::clamp(at / contentLength, 0.0, 1.0 - ratio);
    return {{QStringLiteral("position"), start * trackLength}, {QStringLiteral("size"), ratio * trackLength}};
}

double OrloChatLogic::scrollContentAt(double handlePos, double trackLength, double viewLength,
                                      double contentLength) {
    if (!(trackLength > 0) || !(contentLength > viewLength)) {
        return 0.0;
    }
    const double at = std::isfinite(handlePos) ? handlePos : 0.0;
    // Undoes scrollHandle(): in the same example position 75 gives 75 / 200 * 400 = 150. The
    // result stops at 300, where the last part of the content fills the view.
    return std::clamp(at / trackLength * contentLength, 0.0, contentLength - viewLength);
}

// Builds the URL without checking the name or the file; moduleHasView() is the test to make first.
QUrl OrloChatLogic::moduleViewUrl(const QString &name) {
    return QUrl(QStringLiteral("qrc:/qt/qml/Ovalin/") + name + QStringLiteral(".qml"));
}

QColor OrloChatLogic::withAlpha(const QColor &color, double alpha) {
    QColor c = color;
    // Replaces the colour's own alpha and doesn't multiply it. Values outside 0 to 1 are clamped,
    // so 1.5 gives an opaque colour.
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

bool OrloChatLogic::isIdeMode(const QString &chatTargetMode) {
    return OrloHeroContent::isIdeMode(chatTargetMode);
}

QVariantList OrloChatLogic::suggestions(const QString &lang, bool ideMode) {
    return OrloHeroContent::suggestionsForQml(lang, ideMode);
}

QString OrloChatLogic::headlineKey(bool paired, bool ideMode) {
    return OrloHeroContent::headlineKey(paired, ideMode);
}

QString OrloChatLogic::subtitleKey(bool paired, bool ideMode) {
    return OrloHeroContent::subtitleKey(paired, ideMode);
}

QVariantMap OrloChatLogic::orbState(bool paired, bool ideMode, bool recording, bool serverBusy,
                                    bool playingTts, const QVariantList &inputLevels) {
    QList<float> levels;
    levels.reserve(inputLevels.size());
    // An entry that can't be read as a number becomes 0, so the list keeps its length.
    for (const QVariant &v : inputLevels)
        levels.append(float(v.toDouble()));
    const OrloHeroContent::OrbState s =
        OrloHeroContent::orbState(paired, ideMode, recording, serverBusy, playingTts, levels);
    return {{QStringLiteral("haloState"), s.haloState},
            {QStringLiteral("intensity"), s.intensity},
            {QStringLiteral("icon"), s.icon},
            {QStringLiteral("iconColor"), s.iconColor},
            {QStringLiteral("label"), s.label}};
}

void OrloChatLogic::stagePickedImages(QObject *store, const QVariantList &images) {
    // The cast gives null for a null pointer or an object of another class, and the call then does
    // nothing.
    auto *appStore = qobject_cast<OrloAppStore *>(store);
    if (!appStore) {
        return;
    }
    for (const QVariant &image : images) {
        // value() returns an empty image for a type it can't convert, and that would be staged as
        // well. Testing the exact type skips such entries while the rest still go through in
        // order.
        if (image.metaType() == QMetaType::fromType<QImage>()) {
            appStore->addPendingImage(image.value<QImage>());
        }
    }
}
