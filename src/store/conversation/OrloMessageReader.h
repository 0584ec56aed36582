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

    // A list is never given room for more messages than this ahead of reading them: the number of
    // entries comes from the PC, and an entry of a few bytes that makes no message would otherwise
    // take room for a whole message. Longer lists grow as they are read.
    static constexpr qsizetype kMaxReservedMessages = 1 << 15;
    static QList<OrloMessage> parseMessages(const QJsonArray &items);
    static QList<OrloMessage> parseMessages(const QList<QJsonObject> &items);

    // The last list read and its messages, so that the next list, which mostly repeats it with a few
    // entries more or less at its end, reads only the entries that differ from its start on.
    struct ReadList {
        QJsonArray items;
        QList<OrloMessage> messages; // parseMessages(items)
        QList<qsizetype> firstItems; // for each message, the position in `items` of its first entry
    };
    // Makes `last` hold `items` and parseMessages(items), reusing the messages it held where `items`
    // begins as before. Returns how many leading messages were kept unchanged.
    static qsizetype readInto(const QJsonArray &items, ReadList &last);

    // readInto in two steps, so that the reading can run on a worker thread while `last` stays where
    // it is: readTail only reads `last`, and applyTail, given the same `last` untouched since, makes it
    // hold `items` at the cost of the messages that changed (no copy of the ones kept).
    struct Tail {
        qsizetype keep = 0;          // leading messages of `last` that stay
        QList<OrloMessage> messages; // the messages after them
        QList<qsizetype> firstItems; // as ReadList::firstItems, for `messages`
    };
    // `knownSame`: leading entries of `items` the caller knows to equal those of `last.items`, which
    // are then not compared again.
    static Tail readTail(const QJsonArray &items, const ReadList &last, qsizetype knownSame = 0);
    static qsizetype applyTail(Tail tail, const QJsonArray &items, ReadList &last);

    // Moves "[Image uploaded: <id>]" markers out of a text, keeping the ids in order, once each.
    static ImageRefs extractUploadedImageRefs(const QString &text);

    // A reply of the IDE agent that may be joined with its neighbours into one bubble.
    static bool isMergeableAntigravityAssistant(const OrloMessage &message);

    // Two close agent replies (or one of them) made into one message, segments shifted onto the
    // joined text.
    static OrloMessage joinAgentMessages(const OrloMessage &a, const OrloMessage &b);
};
