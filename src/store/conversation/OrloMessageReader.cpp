#include "store/conversation/OrloMessageReader.h"

#include "records/OrloUnicodeScalars.h"
#include "store/conversation/OrloJsonNumber.h"

#include <QCborArray>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

const QString kOctetStream = QStringLiteral("application/octet-stream");
const QString kMarkerPrefix = QStringLiteral("[Image uploaded:");
constexpr double kMillisecondsBound = 1e11;
constexpr double kJoinWindowSec = 1800.0;

// The members of one message, looked up by name. Most messages hold only the common members; once
// they are found to be all there is, the many optional ones are not searched for at all.
class MessageMembers {
public:
    explicit MessageMembers(const QJsonObject &o) : m_o(o) {
        qsizetype present = 0;
        for (size_t i = 0; i < kCommon.size(); ++i) {
            m_common[i] = o.value(kCommon[i]);
            present += m_common[i].isUndefined() ? 0 : 1;
        }
        m_onlyCommon = present == o.size();
    }

    QJsonValue value(QLatin1String key) const {
        for (size_t i = 0; i < kCommon.size(); ++i) {
            if (key == kCommon[i]) {
                return m_common[i];
            }
        }
        return m_onlyCommon ? QJsonValue(QJsonValue::Undefined) : m_o.value(key);
    }
    bool contains(QLatin1String key) const { return !value(key).isUndefined(); }

private:
    static constexpr std::array<QLatin1String, 6> kCommon = {QLatin1String("id"),   QLatin1String("ts"),
                                                             QLatin1String("role"), QLatin1String("source"),
                                                             QLatin1String("text"), QLatin1String("tts_id")};
    const QJsonObject &m_o;
    std::array<QJsonValue, 6> m_common;
    bool m_onlyCommon = false;
};

// Only a JSON string counts as text; anything else is absent.
template <typename Object> std::optional<QString> textOf(const Object &o, QLatin1String key) {
    const QJsonValue v = o.value(key);
    if (!v.isString()) {
        return std::nullopt;
    }
    return v.toString();
}

template <typename Object> QString trimmedText(const Object &o, QLatin1String key) {
    return textOf(o, key).value_or(QString()).trimmed();
}

// A byte count read leniently: truncated toward zero, negative and unrepresentable values become 0.
qint64 byteCount(const QJsonValue &v) {
    qint64 n = 0;
    if (!OrloJsonNumber::truncateToInt64(OrloJsonNumber::doubleVal(v), &n)) {
        return 0;
    }
    return n < 0 ? 0 : n;
}

struct FileCollector {
    QList<OrloFileAttachment> files;
    QSet<QString> ids;

    void appendFileDict(const QJsonObject &o) {
        std::optional<QString> id = textOf(o, QLatin1String("id"));
        if (!id) {
            id = textOf(o, QLatin1String("file_id"));
        }
        const QString fileId = id.value_or(QString()).trimmed();
        if (fileId.isEmpty() || ids.contains(fileId)) {
            return;
        }
        ids.insert(fileId);
        std::optional<QString> name = textOf(o, QLatin1String("name"));
        if (!name) {
            name = textOf(o, QLatin1String("filename"));
        }
        QString shownName = name.value_or(QString()).trimmed();
        if (shownName.isEmpty()) {
            shownName = fileId;
        }
        const QJsonValue size = o.contains(QLatin1String("size")) ? o.value(QLatin1String("size"))
                                                                  : o.value(QLatin1String("bytes"));
        std::optional<QString> mime = textOf(o, QLatin1String("mime"));
        if (!mime) {
            mime = textOf(o, QLatin1String("content_type"));
        }
        QString mimeType = mime.value_or(QString()).trimmed();
        if (mimeType.isEmpty()) {
            mimeType = kOctetStream;
        }
        files.append(OrloFileAttachment{fileId, shownName, byteCount(size), mimeType});
    }

    void appendFlat(const MessageMembers &o) {
        const QString fileId = trimmedText(o, QLatin1String("file_id"));
        if (fileId.isEmpty() || ids.contains(fileId)) {
            return;
        }
        ids.insert(fileId);
        std::optional<QString> name = textOf(o, QLatin1String("file_name"));
        if (!name) {
            name = textOf(o, QLatin1String("filename"));
        }
        QString shownName = name.value_or(fileId).trimmed();
        if (shownName.isEmpty()) {
            shownName = fileId;
        }
        QString mimeType = trimmedText(o, QLatin1String("file_mime"));
        if (mimeType.isEmpty()) {
            mimeType = kOctetStream;
        }
        files.append(
            OrloFileAttachment{fileId, shownName, byteCount(o.value(QLatin1String("file_size"))), mimeType});
    }
};

bool arrayOfObjects(const QJsonValue &v, QJsonArray *out) {
    if (!v.isArray()) {
        return false;
    }
    const QJsonArray a = v.toArray();
    for (const QJsonValue &e : a) {
        if (!e.isObject()) {
            return false;
        }
    }
    *out = a;
    return true;
}

std::optional<OrloMessage> readOne(const QJsonObject &object, qint64 position) {
    const MessageMembers o(object);
    const qint64 readId = OrloJsonNumber::intVal(o.value(QLatin1String("id")));
    const double ts = OrloJsonNumber::doubleVal(o.value(QLatin1String("ts")));
    QString role = trimmedText(o, QLatin1String("role"));
    const QString source = trimmedText(o, QLatin1String("source"));
    const QString rawText = trimmedText(o, QLatin1String("text"));
    const qint64 readTtsId = OrloJsonNumber::intVal(o.value(QLatin1String("tts_id")));
    const QString videoId = trimmedText(o, QLatin1String("video_id"));

    // Clip ids: the list first, the main clip in front of it when missing.
    QList<qint64> clips;
    const QJsonValue ttsIdsValue = o.value(QLatin1String("tts_ids"));
    if (ttsIdsValue.isArray()) {
        for (const QJsonValue &e : ttsIdsValue.toArray()) {
            const qint64 c = OrloJsonNumber::intVal(e);
            if (c >= 1 && !clips.contains(c)) {
                clips.append(c);
            }
        }
    }
    if (readTtsId > 0 && !clips.contains(readTtsId)) {
        clips.prepend(readTtsId);
    }

    QList<OrloTtsSegment> segments;
    QJsonArray segmentArray;
    if (arrayOfObjects(o.value(QLatin1String("tts_segments")), &segmentArray)) {
        for (const QJsonValue &e : segmentArray) {
            const QJsonObject s = e.toObject();
            // The present "tts_id" wins even when it reads 0.
            const QJsonValue idValue = s.contains(QLatin1String("tts_id")) ? s.value(QLatin1String("tts_id"))
                                                                           : s.value(QLatin1String("ttsId"));
            const qint64 segId = OrloJsonNumber::intVal(idValue);
            const qint64 start = OrloJsonNumber::intVal(s.value(QLatin1String("start")));
            const qint64 end = OrloJsonNumber::intVal(s.value(QLatin1String("end")));
            if (segId > 0 && start < end) {
                segments.append(OrloTtsSegment{segId, start, end});
                if (!clips.contains(segId)) {
                    clips.append(segId);
                }
            }
        }
    }

    QStringList images;
    const QJsonValue imageIdsValue = o.value(QLatin1String("image_ids"));
    if (imageIdsValue.isArray()) {
        for (const QJsonValue &e : imageIdsValue.toArray()) {
            if (!e.isString()) {
                continue;
            }
            const QString img = e.toString().trimmed();
            if (!img.isEmpty() && !images.contains(img)) {
                images.append(img);
            }
        }
    }
    const QString singleImage = trimmedText(o, QLatin1String("image_id"));
    if (!singleImage.isEmpty() && !images.contains(singleImage)) {
        images.prepend(singleImage);
    }
    const OrloMessageReader::ImageRefs refs = OrloMessageReader::extractUploadedImageRefs(rawText);
    for (const QString &img : refs.imageIds) {
        if (!images.contains(img)) {
            images.append(img);
        }
    }
    const QString text = refs.cleanText;

    FileCollector files;
    QJsonArray fileArray;
    if (arrayOfObjects(o.value(QLatin1String("files")), &fileArray)) {
        for (const QJsonValue &e : fileArray) {
            files.appendFileDict(e.toObject());
        }
    }
    const QJsonValue single = o.value(QLatin1String("file"));
    if (single.isObject()) {
        files.appendFileDict(single.toObject());
    }
    files.appendFlat(o);

    std::optional<QString> reply;
    const QString replyText = trimmedText(o, QLatin1String("reply_to_text"));
    if (!replyText.isEmpty()) {
        reply = replyText;
    }

    // Nothing to show: a video id or clip ids alone do not make a bubble.
    if (text.isEmpty() && images.isEmpty() && files.files.isEmpty() && !reply) {
        return std::nullopt;
    }

    if (segments.isEmpty() && !text.isEmpty() && clips.size() == 1) {
        segments.append(OrloTtsSegment{clips.first(), 0, OrloUnicodeScalars::count(text)});
    }
    if (role.isEmpty()) {
        role = QStringLiteral("orlo");
    }
    const qint64 ttsId = readTtsId >= 1 ? readTtsId : (clips.isEmpty() ? 0 : clips.first());
    const qint64 id = readId >= 1 ? readId : position;
    const QString imageId = images.isEmpty() ? QString() : images.first();
    return OrloMessage(id, ts, std::move(role), source, text, ttsId, std::move(clips), std::move(segments),
                       imageId, std::move(images), std::move(files.files), std::move(reply), videoId);
}

double normalisedSeconds(double t) {
    return t > kMillisecondsBound ? t / 1000.0 : t;
}

QList<OrloTtsSegment> segmentsOrWhole(const OrloMessage &m) {
    if (!m.ttsSegments.isEmpty()) {
        return m.ttsSegments;
    }
    if (m.ttsId > 0 && !m.text.isEmpty()) {
        return {OrloTtsSegment{m.ttsId, 0, OrloUnicodeScalars::count(m.text)}};
    }
    return {};
}

// Joins close agent replies while messages are appended one by one: a message either starts a new
// entry of `out` or is joined into its last one.
class AgentRunJoiner {
public:
    explicit AgentRunJoiner(QList<OrloMessage> &out) : m_out(out) {}

    // Returns whether `b` started a new entry.
    bool append(OrloMessage &&b) {
        const bool mergeable = OrloMessageReader::isMergeableAntigravityAssistant(b);
        if (m_started) {
            const double r = normalisedSeconds(m_reference);
            const double t = normalisedSeconds(b.ts);
            // A joined message keeps the first one's role, source and video, so it stays mergeable.
            if (m_lastMergeable && mergeable && (r <= 0 || t <= 0 || std::abs(t - r) < kJoinWindowSec)) {
                OrloMessage &a = m_out.last();
                a = OrloMessageReader::joinAgentMessages(a, b);
                if (b.ts > 0) {
                    m_reference = b.ts;
                }
                return false;
            }
        }
        m_started = true;
        m_reference = b.ts;
        m_lastMergeable = mergeable;
        m_out.append(std::move(b));
        return true;
    }

private:
    QList<OrloMessage> &m_out;
    double m_reference = 0;
    bool m_lastMergeable = false;
    bool m_started = false; // nothing appended yet: the first message never joins what came before
};

QList<OrloMessage> joinAgentRuns(QList<OrloMessage> firstPass) {
    QList<OrloMessage> out;
    out.reserve(firstPass.size());
    AgentRunJoiner joiner(out);
    for (OrloMessage &b : firstPass) {
        joiner.append(std::move(b));
    }
    return out;
}

// How many leading entries two lists hold alike. Compared as CBOR, which compares strings as they are
// stored, where QJsonValue makes a QString of every key and string it compares: on a long list read
// again and again that comparison costs a third of reading the list, this one a tenth. Entries equal as
// CBOR are equal as JSON; the few that JSON calls equal and CBOR not (1 and 1.0) are only read again.
qsizetype sameLeadingEntries(const QJsonArray &a, const QJsonArray &b, qsizetype knownSame) {
    const QCborArray x = QCborArray::fromJsonArray(a);
    const QCborArray y = QCborArray::fromJsonArray(b);
    const qsizetype shared = std::min(x.size(), y.size());
    qsizetype same = std::clamp<qsizetype>(knownSame, 0, shared);
    while (same < shared && x.at(same) == y.at(same)) {
        ++same;
    }
    return same;
}

} // namespace

OrloMessageReader::ImageRefs OrloMessageReader::extractUploadedImageRefs(const QString &text) {
    // Most texts hold no bracket at all, which a single-character search tells at once.
    if (!text.contains(u'[') || !text.contains(kMarkerPrefix)) {
        return {text, {}};
    }
    static const QRegularExpression marker(QStringLiteral("\\[Image uploaded:\\s*([^\\]\\s]+)\\]"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    if (!marker.isValid()) {
        return {text, {}};
    }
    QStringList ids;
    QString clean;
    clean.reserve(text.size());
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = marker.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString id = m.captured(1).trimmed();
        if (!id.isEmpty() && !ids.contains(id)) {
            ids.append(id);
        }
        clean.append(QStringView(text).mid(last, m.capturedStart(0) - last));
        last = m.capturedEnd(0);
    }
    clean.append(QStringView(text).mid(last));
    return {clean.trimmed(), ids};
}

bool OrloMessageReader::isMergeableAntigravityAssistant(const OrloMessage &message) {
    const QString role = message.role.trimmed().toLower();
    if (role == QLatin1String("user")) {
        return false;
    }
    const QString source = message.source.trimmed().toLower();
    if (!role.contains(QLatin1String("antigravity")) && !source.contains(QLatin1String("antigravity"))) {
        return false;
    }
    return message.videoId.trimmed().isEmpty();
}

OrloMessage OrloMessageReader::joinAgentMessages(const OrloMessage &a, const OrloMessage &b) {
    QString text;
    qint64 shift = 0;
    if (a.text.isEmpty()) {
        text = b.text;
    } else if (b.text.isEmpty()) {
        text = a.text;
        shift = OrloUnicodeScalars::count(a.text);
    } else {
        text = a.text + QStringLiteral("\n\n") + b.text;
        shift = OrloUnicodeScalars::count(a.text) + 2;
    }

    QList<OrloTtsSegment> segments = segmentsOrWhole(a);
    for (OrloTtsSegment s : segmentsOrWhole(b)) {
        s.start += shift;
        s.end += shift;
        segments.append(s);
    }

    QList<qint64> clips = a.allTtsIds();
    for (qint64 c : b.allTtsIds()) {
        if (!clips.contains(c)) {
            clips.append(c);
        }
    }
    const qint64 ttsId = !clips.isEmpty() ? clips.first() : (a.ttsId > 0 ? a.ttsId : b.ttsId);

    QStringList images = a.imageIds;
    for (const QString &img : b.imageIds) {
        if (!images.contains(img)) {
            images.append(img);
        }
    }

    QList<OrloFileAttachment> files = a.files;
    QSet<QString> taken;
    for (const OrloFileAttachment &f : a.files) {
        taken.insert(f.id);
    }
    for (const OrloFileAttachment &f : b.files) {
        if (!taken.contains(f.id)) {
            taken.insert(f.id);
            files.append(f);
        }
    }

    return OrloMessage(a.id, a.ts, a.role, a.source, text, ttsId, clips, segments,
                       images.isEmpty() ? QString() : images.first(), images, files,
                       a.replyToText ? a.replyToText : b.replyToText, a.videoId);
}

QList<OrloMessage> OrloMessageReader::parseMessages(const QJsonArray &items) {
    QList<OrloMessage> firstPass;
    firstPass.reserve(std::min(items.size(), OrloMessageReader::kMaxReservedMessages));
    qint64 position = 0;
    for (const QJsonValue &v : items) {
        ++position;
        if (!v.isObject()) {
            continue; // still uses up its position
        }
        if (std::optional<OrloMessage> m = readOne(v.toObject(), position)) {
            firstPass.append(std::move(*m));
        }
    }
    return joinAgentRuns(std::move(firstPass));
}

qsizetype OrloMessageReader::readInto(const QJsonArray &items, ReadList &last) {
    return applyTail(readTail(items, last), items, last);
}

OrloMessageReader::Tail OrloMessageReader::readTail(const QJsonArray &items, const ReadList &last,
                                                    qsizetype knownSame) {
    // Entries are read one by one from their own object and position only; joining neighbours depends
    // only on the entries before. So the messages made wholly of entries equal to the ones at the same
    // positions last time stay as they are, and only what follows is read and joined again.
    const qsizetype count = items.size();
    const qsizetype same = sameLeadingEntries(items, last.items, knownSame);
    Tail tail;
    if (same == count && count == last.items.size()) {
        tail.keep = last.messages.size();
        return tail;
    }
    // The messages that start before the first differing entry stay, but the last of them may take in
    // the entries after it when it is an agent reply: that one is joined again from its first entry.
    tail.keep = std::upper_bound(last.firstItems.cbegin(), last.firstItems.cend(), same - 1) -
                last.firstItems.cbegin();
    qsizetype from = same;
    if (tail.keep > 0 &&
        OrloMessageReader::isMergeableAntigravityAssistant(last.messages.at(tail.keep - 1))) {
        --tail.keep;
        from = last.firstItems.at(tail.keep);
    }
    // At most one message an entry, and room for the messages pushed next: one allocation, where
    // growing step by step touches about twice the memory (a first read of a long list is all new
    // memory, and each new page is a fault), and where an exact fit would be moved whole into a new
    // block by the next push. Room not yet used is never touched.
    const qsizetype room =
        std::min((count - from) + (count - from) / 2, OrloMessageReader::kMaxReservedMessages);
    tail.messages.reserve(room);
    tail.firstItems.reserve(room);
    AgentRunJoiner joiner(tail.messages);
    for (qsizetype i = from; i < count; ++i) {
        const QJsonValue v = items.at(i);
        if (!v.isObject()) {
            continue; // still uses up its position
        }
        if (std::optional<OrloMessage> m = readOne(v.toObject(), i + 1); m && joiner.append(std::move(*m))) {
            tail.firstItems.append(i);
        }
    }
    return tail;
}

qsizetype OrloMessageReader::applyTail(Tail tail, const QJsonArray &items, ReadList &last) {
    // Resizing or appending to a list shared with a reader elsewhere copies it whole: only what
    // changes is touched.
    const qsizetype keep = std::clamp<qsizetype>(tail.keep, 0, last.messages.size());
    if (keep == 0) {
        last.messages = std::move(tail.messages);
        last.firstItems = std::move(tail.firstItems);
    } else {
        if (keep < last.messages.size()) {
            last.messages.resize(keep);
            last.firstItems.resize(keep);
        }
        if (!tail.messages.isEmpty()) {
            last.messages.append(std::move(tail.messages));
            last.firstItems.append(std::move(tail.firstItems));
        }
    }
    // A long list replaced by a short one gives its memory back.
    if (last.messages.capacity() > 1024 && last.messages.capacity() > 4 * last.messages.size()) {
        last.messages.squeeze();
        last.firstItems.squeeze();
    }
    last.items = items;
    return keep;
}

QList<OrloMessage> OrloMessageReader::parseMessages(const QList<QJsonObject> &items) {
    QList<OrloMessage> firstPass;
    firstPass.reserve(std::min(items.size(), OrloMessageReader::kMaxReservedMessages));
    qint64 position = 0;
    for (const QJsonObject &o : items) {
        ++position;
        if (std::optional<OrloMessage> m = readOne(o, position)) {
            firstPass.append(std::move(*m));
        }
    }
    return joinAgentRuns(std::move(firstPass));
}
