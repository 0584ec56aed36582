#pragma once

#include "records/OrloFileAttachment.h"
#include "records/OrloMessage.h"

#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QStringList>

// Decisions of a message bubble, kept out of the view so they can be tested as tables.
namespace OrloBubbleLogic {

// Role trimmed and lower-cased equal to "user".
bool isUserMessage(const OrloMessage &msg);
// Role "antigravity", "ag" or "agent", or a source containing "antigravity" or "agent" (any case).
bool isAgentMessage(const OrloMessage &msg);
// "You" (translated) for the user, else the untranslated "Antigravity" or "Orlo".
QString senderLabel(const OrloMessage &msg, const QString &lang);
// The palette colour name of the sender: accentCyan, accentIndigo or accentAmber.
QString senderAccentName(const OrloMessage &msg);

// What a screen reader reads for a message: who spoke, then its shown text, with each table read row by
// row ("Day: Sat, Stop: Park gate"), since a line of pipes means nothing when heard.
QString spokenText(const OrloMessage &msg, const QString &lang);

// imageIds trimmed, blanks and repeats dropped, then imageId when new.
QStringList effectiveImageIds(const OrloMessage &msg);
// Something to reply to: cleaned text, images or files.
bool canReply(const OrloMessage &msg);

// Corner radii clamped to half the shorter side; outline clockwise from the top-left straight edge.
QPainterPath bubblePath(const QRectF &rect, double topLeading, double topTrailing, double bottomLeading,
                        double bottomTrailing);

// The state a file card shows.
struct FileCardState {
    bool isLocal = false;
    bool isDownloading = false;
    bool isReady = false;
    QString sizeText;
    QString statusKey;    // translation key
    QString trailingIcon; // symbol name, empty for none
    bool tappable = false;

    bool operator==(const FileCardState &) const = default;
};
FileCardState fileCardState(const OrloFileAttachment &file, bool downloading, const QString &localPath);

// Swipe-to-reply: a rightward drag from at least 24 pt in moves the row with a rubber band past the
// threshold, arms once with one light haptic, disarms below 72 % of it; the end stages the reply when armed.
class ReplySwipe {
public:
    explicit ReplySwipe(double threshold = 46.0) : m_threshold(threshold) {}

    // One drag change; returns true when it armed (the caller plays the haptic).
    bool change(double startX, double dx, double dy, bool replyable);
    // The drag ended; returns true when the reply must be staged. The offset springs back to 0.
    bool end();

    double offset() const { return m_offset; }
    bool armed() const { return m_armed; }

    static constexpr double kMaxOffset = 72.0;

private:
    double m_threshold;
    double m_offset = 0;
    bool m_armed = false;
};

} // namespace OrloBubbleLogic
