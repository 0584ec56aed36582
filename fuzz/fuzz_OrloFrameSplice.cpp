// Fuzzes the spliced reading of a frame after another: it must read exactly as QJsonDocument reads the
// whole text. The input is the last frame, a 0xFF byte (never part of UTF-8 text), then the next frame;
// without that byte the input is read after itself.
#include "records/OrloCrypto.h"
#include "store/OrloFrameSplice.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>

namespace {

void checkMemory(const OrloFrameSplice::Reading &r, const QByteArray &text) {
    if (!r.memory) {
        return;
    }
    const OrloFrameSplice::Memory &m = *r.memory;
    if (m.text != text || m.items.size() != qsizetype(m.layout.starts.size()) ||
        m.layout.starts.size() != m.layout.ends.size()) {
        std::abort();
    }
    for (qsizetype i = 0; i < m.items.size(); ++i) {
        const QByteArray entry = m.text.mid(m.layout.starts[i], m.layout.ends[i] - m.layout.starts[i]);
        if (QJsonDocument::fromJson(entry).object() != m.items.at(i).toObject()) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype split = bytes.indexOf('\xff');
    const QByteArray last = split < 0 ? bytes : bytes.left(split);
    const QByteArray next = split < 0 ? bytes : bytes.mid(split + 1);

    const OrloFrameSplice::Reading first = OrloFrameSplice::read(last, nullptr, 0);
    if (first.object != OrloCrypto::parseJsonObject(last) || first.reused != 0) {
        std::abort();
    }
    checkMemory(first, last);
    const OrloFrameSplice::Reading second = OrloFrameSplice::read(next, first.memory, 0);
    if (second.object != OrloCrypto::parseJsonObject(next)) {
        std::abort();
    }
    if (second.reused > 0 && (!first.memory || second.reused > first.memory->items.size())) {
        std::abort();
    }
    checkMemory(second, next);
    return 0;
}
