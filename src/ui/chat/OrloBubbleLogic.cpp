/*
 * Makes the decisions behind a message bubble: who sent it, what is read aloud, whether it takes a
 * reply, how its outline runs and what a file card shows. The sender tests feed both the label and
 * the accent colour. ReplySwipe is the part that holds state between calls: change() follows the
 * drag, and end() reports the outcome and clears it for the next one.
 */
#include "ui/chat/OrloBubbleLogic.h"

#include "records/OrloI18n.h"
#include "records/OrloTextSanitizer.h"
#include "store/conversation/OrloVideoHelper.h"
#include "ui/chat/OrloMarkdownBlockParser.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace OrloBubbleLogic {

bool isUserMessage(const OrloMessage &msg) {
    return msg.role.trimmed().toLower() == u"user";
}

bool isAgentMessage(const OrloMessage &msg) {
    const QString r = msg.role.trimmed().toLower();
    const QString s = msg.source.trimmed().toLower();
    return r == u"antigravity" || r == u"ag" || r == u"agent" || s.contains(u"antigravity") ||
           s.contains(u"agent");
}

QString senderLabel(const OrloMessage &msg, const QString &lang) {
    // The user test has to come first, because isAgentMessage() also looks at the source: a
    // message with role "user" and source "agent" passes both and is labelled as the user's.
    if (isUserMessage(msg)) {
        return OrloI18n::t(QStringLiteral("You"), lang);
    }
    return isAgentMessage(msg) ? QStringLiteral("Antigravity") : QStringLiteral("Orlo");
}

QString spokenText(const OrloMessage &msg, const QString &lang) {
    const QString shown = OrloTextSanitizer::cleanForDisplay(msg.text);
    QStringList parts;
    if (const std::optional<OrloMarkdownBlocks> blocks = OrloMarkdownBlockParser::cachedBlocks(shown)) {
        for (const OrloMarkdownBlock &block : *blocks) {
            if (!block.isTable()) {
                parts.append(block.content.trimmed());
                continue;
            }
            for (const QStringList &row : block.table.rows) {
                QStringList cells;
                for (qsizetype i = 0; i < row.size(); ++i) {
                    // value() gives an empty string past the end, so a row with more cells than
                    // headers still has its extra cells read, just without a prefix.
                    const QString header = block.table.headers.value(i).trimmed();
                    cells.append(header.isEmpty() ? row.at(i) : header + QStringLiteral(": ") + row.at(i));
                }
                parts.append(cells.join(QStringLiteral(", ")) + QLatin1Char('.'));
            }
        }
    } else {
        // Without parsed blocks the whole cleaned text is read as it stands.
        parts.append(shown.trimmed());
    }
    // Blank blocks would otherwise leave empty lines in the join. If nothing remains, the sender's
    // name is returned alone.
    parts.removeAll(QString());
    const QString who = senderLabel(msg, lang);
    return parts.isEmpty() ? who : who + QStringLiteral(": ") + parts.join(QLatin1Char('\n'));
}

QString senderAccentName(const OrloMessage &msg) {
    // Same order of tests as in senderLabel(), so name and colour agree on the sender.
    if (isUserMessage(msg)) {
        return QStringLiteral("accentCyan");
    }
    return isAgentMessage(msg) ? QStringLiteral("accentIndigo") : QStringLiteral("accentAmber");
}

QStringList effectiveImageIds(const OrloMessage &msg) {
    // Order of first appearance is kept: imageIds " a ", "a", "b" with imageId "c" give a, b, c.
    QStringList ids;
    for (const QString &raw : msg.imageIds) {
        const QString id = raw.trimmed();
        if (!id.isEmpty() && !ids.contains(id)) {
            ids.append(id);
        }
    }
    const QString single = msg.imageId.trimmed();
    if (!single.isEmpty() && !ids.contains(single)) {
        ids.append(single);
    }
    return ids;
}

bool canReply(const OrloMessage &msg) {
    // Tests the cleaned text, so a message whose text cleans away to nothing needs an image or a
    // file. Blank image ids don't count.
    return !OrloTextSanitizer::cleanForDisplay(msg.text).isEmpty() || !effectiveImageIds(msg).isEmpty() ||
           !msg.files.isEmpty();
}

QPainterPath bubblePath(const QRectF &rect, double topLeading, double topTrailing, double bottomLeading,
                        double bottomTrailing) {
    // A 40 by 20 rect gives m = 10, so a radius of 18 becomes 10. Callers inset the rect for a
    // stroke, which can make a tiny one negative; the max() keeps clamp's upper bound from falling
    // below 0, which would be undefined behaviour.
    const double m = std::min(rect.width(), rect.height()) / 2.0;
    const double tl = std::clamp(topLeading, 0.0, std::max(m, 0.0));
    const double tr = std::clamp(topTrailing, 0.0, std::max(m, 0.0));
    const double br = std::clamp(bottomTrailing, 0.0, std::max(m, 0.0));
    const double bl = std::clamp(bottomLeading, 0.0, std::max(m, 0.0));
    QPainterPath path;
    path.moveTo(rect.left() + tl, rect.top());
    path.lineTo(rect.right() - tr, rect.top());
    // Qt's arcs run counter-clockwise for positive sweeps in y-up terms; negative sweeps turn clockwise on
    // screen.
    path.arcTo(QRectF(rect.right() - 2 * tr, rect.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(rect.right(), rect.bottom() - br);
    // arcTo() takes the square around the full circle, hence sides of twice the radius. The start
    // angles 90, 0, 270 and 180 follow the corners clockwise from the top right.
    path.arcTo(QRectF(rect.right() - 2 * br, rect.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(rect.left() + bl, rect.bottom());
    path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(rect.left(), rect.top() + tl);
    path.arcTo(QRectF(rect.left(), rect.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

FileCardState fileCardState(const OrloFileAttachment &file, bool downloading, const QString &localPath) {
    FileCardState s;
    s.isLocal = file.id.startsWith(QStringLiteral("local_"));
    s.isDownloading = downloading;
    // The disk is checked on each call, so a file removed after its download counts as not ready.
    s.isReady = !localPath.isEmpty() && QFileInfo(localPath).isFile();
    s.sizeText = file.size >= 1 ? OrloVideoHelper::formatByteSize(file.size) : file.mime;
    // The order ranks the states: a "local_" id wins over a running download, and that wins over a
    // file already on disk.
    if (s.isLocal) {
        s.statusKey = QStringLiteral("file_uploading_status");
    } else if (s.isDownloading) {
        s.statusKey = QStringLiteral("file_downloading_status");
    } else if (s.isReady) {
        s.statusKey = QStringLiteral("file_ready_to_share");
    } else {
        s.statusKey = QStringLiteral("file_tap_to_save");
    }
    if (!s.isLocal && !s.isDownloading) {
        s.trailingIcon =
            s.isReady ? QStringLiteral("square.and.arrow.up") : QStringLiteral("arrow.down.circle.fill");
        s.tappable = true;
    }
    return s;
}

bool ReplySwipe::change(double startX, double dx, double dy, bool replyable) {
    // The negated comparisons also reject NaN. The drag must be more than twice as wide as high:
    // dx = 30 needs dy within 15. A rejected change leaves offset and arming as they were until a
    // later change or end().
    if (startX < 24.0 || !(dx > 12.0) || !(2.0 * std::abs(dy) < dx) || !replyable) {
        return false;
    }
    const double c = m_threshold;
    // With the threshold at 46, dx = 40 gives 34 and dx = 86 gives 39.1 + 10 = 49.1. Both formulas
    // give 39.1 at dx = 46, so the row doesn't jump there; the cap of 72 is reached at dx = 177.6.
    const double displacement = dx <= c ? dx * 0.85 : c * 0.85 + (dx - c) * 0.25;
    m_offset = std::min(displacement, kMaxOffset);
    // At the default threshold it arms from 39.1 and disarms below 33.12. The gap keeps small
    // movements around the arming point from firing the haptic again and again; a pull back below
    // the gap and out again does return true a second time.
    if (m_offset >= c * 0.85 && !m_armed) {
        m_armed = true;
        return true;
    }
    if (m_offset < c * 0.72) {
        m_armed = false;
    }
    return false;
}

bool ReplySwipe::end() {
    // Read before the reset, so the result still reflects the drag; a second call without a new
    // drag returns false.
    const bool stage = m_armed;
    m_armed = false;
    m_offset = 0;
    return stage;
}

} // namespace OrloBubbleLogic
