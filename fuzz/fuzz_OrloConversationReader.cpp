// Fuzzes the conversation list reader with arbitrary JSON.
#include "store/conversation/OrloConversationReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    QJsonArray items;
    if (doc.isArray()) {
        items = doc.array();
    } else if (doc.isObject()) {
        items.append(doc.object());
    } else {
        return 0;
    }
    const QSet<QString> pinned{QStringLiteral("a"), QString::fromUtf8(bytes.left(8)).trimmed()};
    const QList<OrloConversation> list = OrloConversationReader::parseConversations(items, pinned);
    if (list.size() > items.size())
        std::abort();
    QSet<QString> seen;
    for (const OrloConversation &c : list) {
        // One entry per cid, trimmed and never empty; a title always; no negative unread count.
        if (c.cid.isEmpty() || c.cid != c.cid.trimmed() || seen.contains(c.cid) || c.title.isEmpty() ||
            c.unread < 0)
            std::abort();
        seen.insert(c.cid);
    }
    return 0;
}
