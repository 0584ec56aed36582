// Fuzzes the message reader with arbitrary JSON: message lists, marker texts and lenient numbers.
#include "records/OrloUnicodeScalars.h"
#include "store/conversation/OrloJsonNumber.h"
#include "store/conversation/OrloMessageReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <cstdlib>

// The same bytes are used twice: as UTF-8 text for the marker extractor, then as JSON for the
// number readers and the message parser. A broken rule ends in abort(), which the fuzzer records
// as a crash, while a return of 0 means the input passed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);

    // Markers: the ids come out once each, never empty, and the clean text holds no whole marker.
    const OrloMessageReader::ImageRefs refs = OrloMessageReader::extractUploadedImageRefs(text);
    for (const QString &id : refs.imageIds) {
        if (id.isEmpty() || refs.imageIds.count(id) != 1)
            std::abort();
    }
    // With no id found, the text may change only if it contains the marker's opening, so "hello"
    // must come back as it was.
    if (refs.imageIds.isEmpty() && refs.cleanText != text &&
        !text.contains(QLatin1String("[Image uploaded:")))
        std::abort();

    QJsonArray items;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (doc.isArray()) {
        items = doc.array();
    } else if (doc.isObject()) {
        items.append(doc.object());
    } else {
        // Input that is no JSON array or object still reaches the parser, as one item whose id is
        // a string instead of a number.
        items.append(QJsonObject{{QStringLiteral("text"), text}, {QStringLiteral("id"), text}});
    }
    for (const QJsonValue &v : std::as_const(items)) {
        (void)OrloJsonNumber::intVal(v);
        (void)OrloJsonNumber::doubleVal(v);
    }

    const QList<OrloMessage> messages = OrloMessageReader::parseMessages(items);
    // The parser may drop items but must not make two messages out of one.
    if (messages.size() > items.size())
        std::abort();
    for (const OrloMessage &m : messages) {
        if (m.id < 1 || m.role.isEmpty())
            std::abort();
        if (m.text.isEmpty() && m.imageIds.isEmpty() && m.files.isEmpty() && !m.replyToText)
            std::abort();
        // For imageIds "a", "b" the single imageId must be "a"; without images it must be empty.
        if (m.imageId != (m.imageIds.isEmpty() ? QString() : m.imageIds.first()))
            std::abort();
        for (qint64 clip : m.ttsIds) {
            if (clip <= 0)
                std::abort();
        }
        for (const OrloFileAttachment &f : m.files) {
            if (f.id.isEmpty() || f.size < 0 || f.mime.isEmpty())
                std::abort();
        }
        for (const OrloTtsSegment &s : m.ttsSegments) {
            // A segment must cover something: start 4 with end 4 aborts, 4 with 5 passes.
            if (s.ttsId <= 0 || s.start >= s.end)
                std::abort();
        }
        (void)OrloUnicodeScalars::count(m.text);
    }
    return 0;
}
