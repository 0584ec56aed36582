#pragma once

#include "records/OrloCrypto.h"
#include "store/conversation/OrloMessageReader.h"
#include "store/OrloFrameSplice.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QLatin1StringView>
#include <QString>

#include <memory>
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
    // The frame's text as read, for reading the next frame; leading entries taken from the last one.
    std::shared_ptr<const OrloFrameSplice::Memory> frame;
    qsizetype reusedEntries = 0;

    // `lastFrame`: the last frame read this way, whose list entries the frame may repeat.
    static OrloFrameReading read(const QByteArray &text, const QString &keyB64,
                                 const OrloMessageReader::ReadList &last, quint64 generation,
                                 const std::shared_ptr<const OrloFrameSplice::Memory> &lastFrame = {});
    // The message list of `state` read against `last`.
    static OrloFrameReading readList(const QJsonArray &items, const OrloMessageReader::ReadList &last,
                                     quint64 generation);

    // The state dictionary a frame carries: its "state" object, or the frame itself when it carries
    // "messages" or "seq"; nothing for any other frame.
    static std::optional<QJsonObject> stateOf(const QJsonObject &frame);
    // The message list of a state dictionary: "messages", else "chat_history", when an array of objects.
    static std::optional<QJsonArray> messageListOf(const QJsonObject &state);
    // The key messageListOf() takes the list from; empty when there is none.
    static QLatin1StringView messageListKey(const QJsonObject &state);
};
