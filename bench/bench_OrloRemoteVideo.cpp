// The remote picture's path for a 1080p H.264 stream: from the socket's receipt of a unit to its
// picture drawn in a shown window, against libavcodec decoding the same units on its own (same
// decoder settings) in the same run. Split into network (local socket), queue wait, prepare
// (splitting and length prefixes), decode (with the conversion to RGB when there is one, also shown
// on its own as convert_ms) and render: the picture made textures of the window's scene graph by the
// canvas's node (the planes' upload included; an RGB picture's upload happens later, inside the
// frame). frame_ms, outside the ratio, is the render thread's whole frame that first shows the
// picture (sync, drawing, swap; on llvmpipe mostly drawing).
// Opening the decoder once per stream is reported on its own and left out of both sides, as only
// sending and receiving are timed for the reference. The figure that matters is "ratio": ours / raw
// decode per unit, lower is better (aim <= 1.3). A burst of units shows that no more than three ever
// wait for the decoder ("max_queued").
//
// planes:0 draws RGB pictures converted on the CPU (the path of the software scene graph); planes:1
// lets the scene graph take the decoder's planes and convert them in its shader where it can
// ("drew_planes" says whether it did: 1 on OpenGL, 0 on the software scene graph). Run it with the
// window on OpenGL for the figures that count:
//   dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb bench_OrloRemoteVideo
//
// The conversion on its own (the path of the software scene graph): our fallback's conversion of a
// decoded 1080p picture to 32-bit RGB against swscale's fast one (nearest chroma sample, same threads,
// as the decoder used before it had its own; threads:0 as many as the decoder uses, threads:1 one) on
// the same picture in the same run; "ratio" is ours /
// swscale's, lower is better (aim <= 1). swscale's accurate conversion, which matches the shader's
// colours but which we no longer use for these pictures, is shown as accurate_ms.
//
// Also: the sound queued (ms) while the output stalls, which must stay within the player's cap.

#include "platform/OrloFakePcmOutput.h"
#include "remote/OrloRemoteAudioPlayer.h"
#include "remote/OrloRemoteMediaFrame.h"
#include "remote/OrloRemoteVideoRenderer.h"
#include "remote/OrloRemoteWebSocketLink.h"
#include "remote/OrloYuvConverter.h"
#include "RemoteClip.h"
#include "ui/remote/OrloRemotePictureNode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QNetworkRequest>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>
#include <QWebSocket>
#include <QWebSocketServer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

const RemoteClip *g_clip = nullptr;

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool spinUntil(const std::function<bool()> &done, int timeoutMs = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// libavcodec alone, with the settings the renderer's decoder uses, on the Annex B units as they are.
double rawDecodeSeconds(const RemoteClip &clip) {
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    ctx->flags2 |= AV_CODEC_FLAG2_FAST;
    ctx->thread_type = FF_THREAD_SLICE;
    ctx->thread_count = std::clamp(QThread::idealThreadCount(), 1, 4);
    avcodec_open2(ctx, codec, nullptr);
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    double total = 0;
    for (const QByteArray &unit : clip.units) {
        av_new_packet(pkt, int(unit.size()));
        std::memcpy(pkt->data, unit.constData(), size_t(unit.size()));
        const double t0 = now();
        avcodec_send_packet(ctx, pkt);
        while (avcodec_receive_frame(ctx, frame) == 0) {
            av_frame_unref(frame);
        }
        total += now() - t0;
        av_packet_unref(pkt);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return total;
}

// Draws the renderer's newest picture letter-boxed, with the canvas's own node, and times the render
// thread's frame that first shows each picture.
class PictureItem : public QQuickItem {
public:
    PictureItem(OrloRemoteVideoRenderer *renderer, bool planes) : m_renderer(renderer), m_planes(planes) {
        setFlag(ItemHasContents, true);
    }

    // Render thread.
    void frameStarted() { m_frameStarted = now(); }
    void frameEnded() {
        std::lock_guard lock(m_mutex);
        if (m_pendingSerial != m_shownSerial) {
            m_shownSerial = m_pendingSerial;
            m_renderSec += now() - m_frameStarted;
            m_uploadSec += m_pendingUpload;
        }
    }

    quint64 shownSerial() const {
        std::lock_guard lock(m_mutex);
        return m_shownSerial;
    }
    double renderSeconds() const {
        std::lock_guard lock(m_mutex);
        return m_renderSec;
    }
    double uploadSeconds() const {
        std::lock_guard lock(m_mutex);
        return m_uploadSec;
    }
    bool drewPlanes() const { return m_drewPlanes; }

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override {
        auto *node = static_cast<OrloRemotePictureNode *>(old);
        m_renderer->setPlanesWanted(m_planes && OrloRemotePictureNode::canDrawPlanes(window()));
        quint64 serial = 0;
        const OrloRemotePicture picture = m_renderer->frames().currentPicture(&serial);
        if (picture.isNull()) {
            delete node;
            return nullptr;
        }
        if (!node) {
            node = new OrloRemotePictureNode;
        }
        const QSizeF s = picture.size();
        const double k = std::min(width() / s.width(), height() / s.height());
        const QRectF rect((width() - s.width() * k) / 2, (height() - s.height() * k) / 2, s.width() * k,
                          s.height() * k);
        node->update(window(), picture, serial, rect);
        m_drewPlanes = m_drewPlanes || node->drawsPlanes();
        std::lock_guard lock(m_mutex);
        m_pendingSerial = serial;
        m_pendingUpload = node->lastUploadSeconds();
        return node;
    }

private:
    OrloRemoteVideoRenderer *m_renderer;
    const bool m_planes;
    mutable std::mutex m_mutex;
    double m_frameStarted = 0;
    quint64 m_pendingSerial = 0;
    quint64 m_shownSerial = 0;
    double m_pendingUpload = 0;
    double m_renderSec = 0;
    double m_uploadSec = 0;
    std::atomic_bool m_drewPlanes{false};
};

// A local socket pair: the server plays the add-on, the link is the session's socket.
struct Pipe {
    QWebSocketServer server{QStringLiteral("bench"), QWebSocketServer::NonSecureMode};
    QWebSocket *serverSide = nullptr;
    OrloRemoteWebSocketLink link;

    bool open() {
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            return false;
        }
        QObject::connect(&server, &QWebSocketServer::newConnection,
                         [this] { serverSide = server.nextPendingConnection(); });
        link.open(QNetworkRequest(
            QUrl(QStringLiteral("ws://127.0.0.1:%1/api/orlo/remote/ws").arg(server.serverPort()))));
        return spinUntil(
            [this] { return serverSide && serverSide->state() == QAbstractSocket::ConnectedState; });
    }
};

void BM_RemoteUnitToTexture(benchmark::State &state) {
    Pipe pipe;
    if (!pipe.open()) {
        state.SkipWithError("no local socket");
        return;
    }
    // Shown, with its scene graph up: on a GPU the window makes no textures before that (the
    // software scene graph has one at once).
    QQuickWindow window;
    window.resize(400, 300);
    window.show();
    if (!spinUntil([&window] { return window.isSceneGraphInitialized(); })) {
        state.SkipWithError("no scene graph");
        return;
    }
    OrloRemoteVideoRenderer renderer;
    renderer.setOnRequestIDR([] {});
    PictureItem item(&renderer, state.range(0) != 0);
    item.setSize(QSizeF(window.width(), window.height()));
    item.setParentItem(window.contentItem());
    QObject::connect(
        &window, &QQuickWindow::beforeSynchronizing, &item, [&item] { item.frameStarted(); },
        Qt::DirectConnection);
    QObject::connect(
        &window, &QQuickWindow::afterFrameEnd, &item, [&item] { item.frameEnded(); }, Qt::DirectConnection);
    int pictures = 0;
    QObject::connect(&renderer, &OrloRemoteVideoRenderer::frameReady, [&pictures] { ++pictures; });
    double received = 0;
    pipe.link.setReceiver([&](const OrloRemoteStreamLink::Message &m) {
        received = now();
        // What the session does on the GUI thread: read the header, hand the payload on.
        if (const auto frame = OrloRemoteMediaFrame::parse(m.data)) {
            renderer.decodeAccessUnit(frame->message, frame->isKeyframe, frame->isHevc,
                                      OrloRemoteMediaFrame::kHeaderSize);
        }
    });
    QList<QByteArray> frames;
    for (int i = 0; i < g_clip->units.size(); ++i) {
        frames.append(OrloRemoteMediaFrame::makeVideo(g_clip->keyframes.at(i), false, g_clip->units.at(i)));
    }

    double network = 0;
    double render = 0;
    double frameSec = 0;
    double raw = 0;
    double queue = 0;
    double prepare = 0;
    double decode = 0;
    double convert = 0;
    double configure = 0;
    qint64 units = 0;
    for (auto _ : state) {
        renderer.reset();
        renderer.waitIdle();
        const OrloRemoteVideoRenderer::Stats before = renderer.stats();
        const double networkBefore = network;
        const double renderBefore = render;
        for (const QByteArray &frame : frames) {
            const double sent = now();
            received = 0;
            const quint64 serial = renderer.frames().serial();
            pipe.serverSide->sendBinaryMessage(frame);
            if (!spinUntil([&] { return received > 0; })) {
                state.SkipWithError("the unit never arrived");
                return;
            }
            network += received - sent;
            renderer.waitIdle();
            if (!spinUntil([&] { return renderer.frames().serial() != serial; })) {
                state.SkipWithError("no picture");
                return;
            }
            const quint64 shown = renderer.frames().serial();
            const double itemRenderBefore = item.renderSeconds();
            const double itemUploadBefore = item.uploadSeconds();
            item.update();
            if (!spinUntil([&] { return item.shownSerial() == shown; })) {
                state.SkipWithError("the picture was never drawn");
                return;
            }
            frameSec += item.renderSeconds() - itemRenderBefore;
            render += item.uploadSeconds() - itemUploadBefore;
            ++units;
        }
        const OrloRemoteVideoRenderer::Stats after = renderer.stats();
        queue += after.queueWaitSec - before.queueWaitSec;
        prepare += after.prepareSec - before.prepareSec;
        decode += after.decodeSec - before.decodeSec;
        convert += after.convertSec - before.convertSec;
        configure += after.configureSec - before.configureSec;
        raw += rawDecodeSeconds(*g_clip);
        state.SetIterationTime((network - networkBefore) + (render - renderBefore) +
                               (after.queueWaitSec - before.queueWaitSec) +
                               (after.prepareSec - before.prepareSec) + (after.decodeSec - before.decodeSec));
    }
    const double n = double(std::max<qint64>(1, units));
    const double ours = network + queue + prepare + decode + render;
    state.counters["network_ms"] = network / n * 1000;
    state.counters["queue_ms"] = queue / n * 1000;
    state.counters["prepare_ms"] = prepare / n * 1000;
    state.counters["decode_ms"] = decode / n * 1000;
    state.counters["convert_ms"] = convert / n * 1000; // part of decode_ms
    // Opening the decoder, once per stream (here once per iteration, after the reset): outside the
    // ratio, as the reference's own opening is.
    state.counters["open_ms_per_stream"] = configure / double(std::max<qint64>(1, state.iterations())) * 1000;
    state.counters["render_ms"] = render / n * 1000;
    state.counters["frame_ms"] = frameSec / n * 1000;
    state.counters["drew_planes"] = item.drewPlanes() ? 1 : 0;
    state.counters["raw_decode_ms"] = raw / n * 1000;
    state.counters["ratio"] = raw > 0 ? ours / raw : 0;

    // A burst: every unit at once, as a stalled network would hand them over.
    renderer.reset();
    for (const QByteArray &frame : frames) {
        pipe.serverSide->sendBinaryMessage(frame);
    }
    spinUntil([&] { return false; }, 300);
    renderer.waitIdle();
    state.counters["max_queued"] = renderer.stats().maxWaiting;
    state.counters["burst_overflows"] = renderer.stats().overflows;
}

// The clip's first picture, decoded.
AVFrame *decodeFirstPicture(const RemoteClip &clip) {
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    avcodec_open2(ctx, codec, nullptr);
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    bool got = false;
    for (int i = 0; i < clip.units.size() && !got; ++i) {
        av_new_packet(pkt, int(clip.units.at(i).size()));
        std::memcpy(pkt->data, clip.units.at(i).constData(), size_t(clip.units.at(i).size()));
        avcodec_send_packet(ctx, pkt);
        av_packet_unref(pkt);
        got = avcodec_receive_frame(ctx, frame) == 0;
    }
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    if (!got) {
        av_frame_free(&frame);
    }
    return frame;
}

SwsContext *swscaleFor(const AVFrame *f, int flags, int threads) {
    SwsContext *c = sws_alloc_context();
    av_opt_set_int(c, "srcw", f->width, 0);
    av_opt_set_int(c, "srch", f->height, 0);
    av_opt_set_int(c, "src_format", f->format, 0);
    av_opt_set_int(c, "dstw", f->width, 0);
    av_opt_set_int(c, "dsth", f->height, 0);
    av_opt_set_int(c, "dst_format", AV_PIX_FMT_BGRA, 0);
    av_opt_set_int(c, "sws_flags", flags, 0);
    av_opt_set_int(c, "threads", threads, 0);
    if (sws_init_context(c, nullptr, nullptr) < 0) {
        sws_freeContext(c);
        return nullptr;
    }
    return c;
}

void BM_RemoteFallbackConvert(benchmark::State &state) {
    AVFrame *frame = decodeFirstPicture(*g_clip);
    if (!frame || frame->format != AV_PIX_FMT_YUV420P) {
        av_frame_free(&frame);
        state.SkipWithError("no 4:2:0 picture");
        return;
    }
    const int threads =
        state.range(0) > 0 ? int(state.range(0)) : std::clamp(QThread::idealThreadCount(), 1, 4);
    SwsContext *fast = swscaleFor(frame, SWS_POINT, threads);
    SwsContext *accurate = swscaleFor(frame, SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, threads);
    if (!fast || !accurate) {
        sws_freeContext(fast);
        sws_freeContext(accurate);
        av_frame_free(&frame);
        state.SkipWithError("no swscale context");
        return;
    }
    OrloYuvConverter converter(threads);
    OrloYuvConverter::Source source;
    source.size = QSize(frame->width, frame->height);
    for (size_t i = 0; i < 3; ++i) {
        source.data[i] = frame->data[i];
        source.stride[i] = frame->linesize[i];
        source.bytes[i] = frame->buf[i] ? frame->buf[i]->size - (frame->data[i] - frame->buf[i]->data) : 0;
    }
    // Rows padded for swscale's blocks, as the decoder's pictures are.
    QImage target((frame->width + 31) & ~31, frame->height, QImage::Format_RGB32);
    AVFrame *rgb = av_frame_alloc();
    rgb->format = AV_PIX_FMT_BGRA;
    rgb->width = frame->width;
    rgb->height = frame->height;
    rgb->data[0] = target.bits();
    rgb->linesize[0] = int(target.bytesPerLine());
    auto swscale = [&](SwsContext *c) {
        // sws_scale_frame wants a buffer reference; the picture's memory stays the image's.
        rgb->buf[0] = av_buffer_create(
            target.bits(), size_t(target.sizeInBytes()), [](void *, uint8_t *) {}, nullptr, 0);
        sws_scale_frame(c, rgb, frame);
        av_buffer_unref(&rgb->buf[0]);
    };
    constexpr int kRounds = 20;
    double ours = 0;
    double reference = 0;
    double precise = 0;
    qint64 pictures = 0;
    for (auto _ : state) {
        double oursHere = 0;
        for (int i = 0; i < kRounds; ++i) {
            // Interleaved, so that both meet the same load.
            double t0 = now();
            converter.convert(source, target.bits(), target.bytesPerLine(), target.sizeInBytes());
            oursHere += now() - t0;
            t0 = now();
            swscale(fast);
            reference += now() - t0;
            t0 = now();
            swscale(accurate);
            precise += now() - t0;
        }
        ours += oursHere;
        pictures += kRounds;
        state.SetIterationTime(oursHere);
    }
    const double n = double(std::max<qint64>(1, pictures));
    state.counters["ours_ms"] = ours / n * 1000;
    state.counters["swscale_fast_ms"] = reference / n * 1000;
    state.counters["accurate_ms"] = precise / n * 1000;
    state.counters["ratio"] = reference > 0 ? ours / reference : 0;
    state.counters["threads"] = threads;
    av_frame_free(&rgb);
    sws_freeContext(fast);
    sws_freeContext(accurate);
    av_frame_free(&frame);
}

void BM_RemoteAudioQueueWhileStalled(benchmark::State &state) {
    auto output = std::make_shared<OrloFakePcmOutput::State>(); // takes buffers, never plays them
    OrloRemoteAudioPlayer player([output] { return std::make_unique<OrloFakePcmOutput>(output); });
    const QByteArray chunk = RemoteClip::sinePcm(24000, 2, 480, 0); // 20 ms
    double worst = 0;
    for (auto _ : state) {
        player.stop();
        for (int i = 0; i < 250; ++i) { // 5 s of sound
            player.playPCM16(chunk, 2, 24000);
        }
        player.waitIdle();
        worst = std::max(worst, player.queuedMs());
    }
    state.counters["queued_ms"] = worst;
    state.counters["cap_ms"] = OrloRemoteAudioPlayer::kMaxPendingBuffers * 20.0;
}

} // namespace

BENCHMARK(BM_RemoteUnitToTexture)
    ->ArgName("planes")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_RemoteFallbackConvert)
    ->ArgName("threads")
    ->Arg(0) // as the decoder has them
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_RemoteAudioQueueWhileStalled)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QString error;
    const std::optional<RemoteClip> clip = RemoteClip::make(false, QSize(1920, 1080), 60, 30, &error);
    if (!clip) {
        std::fprintf(stderr, "no 1080p clip: %s\n", qPrintable(error));
        return 0;
    }
    g_clip = &*clip;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
