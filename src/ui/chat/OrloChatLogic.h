#pragma once

#include "records/OrloFileAttachment.h"
#include "records/OrloMessage.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

class QQmlEngine;
class QJSEngine;

// The chat screen's decisions as QML sees them: who sent a message, what a bubble shows, the state of a
// file card, the empty conversation's texts and orb, and the blocks of a reply with tables. Everything
// here forwards to the tested pure functions; the views only draw what it answers.
//
//   import Ovalin
//   Text { text: OrloChatLogic.senderLabel(message, root.lang) }
class OrloChatLogic : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Not default-constructible on purpose: the engine then makes the instance through create().
    explicit OrloChatLogic(QObject *parent);
    static OrloChatLogic *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // Bubbles.
    Q_INVOKABLE static bool isUserMessage(const OrloMessage &msg);
    Q_INVOKABLE static bool isAgentMessage(const OrloMessage &msg);
    Q_INVOKABLE static QString senderLabel(const OrloMessage &msg, const QString &lang);
    // The palette colour name of the sender ("accentCyan", "accentIndigo", "accentAmber").
    Q_INVOKABLE static QString senderAccentName(const OrloMessage &msg);
    Q_INVOKABLE static QStringList effectiveImageIds(const OrloMessage &msg);
    Q_INVOKABLE static bool canReply(const OrloMessage &msg);
    // The text a bubble shows: the message cleaned for display.
    Q_INVOKABLE static QString shownText(const OrloMessage &msg);
    Q_INVOKABLE static QString spokenText(const OrloMessage &msg, const QString &lang);
    Q_INVOKABLE static bool hasSpokenReply(const OrloMessage &msg);
    // One of the message's clips is playing on the phone.
    Q_INVOKABLE static bool isPlayingMessage(const OrloMessage &msg, bool isPlayingTts, qint64 activeTtsId);
    // "image://orlo/<id>" for an image the store holds, the id percent-encoded.
    Q_INVOKABLE static QString imageSource(const QString &imageId);
    // Tiles of an image block: one 210 x 158 tile, or 112 x 112 tiles two to a row.
    Q_INVOKABLE static QVariantMap imageBlockLayout(int count);

    // What a file card shows: isLocal, isDownloading, isReady, sizeText, statusText, trailingIcon,
    // tappable and localUrl (the downloaded copy, when there is one).
    Q_INVOKABLE static QVariantMap fileCard(const OrloFileAttachment &file, const QStringList &downloadingIds,
                                            const QVariantMap &downloadedUrls, const QString &lang);

    // A reply cut into prose and table blocks, or an empty list when it has no table. Each entry is a
    // map: isTable, blockId, and content and scalarStart (prose) or headers, alignments ("leading",
    // "center", "trailing"), rows, columnWidths and totalWidth (table).
    Q_INVOKABLE static QVariantList markdownBlocks(const QString &text);
    // The font of a table card's header cells (true) or data cells, the one their widths are measured in.
    Q_INVOKABLE static QFont tableFont(bool header);
    // A table's sideways scroll bar: the handle along a track of trackLength for a view of viewLength
    // over content of contentLength scrolled to contentPos, as {"position", "size"} in track units
    // (size 0 when everything is in view).
    Q_INVOKABLE static QVariantMap scrollHandle(double trackLength, double viewLength, double contentLength,
                                                double contentPos);
    // The content position that puts the handle's start at handlePos of the same track.
    Q_INVOKABLE static double scrollContentAt(double handlePos, double trackLength, double viewLength,
                                              double contentLength);

    // The spoken span of a shown piece of a message ({key, lower, upper} in Unicode scalars of `text`),
    // or an empty map. `text` is the whole shown message (baseScalarOffset null or undefined) or a prose
    // block starting that many scalars into it. The clip's segment, counted in the text as received, is
    // carried through the display cleaning first.
    Q_INVOKABLE static QVariantMap activeSegmentInfo(bool isPlaying, qint64 activeTtsId,
                                                     const OrloMessage &msg, const QString &text,
                                                     const QVariant &baseScalarOffset);

    // The name a downloaded file is shown under: its local name without the prefix that keeps
    // downloads apart ("ovalin_file_<id>_<hash>_").
    Q_INVOKABLE static QString sharedFileName(const QUrl &fileUrl);

    // Whether module Ovalin has a QML view of that name (views of other screens plug in this way).
    Q_INVOKABLE static bool moduleHasView(const QString &name);
    // Its URL ("qrc:/qt/qml/Ovalin/<name>.qml").
    Q_INVOKABLE static QUrl moduleViewUrl(const QString &name);
    // Stages a picker's images (QImage values) on the store, in their order, in one call: a handler
    // that staged them one by one could find the later ones already released by the engine (images are
    // scarce resources to QML) once the first staging had updated the views.
    Q_INVOKABLE static void stagePickedImages(QObject *store, const QVariantList &images);

    // The colour at an opacity (colours of the palette are opaque).
    Q_INVOKABLE static QColor withAlpha(const QColor &color, double alpha);

    // Empty conversation.
    Q_INVOKABLE static bool isIdeMode(const QString &chatTargetMode);
    Q_INVOKABLE static QVariantList suggestions(const QString &lang, bool ideMode);
    Q_INVOKABLE static QString headlineKey(bool paired, bool ideMode);
    Q_INVOKABLE static QString subtitleKey(bool paired, bool ideMode);
    // The orb: haloState, intensity, icon, iconColor (palette colour name), label.
    Q_INVOKABLE static QVariantMap orbState(bool paired, bool ideMode, bool recording, bool serverBusy,
                                            bool playingTts, const QVariantList &inputLevels);
};
