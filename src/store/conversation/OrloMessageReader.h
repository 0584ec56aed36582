#pragma once

#include "records/OrloMessage.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Turns the PC's message lists (a state's "messages" or "chat_history") into chat messages. Lenient:
// numbers may come as text, keys have second names, malformed entries never stop the rest, and
// nothing ever fails. Pure and thread-safe.
class OrloMessageReader {
public:
    struct ImageRefs {
        QString cleanText;
        QStringList imageIds;

        bool operator==(const ImageRefs &) const = default;
    };

    static QList<OrloMessage> parseMessages(const QJsonArray &items);
    static QList<OrloMessage> parseMessages(const QList<QJsonObject> &items);

    // A list read before, entry by entry, so that the next list, which mostly repeats it with a few
    // entries more or less at its end, reads only the entries that differ from its start on.
    struct ReadList {
        QJsonArray items;
        QList<std::optional<OrloMessage>> entries; // one per item, nothing where an item shows nothing
    };
    // The same as parseMessages(items), reusing the entries of `last` that `items` begins with, and
    // leaving `last` holding `items`.
    static QList<OrloMessage> parseMessages(const QJsonArray &items, ReadList &last);

    // Moves "[Image uploaded: <id>]" markers out of a text, keeping the ids in order, once each.
    static ImageRefs extractUploadedImageRefs(const QString &text);

    // A reply of the IDE agent that may be joined with its neighbours into one bubble.
    static bool isMergeableAntigravityAssistant(const OrloMessage &message);

    // Two close agent replies (or one of them) made into one message, segments shifted onto the
    // joined text.
    static OrloMessage joinAgentMessages(const OrloMessage &a, const OrloMessage &b);
};
