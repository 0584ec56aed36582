// Feeds arbitrary binary stream messages to the remote renderer's gate and on into the real
// decoder, as a broken or hostile add-on could send them. The input is cut into messages by a
// one-byte length prefix (times 64, so large units occur); each message goes through the media-frame
// reader, video payloads through the renderer with their header flags and sound through the audio
// player (on an output that plays nothing). The renderer and the player live across inputs, like a
// session's. Whatever a header claims, a sound chunk never costs more than its own size again.

#include "platform/OrloFakePcmOutput.h"
#include "remote/OrloRemoteAudioPlayer.h"
#include "remote/OrloRemoteMediaFrame.h"
#include "remote/OrloRemoteVideoRenderer.h"

#include <QCoreApplication>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

OrloRemoteVideoRenderer *renderer = nullptr;
OrloRemoteAudioPlayer *player = nullptr;
std::shared_ptr<OrloFakePcmOutput::State> sound;

// A sound chunk through the player: the output gets at most one float per 16-bit sample (twice the
// payload, never a multiple of it) at a rate within the player's range.
void play(const OrloRemoteMediaFrame &frame) {
    player->playPCM16(frame.message, frame.channels,
                      int(std::min<quint32>(frame.sampleRate, quint32(INT_MAX))),
                      OrloRemoteMediaFrame::kHeaderSize);
    player->waitIdle();
    {
        QMutexLocker lock(&sound->mutex);
        if (!sound->scheduled.isEmpty() && sound->scheduled.last().size() > 2 * frame.payload().size()) {
            std::abort();
        }
        if (sound->sampleRate != 0 && (sound->sampleRate < OrloRemoteAudioPlayer::kMinRate ||
                                       sound->sampleRate > OrloRemoteAudioPlayer::kMaxRate)) {
            std::abort();
        }
        sound->scheduled.clear(); // no history kept across inputs
    }
    // The output takes every buffer at once, so the cap of five never drops the next chunk.
    while (std::function<void()> done = OrloFakePcmOutput::takeOldestCompletion(*sound)) {
        player->runOnAudioThread(done);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static QCoreApplication app(*argc, *argv);
    // A clock that stands still: every keyframe request after the first is throttled away.
    renderer = new OrloRemoteVideoRenderer([] { return 1'700'000'000.0; }, {});
    renderer->setOnRequestIDR([] {});
    sound = std::make_shared<OrloFakePcmOutput::State>();
    player = new OrloRemoteAudioPlayer([] { return std::make_unique<OrloFakePcmOutput>(sound); });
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
        } else {
            play(*frame);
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
