#include "store/OrloFrameReading.h"

#include <QCborArray>

namespace {

std::optional<QJsonArray> arrayOfObjects(const QJsonValue &v) {
    if (!v.isArray()) {
        return std::nullopt;
    }
    QJsonArray a = v.toArray();
    // Walked as CBOR (the same entries), which makes no QJsonValue of each: a quarter of the cost.
    const QCborArray entries = QCborArray::fromJsonArray(a);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (!entries.at(i).isMap()) {
            return std::nullopt;
        }
    }
    return a;
}

} // namespace

OrloFrameReading OrloFrameReading::read(const QByteArray &text, const QString &keyB64,
                                        const OrloMessageReader::ReadList &last, quint64 generation,
                                        const std::shared_ptr<const OrloFrameSplice::Memory> &lastFrame) {
    OrloFrameReading out;
    out.received = OrloCrypto::openJsonTextWith(text, keyB64, [&](const QByteArray &json) {
        OrloFrameSplice::Reading r = OrloFrameSplice::read(json, lastFrame);
        if (r.object) {
            // The last text read into an object is the one the frame's object comes from.
            out.frame = std::move(r.memory);
            out.reusedEntries = r.reused;
        }
        return r.object;
    });
    out.basis = generation;
    if (!out.received.object) {
        return out;
    }
    const std::optional<QJsonObject> state = stateOf(*out.received.object);
    out.items = state ? messageListOf(*state) : std::nullopt;
    if (out.items) {
        // Entries taken over from the last frame's list are equal to the ones last read when that list
        // is the one last read (the same array: no compare).
        const bool lastRead = out.reusedEntries > 0 && out.frame && lastFrame &&
                              lastFrame->items == last.items && out.frame->path == lastFrame->path;
        out.tail = OrloMessageReader::readTail(*out.items, last, lastRead ? out.reusedEntries : 0);
    }
    return out;
}

OrloFrameReading OrloFrameReading::readList(const QJsonArray &items, const OrloMessageReader::ReadList &last,
                                            quint64 generation) {
    OrloFrameReading out;
    out.basis = generation;
    out.items = items;
    out.tail = OrloMessageReader::readTail(items, last);
    return out;
}

std::optional<QJsonObject> OrloFrameReading::stateOf(const QJsonObject &frame) {
    const QJsonValue state = frame.value(QLatin1String("state"));
    if (state.isObject()) {
        return state.toObject();
    }
    if (frame.contains(QLatin1String("messages")) || frame.contains(QLatin1String("seq"))) {
        return frame;
    }
    return std::nullopt;
}

std::optional<QJsonArray> OrloFrameReading::messageListOf(const QJsonObject &state) {
    if (auto messages = arrayOfObjects(state.value(QLatin1String("messages")))) {
        return messages;
    }
    return arrayOfObjects(state.value(QLatin1String("chat_history")));
}

QLatin1StringView OrloFrameReading::messageListKey(const QJsonObject &state) {
    for (const QLatin1StringView key : {QLatin1StringView("messages"), QLatin1StringView("chat_history")}) {
        if (arrayOfObjects(state.value(key))) {
            return key;
        }
    }
    return {};
}
