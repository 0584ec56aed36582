// Feeds arbitrary binary stream messages to the remote renderer's gate and on into the real
// decoder, as a broken or hostile add-on could send them. The input is cut into messages by a
// one-byte length prefix (times 64, so large units occur); each message goes through the media-frame
// reader, and video payloads through the renderer with their header flags. The renderer lives across
// inputs, like a session's.

#include "remote/OrloRemoteMediaFrame.h"
#include "remote/OrloRemoteVideoRenderer.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

OrloRemoteVideoRenderer *renderer = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static QCoreApplication app(*argc, *argv);
    // A clock that stands still: every keyframe request after the first is throttled away.
    renderer = new OrloRemoteVideoRenderer([] { return 1'700'000'000.0; }, {});
    renderer->setOnRequestIDR([] {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    size_t at = 0;
    while (at < size) {
        const size_t wanted = size_t(data[at]) * 64 + 1;
        const size_t take = std::min(wanted, size - at - 1);
        const QByteArray message(reinterpret_cast<const char *>(data) + at + 1, qsizetype(take));
        at += 1 + take;
        const std::optional<OrloRemoteMediaFrame> frame = OrloRemoteMediaFrame::parse(message);
        if (!frame) {
            if (message.size() > 8 && (message.at(0) == 'A' || message.at(0) == 'H')) {
                std::abort(); // a well-formed header must be read
            }
            continue;
        }
        if (frame->payload().size() != message.size() - 8) {
            std::abort();
        }
        if (frame->kind == OrloRemoteMediaFrame::Kind::Video) {
            renderer->decodeAccessUnit(frame->message, frame->isKeyframe, frame->isHevc,
                                       OrloRemoteMediaFrame::kHeaderSize);
        }
        // The splitter never yields an empty unit nor one that runs past the data.
        for (QByteArrayView nal : OrloRemoteVideoRenderer::splitAnnexBNalus(frame->payload())) {
            if (nal.isEmpty() || nal.data() < frame->payload().data() ||
                nal.data() + nal.size() > frame->payload().data() + frame->payload().size()) {
                std::abort();
            }
        }
    }
    renderer->waitIdle();
    const OrloRemoteVideoRenderer::Stats s = renderer->stats();
    if (s.picturesShown > s.unitsDecoded || s.maxWaiting > OrloRemoteVideoRenderer::kMaxWaitingUnits) {
        std::abort();
    }
    const QImage picture = renderer->frames().current();
    if (!picture.isNull() && (picture.width() > 8192 || picture.height() > 8192)) {
        std::abort();
    }
    return 0;
}
