/*
 * Turns a picked video into a smaller H.264 MP4 for upload, makes a still thumbnail from it, and
 * formats file sizes, with FFmpeg loaded at run time. An export picks a preset from the coded
 * size, then reads, decodes and scales on the calling thread while a second thread encodes the
 * video; both write packets to one muxer under one lock. AAC audio is copied, other audio goes
 * through decoder, resampler and FIFO to an AAC encoder. When an export fails or is cancelled, the
 * partial output is removed and the source URL is handed back, or nothing if the source is gone.
 */
#include "store/conversation/OrloVideoHelper.h"

#include "platform/OrloPrivateTempDir.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>
#include <QTransform>
#include <QUuid>

#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Last: FFmpeg calls go through the library loaded on first use.
#include "platform/OrloFfmpegLibrary.h"

Q_LOGGING_CATEGORY(lcOrloVideo, "ovalin.video", QtCriticalMsg)

namespace OrloVideoHelper {

namespace {

// Loads FFmpeg on first need; false when it cannot be had. FFmpeg writes to stderr by default; its
// messages go to our own category, which is off unless someone turns it on.
bool ffmpegReady() {
    // The load has to come first: av_log_set_callback below is itself a call into the loaded
    // library. A failed load leaves the once_flag untouched, so the callback is still installed if
    // a later load succeeds.
    if (!OrloFfmpegLibrary::load())
        return false;
    static std::once_flag once;
    std::call_once(once, [] {
        // FFmpeg may call this from its codec threads, so it works on locals only. Messages longer
        // than the buffer are cut to fit, and printPrefix starts at 1 each time so that every
        // message carries its context prefix.
        av_log_set_callback([](void *avcl, int level, const char *fmt, va_list vl) {
            if (level > AV_LOG_WARNING || !lcOrloVideo().isDebugEnabled())
                return;
            char line[1024];
            int printPrefix = 1;
            av_log_format_line2(avcl, level, fmt, vl, line, sizeof line, &printPrefix);
            qCDebug(lcOrloVideo, "%s", line);
        });
    });
    return true;
}

// Deleters for the unique_ptr aliases below. Several FFmpeg free functions take the address of a
// pointer and set it to null; here that is only the by-value parameter, so the unique_ptr itself
// is not touched.
struct InputCloser {
    void operator()(AVFormatContext *c) const { avformat_close_input(&c); }
};
struct CodecFreer {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct SwsFreer {
    void operator()(SwsContext *s) const { sws_freeContext(s); }
};
struct SwrFreer {
    void operator()(SwrContext *s) const { swr_free(&s); }
};
struct FifoFreer {
    void operator()(AVAudioFifo *f) const { av_audio_fifo_free(f); }
};
struct OutputCloser {
    void operator()(AVFormatContext *c) const {
        // The I/O handle was opened separately with avio_open, and avformat_free_context does not
        // close it. It is still null when the export stops before that open.
        if (c->pb && !(c->oformat->flags & AVFMT_NOFILE))
            avio_closep(&c->pb);
        avformat_free_context(c);
    }
};

using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;
using OutputPtr = std::unique_ptr<AVFormatContext, OutputCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFreer>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFreer>;
using FifoPtr = std::unique_ptr<AVAudioFifo, FifoFreer>;

// Limits and quality of one preset. The sides are long and short rather than width and height, so
// portrait and landscape sources share the same numbers. The preset and crf values are strings
// because av_dict_set takes them that way; a higher crf means smaller files and lower quality.
struct PresetSettings {
    int longSide;
    int shortSide;
    const char *x264Preset;
    const char *crf;
    int audioBitRate;
};

PresetSettings settingsFor(ExportPreset preset) {
    switch (preset) {
    case ExportPreset::Preset1920x1080:
        return {1920, 1080, "veryfast", "23", 128000};
    case ExportPreset::Preset1280x720:
        return {1280, 720, "veryfast", "23", 128000};
    case ExportPreset::MediumQuality:
        return {640, 480, "veryfast", "26", 96000};
    case ExportPreset::LowQuality:
        break;
    }
    return {320, 240, "veryfast", "30", 64000};
}

// Rounded down to even (4:2:0 frames need it), so a frame never grows.
int evenAtLeastTwo(double v) {
    // The small addend absorbs floating-point error: a product that should be 720 but comes out as
    // 719.9999999 stays 720 instead of falling to 718. A true 533.33 becomes 533 and then 532.
    const int i = static_cast<int>(std::floor(v + 1e-6));
    return std::max(2, i - i % 2);
}

// Opens the container and probes its streams; an empty pointer means failure. avformat_open_input
// frees the context itself when it fails, so the raw pointer is wrapped only after that check.
InputPtr openInput(const QString &path) {
    AVFormatContext *raw = nullptr;
    if (avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return {};
    InputPtr in(raw);
    if (avformat_find_stream_info(in.get(), nullptr) < 0)
        return {};
    return in;
}

// The main video stream, leaving out cover art.
int findVideoStream(AVFormatContext *in) {
    // FFmpeg's choice is kept unless it is an attached picture; then the first video stream that
    // is not one is taken. The result is -1 for a file whose only video is cover art, or that has
    // none.
    int best = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (best >= 0 && !(in->streams[best]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        return best;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream *st = in->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return static_cast<int>(i);
    }
    return -1;
}

// Opens a decoder for the stream, or returns an empty pointer. Frame threading is faster over a
// whole file but holds back frames until several packets are in, so callers that want few frames
// or decode audio pass false.
CodecPtr openDecoder(const AVStream *st, bool frameThreads) {
    const AVCodec *codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec)
        return {};
    CodecPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0)
        return {};
    // Lets the decoder interpret packet times, which the callers later read back as
    // best_effort_timestamp in the stream's time base.
    ctx->pkt_timebase = st->time_base;
    // Zero lets FFmpeg choose the number of threads.
    ctx->thread_count = 0;
    ctx->thread_type = frameThreads ? (FF_THREAD_FRAME | FF_THREAD_SLICE) : FF_THREAD_SLICE;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return {};
    return ctx;
}

// Rotation in degrees clockwise that shows the stored frames upright, from the stream's display matrix.
double displayRotation(const AVStream *st) {
    size_t size = 0;
    const uint8_t *sd = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!sd || size < 9 * sizeof(int32_t))
        return 0;
    // av_display_rotation_get reports counterclockwise degrees, hence the minus sign. It gives NaN
    // for a singular matrix, which counts as no rotation.
    double theta = -std::round(av_display_rotation_get(reinterpret_cast<const int32_t *>(sd)));
    if (std::isnan(theta))
        return 0;
    // Brings the angle into 0 to 359. For example -90 gives floor(-0.25 + 0.0025) = -1 and so 270,
    // while 90 gives floor 0 and stays 90.
    theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
    return theta;
}

// The fallback answer of an export: the source URL if it still names a regular file at this
// moment, else nothing. It is checked again at each exit because the file can disappear while the
// export runs.
std::optional<QUrl> sourceIfPresent(const QUrl &url) {
    const QFileInfo fi(url.toLocalFile());
    if (fi.exists() && fi.isFile())
        return url;
    return std::nullopt;
}

// Sample rates the AAC encoder is given unchanged; a source at any other rate is resampled to
// 48000.
constexpr int kAacRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                             22050, 16000, 12000, 11025, 8000,  7350};

// Video encoding runs on a thread of its own, so that reading, decoding and scaling the next frames
// overlap with the encoder's own work. Muxing is shared with the audio path under a lock.
class VideoEncodeWorker {
public:
    VideoEncodeWorker(AVCodecContext *enc, AVStream *outSt, AVFormatContext *mux, std::mutex &muxLock)
        : m_enc(enc), m_outSt(outSt), m_mux(mux), m_muxLock(muxLock), m_pkt(av_packet_alloc()) {
        // Started in the constructor body, not in the initializer list: m_thread is declared
        // before the lock, the condition variable and the queue, and loop uses all of them at
        // once.
        m_thread = std::thread([this] { loop(); });
    }
    // Stops without flushing: frames still queued are freed and never encoded. This is the path of
    // a failed or cancelled export; after finish the thread is already joined and the queue is
    // empty unless encoding failed.
    ~VideoEncodeWorker() {
        {
            std::lock_guard lock(m_lock);
            m_abort = true;
        }
        m_cv.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        for (AVFrame *f : m_queue)
            av_frame_free(&f);
    }

    // Takes the frame; false once the encoder has failed.
    bool push(FramePtr frame) {
        std::unique_lock lock(m_lock);
        // Blocks while six frames are waiting, which bounds the memory held when decoding outruns
        // encoding. The failure flag is part of the condition because a failed worker no longer
        // empties the queue, and the caller would wait for ever.
        m_cv.wait(lock, [this] { return m_queue.size() < kDepth || m_failed || m_abort; });
        if (m_failed || m_abort)
            return false;
        // On the early return above, the by-value FramePtr frees the frame; from here on the queue
        // owns the raw pointer.
        m_queue.push_back(frame.release());
        m_cv.notify_all();
        return true;
    }

    // Flushes the encoder and waits for the last packet; true when everything was written.
    bool finish() {
        {
            std::lock_guard lock(m_lock);
            m_ended = true;
        }
        m_cv.notify_all();
        m_thread.join();
        // Read without the lock because join has already ordered every write of the worker before
        // this line.
        return !m_failed;
    }

private:
    static constexpr size_t kDepth = 6;

    void loop() {
        for (;;) {
            AVFrame *f = nullptr;
            bool end = false;
            {
                std::unique_lock lock(m_lock);
                m_cv.wait(lock, [this] { return !m_queue.empty() || m_ended || m_abort; });
                if (m_abort)
                    return;
                // Queued frames go first, even after m_ended is set; only an empty queue leads to
                // the end step. In that case f stays null, and encode(nullptr) puts the encoder
                // into draining mode.
                if (!m_queue.empty()) {
                    f = m_queue.front();
                    m_queue.pop_front();
                } else {
                    end = true;
                }
            }
            // Room has been made, so a blocked push can go on while this frame is being encoded.
            // Encoding runs outside m_lock for the same reason.
            m_cv.notify_all();
            const bool ok = encode(f);
            av_frame_free(&f);
            if (!ok) {
                std::lock_guard lock(m_lock);
                m_failed = true;
                m_cv.notify_all();
                return;
            }
            if (end)
                return;
        }
    }

    // Sends one frame, or null to flush, then takes every packet the encoder has ready. One frame
    // can yield no packet or several, since the encoder may look ahead and reorder; EAGAIN means
    // it wants more input, EOF that the flush is complete.
    bool encode(const AVFrame *f) {
        const int r = avcodec_send_frame(m_enc, f);
        if (r < 0 && r != AVERROR_EOF)
            return false;
        for (;;) {
            const int rr = avcodec_receive_packet(m_enc, m_pkt.get());
            if (rr == AVERROR(EAGAIN) || rr == AVERROR_EOF)
                return true;
            if (rr < 0)
                return false;
            m_pkt->stream_index = m_outSt->index;
            // The muxer may change a stream's time base when the header is written, so times are
            // converted from the encoder's base even though both were set equal at setup.
            av_packet_rescale_ts(m_pkt.get(), m_enc->time_base, m_outSt->time_base);
            // The audio path writes to the same muxer from the calling thread, and a format
            // context must not be used by two threads at once. The write takes over the packet's
            // reference and leaves m_pkt blank for the next round.
            std::lock_guard lock(m_muxLock);
            if (av_interleaved_write_frame(m_mux, m_pkt.get()) < 0)
                return false;
        }
    }

    AVCodecContext *m_enc;
    AVStream *m_outSt;
    AVFormatContext *m_mux;
    std::mutex &m_muxLock;
    PacketPtr m_pkt;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_cv;
    // Raw owning pointers, at most kDepth of them. The queue and the three flags below are guarded
    // by m_lock while the thread runs.
    std::deque<AVFrame *> m_queue;
    bool m_ended = false;
    bool m_abort = false;
    bool m_failed = false;
};

// One export from a source file to an MP4 file. Returns true when the output was written completely.
class Exporter {
public:
    Exporter(const CancelFlag &cancel) : m_cancel(cancel) {}

    // Sets up all streams, writes the header, feeds packets until the end of the source, then
    // flushes in order. A false return at any point can leave a partial file behind, which the
    // caller has to remove.
    bool run(const QString &sourcePath, const QString &outputPath, bool highClarity) {
        m_in = openInput(sourcePath);
        if (!m_in)
            return false;
        m_vIn = findVideoStream(m_in.get());
        std::optional<QSize> coded;
        if (m_vIn >= 0) {
            m_vDec = openDecoder(m_in->streams[m_vIn], true);
            const AVCodecParameters *p = m_in->streams[m_vIn]->codecpar;
            // Without a usable decoder or a positive size, coded stays empty and the run ends
            // below, before any output is opened.
            if (m_vDec && p->width > 0 && p->height > 0)
                coded = QSize(p->width, p->height);
        }
        const ExportPreset preset = choosePreset(compatiblePresets(coded), highClarity);
        if (!coded)
            return false; // nothing to export with a video preset
        m_settings = settingsFor(preset);
        m_outSize = presetFrameSize(preset, *coded);

        AVFormatContext *rawOut = nullptr;
        if (avformat_alloc_output_context2(&rawOut, nullptr, "mp4",
                                           QFile::encodeName(outputPath).constData()) < 0)
            return false;
        m_out.reset(rawOut);
        // Both streams have to exist before the header is written. Video goes first, and its
        // encoder must be open so that its parameters can be copied to the stream.
        if (!setUpVideo() || !setUpAudio())
            return false;
        if (avio_open(&m_out->pb, QFile::encodeName(outputPath).constData(), AVIO_FLAG_WRITE) < 0)
            return false;
        AVDictionary *muxOpts = nullptr;
        // Puts the index at the front of the file, so playback can begin before the whole file has
        // arrived. The muxer does this in a second pass when the trailer is written.
        av_dict_set(&muxOpts, "movflags", "+faststart", 0);
        const int hdr = avformat_write_header(m_out.get(), &muxOpts);
        av_dict_free(&muxOpts);
        if (hdr < 0)
            return false;

        PacketPtr pkt(av_packet_alloc());
        m_frame.reset(av_frame_alloc());
        m_encPkt.reset(av_packet_alloc());
        if (!pkt || !m_frame || !m_encPkt)
            return false;
        // Created only after the header, because the worker can write a packet as soon as it
        // receives a frame.
        m_videoWorker = std::make_unique<VideoEncodeWorker>(m_vEnc.get(), m_vOut, m_out.get(), m_muxLock);
        for (;;) {
            // Checked once for each packet read, so a cancel takes effect after the current
            // packet. Returning here destroys the worker, which drops its waiting frames.
            if (cancelled())
                return false;
            const int r = av_read_frame(m_in.get(), pkt.get());
            if (r == AVERROR_EOF)
                break;
            // A read error fails the export instead of ending it early; otherwise a shortened
            // video would pass as complete.
            if (r < 0)
                return false;
            bool ok = true;
            if (pkt->stream_index == m_vIn)
                ok = decodeVideo(pkt.get());
            else if (pkt->stream_index == m_aIn)
                ok = m_audioCopy ? copyAudio(pkt.get()) : decodeAudio(pkt.get());
            av_packet_unref(pkt.get());
            if (!ok)
                return false;
        }
        // The decoder is flushed first because it can still release frames, which must reach the
        // worker before finish closes its queue.
        if (!decodeVideo(nullptr) || !m_videoWorker->finish())
            return false;
        // Same order for re-encoded audio: the decoder's last frames, then the resampler's tail
        // and the short rest of the FIFO, then the encoder. Copied audio has no decoder and
        // nothing held back, so it skips this.
        if (m_aDec && (!decodeAudio(nullptr) || !drainAudio(true) || !encodeAudio(nullptr)))
            return false;
        // A source from which no picture could be decoded counts as a failure, even if its audio
        // was written.
        if (cancelled() || m_videoFrames == 0)
            return false;
        return av_write_trailer(m_out.get()) >= 0;
    }

private:
    // A null flag means the export cannot be cancelled. Relaxed order is enough because the flag
    // guards no other data.
    bool cancelled() const { return m_cancel && m_cancel->load(std::memory_order_relaxed); }

    bool setUpVideo() {
        const AVStream *inSt = m_in->streams[m_vIn];
        // libx264 is preferred since the preset and crf options below are its own. With another
        // H.264 encoder, options it does not know stay in the dictionary and do not make the open
        // fail.
        const AVCodec *enc = avcodec_find_encoder_by_name("libx264");
        if (!enc)
            enc = avcodec_find_encoder(AV_CODEC_ID_H264);
        if (!enc)
            return false;
        m_vEnc.reset(avcodec_alloc_context3(enc));
        if (!m_vEnc)
            return false;
        AVCodecContext *e = m_vEnc.get();
        e->width = m_outSize.width();
        e->height = m_outSize.height();
        e->pix_fmt = AV_PIX_FMT_YUV420P;
        // The source's time base is kept, so decoded timestamps can go to the encoder without
        // conversion.
        e->time_base = inSt->time_base;
        e->framerate = av_guess_frame_rate(m_in.get(), const_cast<AVStream *>(inSt), nullptr);
        // Both sides are scaled by the same factor, apart from the rounding to even, so the pixel
        // aspect of the source still applies.
        e->sample_aspect_ratio = inSt->codecpar->sample_aspect_ratio;
        e->color_range = m_vDec->color_range;
        e->color_primaries = m_vDec->color_primaries;
        e->color_trc = m_vDec->color_trc;
        e->colorspace = m_vDec->colorspace;
        e->thread_count = 0;
        // MP4 stores the codec headers once in the container. The flag must be set before
        // avcodec_open2, which then fills the extradata that avcodec_parameters_from_context
        // copies.
        if (m_out->oformat->flags & AVFMT_GLOBALHEADER)
            e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary *opts = nullptr;
        av_dict_set(&opts, "preset", m_settings.x264Preset, 0);
        av_dict_set(&opts, "crf", m_settings.crf, 0);
        const int opened = avcodec_open2(e, enc, &opts);
        av_dict_free(&opts);
        if (opened < 0)
            return false;
        m_vOut = avformat_new_stream(m_out.get(), nullptr);
        if (!m_vOut || avcodec_parameters_from_context(m_vOut->codecpar, e) < 0)
            return false;
        m_vOut->time_base = e->time_base;
        m_vOut->sample_aspect_ratio = e->sample_aspect_ratio;
        m_vOut->avg_frame_rate = e->framerate;
        // Keep the rotation: the frames stay as stored and the player turns them.
        size_t size = 0;
        const uint8_t *matrix = av_stream_get_side_data(inSt, AV_PKT_DATA_DISPLAYMATRIX, &size);
        if (matrix && size > 0) {
            uint8_t *dst = av_stream_new_side_data(m_vOut, AV_PKT_DATA_DISPLAYMATRIX, size);
            if (!dst)
                return false;
            memcpy(dst, matrix, size);
        }
        return true;
    }

    // Chooses between no audio, a plain copy and a re-encode. A source without audio succeeds with
    // m_aIn at -1, while audio that cannot be decoded fails the whole export, so sound is not
    // dropped silently.
    bool setUpAudio() {
        m_aIn = av_find_best_stream(m_in.get(), AVMEDIA_TYPE_AUDIO, -1, m_vIn, nullptr, 0);
        if (m_aIn < 0) {
            m_aIn = -1;
            return true;
        }
        const AVStream *inSt = m_in->streams[m_aIn];
        if (inSt->codecpar->codec_id == AV_CODEC_ID_AAC) {
            m_audioCopy = true;
            m_aOut = avformat_new_stream(m_out.get(), nullptr);
            if (!m_aOut || avcodec_parameters_copy(m_aOut->codecpar, inSt->codecpar) < 0)
                return false;
            // The tag belongs to the source container and may not be valid in MP4; zero lets the
            // muxer choose its own.
            m_aOut->codecpar->codec_tag = 0;
            m_aOut->time_base = inSt->time_base;
            return true;
        }
        m_aDec = openDecoder(inSt, false);
        if (!m_aDec)
            return false;
        const AVCodec *enc = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!enc)
            return false;
        m_aEnc.reset(avcodec_alloc_context3(enc));
        if (!m_aEnc)
            return false;
        AVCodecContext *e = m_aEnc.get();
        int rate = 48000;
        for (int r : kAacRates) {
            if (r == m_aDec->sample_rate)
                rate = r;
        }
        e->sample_rate = rate;
        const int inChannels = m_aDec->ch_layout.nb_channels;
        // Mono and stereo keep their channel count; anything else, such as 5.1, is mixed to stereo
        // by the resampler.
        av_channel_layout_default(&e->ch_layout, inChannels >= 1 && inChannels <= 2 ? inChannels : 2);
        e->sample_fmt = AV_SAMPLE_FMT_FLTP;
        e->bit_rate = m_settings.audioBitRate;
        // One tick per sample, so audio timestamps can be advanced by simply adding sample counts.
        e->time_base = AVRational{1, rate};
        if (m_out->oformat->flags & AVFMT_GLOBALHEADER)
            e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(e, enc, nullptr) < 0)
            return false;
        m_aOut = avformat_new_stream(m_out.get(), nullptr);
        if (!m_aOut || avcodec_parameters_from_context(m_aOut->codecpar, e) < 0)
            return false;
        m_aOut->time_base = e->time_base;
        // 2048 is only the first allocation in samples; the FIFO grows when more is written.
        m_fifo.reset(av_audio_fifo_alloc(e->sample_fmt, e->ch_layout.nb_channels, 2048));
        return m_fifo != nullptr;
    }

    // Builds the resampler from the first decoded frame, not from the stream header, and rebuilds
    // it when rate, format or layout changes later. While they stay the same, the existing one is
    // reused.
    bool ensureResampler(const AVFrame *f) {
        if (m_swr && f->sample_rate == m_swrInRate && f->format == m_swrInFormat &&
            av_channel_layout_compare(&f->ch_layout, &m_swrInLayout) == 0)
            return true;
        av_channel_layout_uninit(&m_swrInLayout);
        // Some decoders report only a channel count without an order. The default layout for that
        // count stands in, because the resampler needs to know which channel is which to mix them.
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&m_swrInLayout, f->ch_layout.nb_channels);
        else if (av_channel_layout_copy(&m_swrInLayout, &f->ch_layout) < 0)
            return false;
        SwrContext *raw = nullptr;
        if (swr_alloc_set_opts2(&raw, &m_aEnc->ch_layout, m_aEnc->sample_fmt, m_aEnc->sample_rate,
                                &m_swrInLayout, static_cast<AVSampleFormat>(f->format), f->sample_rate, 0,
                                nullptr) < 0)
            return false;
        m_swr.reset(raw);
        if (swr_init(m_swr.get()) < 0)
            return false;
        m_swrInRate = f->sample_rate;
        m_swrInFormat = f->format;
        return true;
    }

    // Feeds one packet, or null to flush, and passes on every frame that comes out. Taking frames
    // until EAGAIN leaves the decoder ready for the next packet. Invalid data is tolerated, so one
    // damaged packet costs some frames and not the export.
    bool decodeVideo(const AVPacket *pkt) {
        int r = avcodec_send_packet(m_vDec.get(), pkt);
        if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_EOF && r != AVERROR_INVALIDDATA)
            return false;
        for (;;) {
            r = avcodec_receive_frame(m_vDec.get(), m_frame.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return r == AVERROR_INVALIDDATA;
            const bool ok = encodeDecodedVideo(m_frame.get());
            av_frame_unref(m_frame.get());
            if (!ok)
                return false;
        }
    }

    bool encodeDecodedVideo(AVFrame *f) {
        int64_t pts = f->best_effort_timestamp;
        // A frame without a time gets the last time plus one tick, or 0 if it is the first. With
        // decoded times 100, 100 and none, the encoder receives 100, 101 and 102.
        if (pts == AV_NOPTS_VALUE)
            pts = m_lastVideoPts == AV_NOPTS_VALUE ? 0 : m_lastVideoPts + 1;
        if (m_lastVideoPts != AV_NOPTS_VALUE && pts <= m_lastVideoPts)
            pts = m_lastVideoPts + 1; // the encoder wants strictly growing times
        m_lastVideoPts = pts;

        FramePtr out(av_frame_alloc());
        if (!out)
            return false;
        if (f->width != m_outSize.width() || f->height != m_outSize.height() ||
            f->format != AV_PIX_FMT_YUV420P) {
            // sws_getCachedContext either returns the context it was given or frees it and makes a
            // new one. The unique_ptr therefore has to let go first, or it could free the context
            // a second time.
            SwsContext *s = sws_getCachedContext(m_sws.release(), f->width, f->height,
                                                 static_cast<AVPixelFormat>(f->format), m_outSize.width(),
                                                 m_outSize.height(), AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                                                 nullptr, nullptr);
            m_sws.reset(s);
            if (!s)
                return false;
            out->format = AV_PIX_FMT_YUV420P;
            out->width = m_outSize.width();
            out->height = m_outSize.height();
            if (av_frame_get_buffer(out.get(), 0) < 0)
                return false;
            sws_scale(s, f->data, f->linesize, 0, f->height, out->data, out->linesize);
            av_frame_copy_props(out.get(), f);
        } else {
            // The size and format already fit, so the frame's buffers are handed over without
            // copying pixels. This leaves f blank, which the caller's unref accepts.
            av_frame_move_ref(out.get(), f);
        }
        // Set after both branches, as copying the properties or moving the frame would overwrite
        // them. Clearing the picture type stops the encoder from repeating the source's frame
        // types, so it places its own keyframes.
        out->pts = pts;
        out->pict_type = AV_PICTURE_TYPE_NONE;
        ++m_videoFrames;
        return m_videoWorker->push(std::move(out));
    }

    // Audio counterpart of the worker's packet loop. It runs on the calling thread with its own
    // packet, m_encPkt, so the two loops share only the muxer and its lock.
    bool writeEncoded(AVCodecContext *enc, AVStream *outSt) {
        for (;;) {
            const int r = avcodec_receive_packet(enc, m_encPkt.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return false;
            m_encPkt->stream_index = outSt->index;
            av_packet_rescale_ts(m_encPkt.get(), enc->time_base, outSt->time_base);
            std::lock_guard lock(m_muxLock);
            if (av_interleaved_write_frame(m_out.get(), m_encPkt.get()) < 0)
                return false;
        }
    }

    bool copyAudio(AVPacket *pkt) {
        av_packet_rescale_ts(pkt, m_in->streams[m_aIn]->time_base, m_aOut->time_base);
        pkt->stream_index = m_aOut->index;
        // The byte position refers to the source file and means nothing in the output; -1 marks it
        // as unknown.
        pkt->pos = -1;
        std::lock_guard lock(m_muxLock);
        return av_interleaved_write_frame(m_out.get(), pkt) >= 0;
    }

    bool decodeAudio(const AVPacket *pkt) {
        int r = avcodec_send_packet(m_aDec.get(), pkt);
        if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_EOF && r != AVERROR_INVALIDDATA)
            return false;
        for (;;) {
            r = avcodec_receive_frame(m_aDec.get(), m_frame.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return r == AVERROR_INVALIDDATA;
            const bool ok = resampleIntoFifo(m_frame.get());
            av_frame_unref(m_frame.get());
            // The FIFO is emptied after each decoded frame, so it holds less than one encoder
            // frame between calls.
            if (!ok || !drainAudio(false))
                return false;
        }
    }

    bool resampleIntoFifo(const AVFrame *f) {
        if (!ensureResampler(f))
            return false;
        // Only the first frame's time is used, which keeps the audio's start offset against the
        // video; after that the sample count sets the times. A first time of 500 in a 1/1000 base
        // becomes 24000 at 48000 Hz.
        if (m_audioPts == AV_NOPTS_VALUE) {
            const int64_t first = f->best_effort_timestamp;
            m_audioPts = first == AV_NOPTS_VALUE
                             ? 0
                             : av_rescale_q(first, m_in->streams[m_aIn]->time_base, m_aEnc->time_base);
        }
        // An upper bound that includes samples still held in the resampler, so the buffer made
        // from it can take everything a conversion yields.
        const int maxOut = swr_get_out_samples(m_swr.get(), f->nb_samples);
        if (maxOut < 0)
            return false;
        return convertInto(f->extended_data, f->nb_samples, maxOut);
    }

    // Converts into a temporary buffer and appends the result to the FIFO. With null input and
    // zero samples it draws out what the resampler still holds.
    bool convertInto(uint8_t **in, int inSamples, int maxOut) {
        if (maxOut == 0)
            return true;
        uint8_t **buf = nullptr;
        if (av_samples_alloc_array_and_samples(&buf, nullptr, m_aEnc->ch_layout.nb_channels, maxOut,
                                               m_aEnc->sample_fmt, 0) < 0)
            return false;
        const int got = swr_convert(m_swr.get(), buf, maxOut, const_cast<const uint8_t **>(in), inSamples);
        bool ok = got >= 0;
        if (ok && got > 0)
            ok = av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void **>(buf), got) == got;
        // Two allocations: buf[0] owns the sample data of all planes, buf the array of plane
        // pointers. The data has to go first, while the array can still be read.
        av_freep(&buf[0]);
        av_freep(&buf);
        return ok;
    }

    // Feeds whole encoder frames from the FIFO; at the end also the resampler's tail and the rest.
    bool drainAudio(bool finish) {
        // m_swr is null if no audio frame was ever decoded; then there is no tail to fetch.
        if (finish && m_swr) {
            const int tail = swr_get_out_samples(m_swr.get(), 0);
            if (tail > 0 && !convertInto(nullptr, 0, tail))
                return false;
        }
        // An encoder that names no fixed frame size gets 1024 samples at a time. With 2500 samples
        // in the FIFO, two frames go out at times 0 and 1024; the other 452 wait for more input,
        // or leave as a short last frame at 2048 when finish is true.
        const int frameSize = m_aEnc->frame_size > 0 ? m_aEnc->frame_size : 1024;
        while (av_audio_fifo_size(m_fifo.get()) >= frameSize ||
               (finish && av_audio_fifo_size(m_fifo.get()) > 0)) {
            const int n = std::min(frameSize, av_audio_fifo_size(m_fifo.get()));
            FramePtr out(av_frame_alloc());
            if (!out)
                return false;
            out->nb_samples = n;
            out->format = m_aEnc->sample_fmt;
            out->sample_rate = m_aEnc->sample_rate;
            if (av_channel_layout_copy(&out->ch_layout, &m_aEnc->ch_layout) < 0 ||
                av_frame_get_buffer(out.get(), 0) < 0)
                return false;
            if (av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void **>(out->data), n) != n)
                return false;
            out->pts = m_audioPts == AV_NOPTS_VALUE ? 0 : m_audioPts;
            m_audioPts = out->pts + n;
            if (!encodeAudio(out.get()))
                return false;
        }
        return true;
    }

    bool encodeAudio(const AVFrame *f) {
        const int r = avcodec_send_frame(m_aEnc.get(), f);
        if (r < 0 && r != AVERROR_EOF)
            return false;
        return writeEncoded(m_aEnc.get(), m_aOut);
    }

public:
    ~Exporter() { av_channel_layout_uninit(&m_swrInLayout); }

private:
    const CancelFlag &m_cancel;
    PresetSettings m_settings{};
    QSize m_outSize;
    InputPtr m_in;
    OutputPtr m_out;
    // -1 means no such stream; it matches no packet's stream_index, so the read loop needs no
    // extra check.
    int m_vIn = -1;
    int m_aIn = -1;
    CodecPtr m_vDec, m_vEnc, m_aDec, m_aEnc;
    AVStream *m_vOut = nullptr;
    AVStream *m_aOut = nullptr;
    bool m_audioCopy = false;
    SwsPtr m_sws;
    SwrPtr m_swr;
    AVChannelLayout m_swrInLayout{};
    int m_swrInRate = 0;
    int m_swrInFormat = -1;
    FifoPtr m_fifo;
    // One decoded frame reused by the video and audio decoders, which both run on the calling
    // thread and unref it after each use.
    FramePtr m_frame;
    PacketPtr m_encPkt;
    // Time of the last frame given to the worker, in the source's time base; AV_NOPTS_VALUE until
    // the first one.
    int64_t m_lastVideoPts = AV_NOPTS_VALUE;
    // Time of the next audio frame, in samples at the encoder's rate; AV_NOPTS_VALUE until the
    // first decoded frame sets it.
    int64_t m_audioPts = AV_NOPTS_VALUE;
    qint64 m_videoFrames = 0;
    std::mutex m_muxLock;
    std::unique_ptr<VideoEncodeWorker> m_videoWorker; // last: stopped before the contexts it uses go
};

} // namespace

// Shared ownership lets the caller keep one copy to set while the export on another thread holds
// its own.
CancelFlag makeCancelFlag() {
    return std::make_shared<std::atomic_bool>(false);
}

// Lists the presets a source can fill without being enlarged. Both sides must reach the preset:
// 1920x800 misses 1920x1080 because of its short side but passes 1280x720. The two lower presets
// fit every valid size, and an unknown size gives an empty list.
QList<ExportPreset> compatiblePresets(std::optional<QSize> codedVideoSize) {
    QList<ExportPreset> out;
    if (!codedVideoSize || codedVideoSize->width() <= 0 || codedVideoSize->height() <= 0)
        return out;
    const int longSide = std::max(codedVideoSize->width(), codedVideoSize->height());
    const int shortSide = std::min(codedVideoSize->width(), codedVideoSize->height());
    for (ExportPreset p : {ExportPreset::Preset1920x1080, ExportPreset::Preset1280x720}) {
        const PresetSettings s = settingsFor(p);
        if (longSide >= s.longSide && shortSide >= s.shortSide)
            out.append(p);
    }
    out.append(ExportPreset::MediumQuality);
    out.append(ExportPreset::LowQuality);
    return out;
}

ExportPreset choosePreset(const QList<ExportPreset> &compatible, bool highClarity) {
    const QList<ExportPreset> ladder =
        highClarity ? QList<ExportPreset>{ExportPreset::Preset1920x1080, ExportPreset::Preset1280x720,
                                          ExportPreset::MediumQuality}
                    : QList<ExportPreset>{ExportPreset::Preset1280x720, ExportPreset::MediumQuality,
                                          ExportPreset::LowQuality};
    // The first match wins, so the order of the ladder is the preference. A 3840x2160 source gets
    // 1920x1080 with high clarity and 1280x720 without; a 1000x700 source gets MediumQuality
    // either way.
    for (ExportPreset p : ladder) {
        if (compatible.contains(p))
            return p;
    }
    return ExportPreset::MediumQuality;
}

QSize presetFrameSize(ExportPreset preset, QSize codedSize) {
    const PresetSettings s = settingsFor(preset);
    const int w = std::max(1, codedSize.width());
    const int h = std::max(1, codedSize.height());
    const int longSide = std::max(w, h);
    const int shortSide = std::min(w, h);
    // One factor for both sides keeps the aspect, and the 1.0 prevents enlarging. For 1920x800 at
    // 1280x720 the ratios are 0.667 and 0.9, so 0.667 gives 1280x533.3, rounded to 1280x532. A
    // portrait 1080x1920 becomes 720x1280.
    const double scale = std::min({1.0, double(s.longSide) / longSide, double(s.shortSide) / shortSide});
    return QSize(evenAtLeastTwo(w * scale), evenAtLeastTwo(h * scale));
}

// Blocks for the whole export, so keep it off the UI thread. Nothing comes back only when the
// source is missing; a failed or cancelled export returns the source URL, so a caller that cancels
// must look at its own flag to tell.
std::optional<QUrl> compressVideoForUploadBlocking(const QUrl &url, bool highClarity,
                                                   const CancelFlag &cancel) {
    const QString sourcePath = url.toLocalFile();
    if (!sourceIfPresent(url))
        return std::nullopt;
    if (!ffmpegReady())
        return sourceIfPresent(url);
    const QString outName = QString::fromLatin1(kUploadFilePrefix) +
                            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                            QStringLiteral(".mp4");
    const QString outPath = OrloPrivateTempDir::filePath(outName);
    if (outPath.isEmpty())
        return sourceIfPresent(url); // no folder of our own to write to: the source goes as it is
    {
        // Made here, new and readable by the user only; the encoder then writes into this file and
        // keeps its permissions (it would create a 0644 file of its own).
        QFile out(outPath);
        // NewOnly makes the open fail when the name already exists, so an existing file is never
        // overwritten; the source is then sent as it is.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return sourceIfPresent(url);
    }

    bool ok = false;
    {
        Exporter exporter(cancel);
        ok = exporter.run(sourcePath, outPath, highClarity);
    } // closes the output before we look at it
    if (ok && QFileInfo::exists(outPath))
        return QUrl::fromLocalFile(outPath);
    // Also covers a cancelled run: a partial MP4 must not stay behind in the folder.
    QFile::remove(outPath);
    return sourceIfPresent(url);
}

QCoro::Task<std::optional<QUrl>> compressVideoForUpload(QUrl url, bool highClarity, CancelFlag cancel) {
    // The lambda holds copies of everything, including the shared cancel flag, so the work on the
    // pool thread does not depend on the coroutine's parameters. The coroutine resumes when the
    // future is finished.
    QFuture<std::optional<QUrl>> done = QtConcurrent::run(
        [url, highClarity, cancel] { return compressVideoForUploadBlocking(url, highClarity, cancel); });
    co_return co_await done;
}

// Returns the frame nearest to 0.2 seconds, upright and at most 480 pixels on either side, or a
// null image on failure. It runs on the caller's thread and cannot be cancelled.
QImage generateThumbnail(const QUrl &url) {
    if (!ffmpegReady())
        return {};
    const QString path = url.toLocalFile();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    InputPtr in = openInput(path);
    if (!in)
        return {};
    const int v = findVideoStream(in.get());
    if (v < 0)
        return {};
    AVStream *st = in->streams[v];
    CodecPtr dec = openDecoder(st, false);
    if (!dec)
        return {};

    const AVRational tb = st->time_base;
    // In a 1/90000 time base this is 18000 ticks. Streams need not start at zero, so the start
    // time is added below.
    int64_t target = av_rescale_q(AV_TIME_BASE / 5, AV_TIME_BASE_Q, tb); // 0.2 s
    if (st->start_time != AV_NOPTS_VALUE)
        target += st->start_time;
    // Seeking backward lands on a keyframe at or before the target, from which decoding can start.
    // If that fails, the start of the stream is tried; a second failure is accepted, and reading
    // goes on from the current position.
    if (av_seek_frame(in.get(), v, target, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(in.get(), v, 0, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(dec.get());

    PacketPtr pkt(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    FramePtr best(av_frame_alloc());
    if (!pkt || !frame || !best)
        return {};
    bool haveBest = false;
    int64_t bestDistance = INT64_MAX;
    bool done = false;
    bool flushing = false;
    while (!done) {
        if (!flushing) {
            const int r = av_read_frame(in.get(), pkt.get());
            if (r < 0) {
                // The end of the file and a read error are treated alike: the decoder is flushed,
                // so even a clip shorter than 0.2 seconds still yields its nearest frame.
                flushing = true;
                avcodec_send_packet(dec.get(), nullptr);
            } else {
                if (pkt->stream_index == v)
                    avcodec_send_packet(dec.get(), pkt.get());
                av_packet_unref(pkt.get());
            }
        }
        for (;;) {
            const int r = avcodec_receive_frame(dec.get(), frame.get());
            if (r == AVERROR(EAGAIN))
                break;
            if (r < 0) {
                // While flushing, any error including EOF ends the search. Before that, invalid
                // data only skips to the next packet.
                done = flushing || r != AVERROR_INVALIDDATA;
                break;
            }
            const int64_t ts =
                frame->best_effort_timestamp == AV_NOPTS_VALUE ? target : frame->best_effort_timestamp;
            const int64_t distance = ts >= target ? ts - target : target - ts;
            // Frames come in display order, so the distance shrinks up to the target. With 1000
            // ticks per frame and a target of 4800, the frame at 4000 is 800 away and the one at
            // 5000 only 200, so the latter replaces it and the loop stops.
            if (!haveBest || distance <= bestDistance) {
                av_frame_unref(best.get());
                av_frame_move_ref(best.get(), frame.get());
                haveBest = true;
                bestDistance = distance;
            } else {
                av_frame_unref(frame.get());
            }
            if (ts >= target) {
                done = true;
                break;
            }
        }
    }
    if (!haveBest || best->width <= 0 || best->height <= 0)
        return {};

    // Upright size of the picture, then the largest size within 480 x 480 that keeps its aspect.
    double displayW = best->width;
    const double displayH = best->height;
    const AVRational sar = av_guess_sample_aspect_ratio(in.get(), st, best.get());
    if (sar.num > 0 && sar.den > 0)
        displayW = displayW * sar.num / sar.den;
    const double rotation = displayRotation(st);
    const bool quarterTurn = std::fabs(rotation - 90) < 1.0 || std::fabs(rotation - 270) < 1.0;
    const double uprightW = quarterTurn ? displayH : displayW;
    const double uprightH = quarterTurn ? displayW : displayH;
    const double scale = std::min({1.0, 480.0 / uprightW, 480.0 / uprightH});
    // Still in the stored orientation, because scaling comes before turning. A 1920x1080 frame
    // with a 90 degree rotation is scaled by 0.25 to 480x270 and becomes 270x480 at the end.
    const int outW = std::max(1, static_cast<int>(std::lround(displayW * scale)));
    const int outH = std::max(1, static_cast<int>(std::lround(displayH * scale)));

    SwsPtr sws(sws_getContext(best->width, best->height, static_cast<AVPixelFormat>(best->format), outW, outH,
                              AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!sws)
        return {};
    QImage image(outW, outH, QImage::Format_RGB888);
    if (image.isNull())
        return {};
    uint8_t *dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    // QImage pads each row to a multiple of four bytes, so the stride is taken from the image and
    // not computed as three times the width.
    int dstStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    sws_scale(sws.get(), best->data, best->linesize, 0, best->height, dst, dstStride);

    // The export keeps the rotation as metadata, but a bare image has nowhere to carry it, so here
    // the pixels are turned. Angles other than quarter and half turns are left alone.
    if (std::fabs(rotation - 90) < 1.0 || std::fabs(rotation - 180) < 1.0 || std::fabs(rotation - 270) < 1.0)
        image = image.transformed(QTransform().rotate(std::round(rotation)));
    return image;
}

qint64 fileSizeBytes(const QUrl &url) {
    // A URL without the file scheme is tried as a plain path, so QUrl("/tmp/a.mp4") works too. A
    // missing file gives 0, the same as an empty one.
    const QFileInfo fi(url.isLocalFile() ? url.toLocalFile() : url.toString());
    if (!fi.exists())
        return 0;
    return fi.size();
}

QString formatByteSize(qint64 bytes) {
    // Zero and negative sizes share one text. Otherwise 1572864 bytes give "1.5 MB", and 1048575
    // bytes, just under one MB, give "1024 KB".
    if (bytes <= 0)
        return QStringLiteral("0 MB");
    const double mb = double(bytes) / 1048576.0;
    // QString::asprintf formats numbers in the C locale, so the separator is always ".".
    if (mb >= 1.0)
        return QString::asprintf("%.1f MB", mb);
    // Anything from 1 to 1024 bytes shows as "1 KB", so a file with content does not appear as "0
    // KB".
    const double kb = std::max(1.0, double(bytes) / 1024.0);
    return QString::asprintf("%.0f KB", kb);
}

} // namespace OrloVideoHelper
