#pragma once

#include "records/OrloCrypto.h"
#include "store/conversation/OrloMessageReader.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// A socket frame read into its JSON object and, when it carries a message list, that list read
// through the reader, all in one pure step that may run on a worker thread.
struct OrloFrameReading {
    // From these sizes on (about a thousand messages, tens of milliseconds to read), a frame, an answer
    // or a message list is read on a worker thread rather than the GUI thread.
    static constexpr qsizetype kOffThreadBytes = 256 * 1024;
    static constexpr qsizetype kOffThreadItems = 1000;

    OrloCrypto::ReceivedJson received;
    // The message list, when there is one, and its reading against the ReadList the step started from
    // (`basis`), which the step only reads.
    std::optional<QJsonArray> items;
    OrloMessageReader::Tail tail;
    quint64 basis = 0; // the generation of the ReadList the step started from

    static OrloFrameReading read(const QByteArray &text, const QString &keyB64,
                                 const OrloMessageReader::ReadList &last, quint64 generation);
    // The message list of `state` read against `last`.
    static OrloFrameReading readList(const QJsonArray &items, const OrloMessageReader::ReadList &last,
                                     quint64 generation);

    // The state dictionary a frame carries: its "state" object, or the frame itself when it carries
    // "messages" or "seq"; nothing for any other frame.
    static std::optional<QJsonObject> stateOf(const QJsonObject &frame);
    // The message list of a state dictionary: "messages", else "chat_history", when an array of objects.
    static std::optional<QJsonArray> messageListOf(const QJsonObject &state);
};
