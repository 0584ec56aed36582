#include "remote/OrloRemoteVideoDecoder.h"

#include "remote/OrloYuvConverter.h"

#include <QLoggingCategory>
#include <QThread>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <limits>
#include <mutex>

// Last: FFmpeg calls go through the library loaded on first use.
#include "platform/OrloFfmpegLibrary.h"

Q_LOGGING_CATEGORY(lcOrloRemoteVideo, "ovalin.remote.video", QtCriticalMsg)

namespace {

// FFmpeg writes its complaints about broken streams to stderr; they go to a category of our own,
// off unless someone turns it on.
void routeFfmpegLogs() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_callback([](void *avcl, int level, const char *fmt, va_list vl) {
            if (level > AV_LOG_WARNING || !lcOrloRemoteVideo().isDebugEnabled()) {
                return;
            }
            char line[1024];
            int printPrefix = 1;
            av_log_format_line2(avcl, level, fmt, vl, line, sizeof line, &printPrefix);
            qCDebug(lcOrloRemoteVideo, "%s", line);
        });
    });
}

constexpr qsizetype kMaxSetBytes = 0xFFFF;

// Threads for the decoder's slices and for the colour conversion.
int workerThreads() {
    return std::clamp(QThread::idealThreadCount(), 1, 4);
}

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void appendU16(QByteArray &out, qsizetype v) {
    out.append(char((v >> 8) & 0xFF));
    out.append(char(v & 0xFF));
}

// Reads bits of an RBSP, most significant first; reading past the end sets failed.
class BitReader {
public:
    explicit BitReader(const QByteArray &bytes) : m_bytes(bytes) {}
    quint32 bits(int n) {
        quint32 v = 0;
        for (int i = 0; i < n; ++i) {
            if (m_pos >= qsizetype(m_bytes.size()) * 8) {
                m_failed = true;
                return 0;
            }
            const uchar byte = uchar(m_bytes.at(m_pos / 8));
            v = (v << 1) | ((byte >> (7 - m_pos % 8)) & 1u);
            ++m_pos;
        }
        return v;
    }
    void skip(int n) {
        for (int i = 0; i < n; ++i) {
            bits(1);
        }
    }
    quint32 ue() {
        int zeros = 0;
        while (bits(1) == 0) {
            if (m_failed || ++zeros > 31) {
                m_failed = true;
                return 0;
            }
        }
        return zeros == 0 ? 0 : ((1u << zeros) - 1u) + bits(zeros);
    }
    qint32 se() {
        const quint32 k = ue();
        return (k & 1u) ? qint32((k + 1) / 2) : -qint32(k / 2);
    }
    bool failed() const { return m_failed; }

private:
    const QByteArray &m_bytes;
    qsizetype m_pos = 0;
    bool m_failed = false;
};

// A coded size kept within int, so that an absurd one still compares as too large.
QSize saturatedSize(quint64 w, quint64 h) {
    constexpr quint64 cap = quint64(std::numeric_limits<int>::max());
    return QSize(int(std::min(w, cap)), int(std::min(h, cap)));
}

// Coded picture size of an H.264 SPS (NAL header included), read up to the frame-size fields.
std::optional<QSize> readH264CodedSize(QByteArrayView spsNal) {
    const QByteArray rbsp = OrloRemoteFfmpegDecoder::unescapeRbsp(spsNal);
    BitReader r(rbsp);
    r.skip(8); // NAL header
    const quint32 profile = r.bits(8);
    r.skip(16); // constraint flags, level
    r.ue();     // seq_parameter_set_id
    static constexpr quint32 kHighProfiles[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
    if (std::find(std::begin(kHighProfiles), std::end(kHighProfiles), profile) != std::end(kHighProfiles)) {
        const quint32 chroma = r.ue();
        if (chroma == 3) {
            r.skip(1);
        }
        r.ue(); // bit depths
        r.ue();
        r.skip(1);
        if (r.bits(1)) { // scaling matrices
            const int lists = chroma == 3 ? 12 : 8;
            for (int i = 0; i < lists && !r.failed(); ++i) {
                if (!r.bits(1)) {
                    continue;
                }
                const int size = i < 6 ? 16 : 64;
                int last = 8;
                int next = 8;
                for (int j = 0; j < size && !r.failed(); ++j) {
                    if (next != 0) {
                        // A delta is one signed byte; a larger one is a broken set, not a number to add.
                        const qint32 delta = r.se();
                        if (delta < -128 || delta > 127) {
                            return std::nullopt;
                        }
                        next = (last + delta + 256) % 256;
                    }
                    last = next == 0 ? last : next;
                }
            }
        }
    }
    r.ue(); // log2_max_frame_num_minus4
    const quint32 pocType = r.ue();
    if (pocType == 0) {
        r.ue();
    } else if (pocType == 1) {
        r.skip(1);
        r.se();
        r.se();
        const quint32 cycle = r.ue();
        if (cycle > 255) {
            return std::nullopt;
        }
        for (quint32 i = 0; i < cycle; ++i) {
            r.se();
        }
    }
    r.ue();    // max_num_ref_frames
    r.skip(1); // gaps_in_frame_num_value_allowed_flag
    const quint64 widthMbs = quint64(r.ue()) + 1;
    const quint64 heightUnits = quint64(r.ue()) + 1;
    const bool frameMbsOnly = r.bits(1) != 0;
    if (r.failed()) {
        return std::nullopt;
    }
    return saturatedSize(widthMbs * 16, heightUnits * 16 * (frameMbsOnly ? 1 : 2));
}

struct HevcSpsFacts {
    QByteArray generalProfile; // 12 bytes: profile space/tier/idc, compatibility, constraints, level
    std::optional<QSize> codedSize;
    int maxSubLayersMinus1 = 0;
    bool temporalIdNesting = false;
    int chromaFormat = 1;
    int bitDepthLumaMinus8 = 0;
    int bitDepthChromaMinus8 = 0;
};

std::optional<HevcSpsFacts> readHevcSps(QByteArrayView spsNal) {
    const QByteArray rbsp = OrloRemoteFfmpegDecoder::unescapeRbsp(spsNal);
    if (rbsp.size() < 15) {
        return std::nullopt;
    }
    HevcSpsFacts f;
    const uchar b2 = uchar(rbsp.at(2));
    f.maxSubLayersMinus1 = (b2 >> 1) & 0x07;
    f.temporalIdNesting = (b2 & 0x01) != 0;
    f.generalProfile = rbsp.mid(3, 12);

    // The rest only for chroma format and bit depths; defaults stay when it cannot be read.
    BitReader r(rbsp);
    r.skip(8 * 15);
    const int sub = f.maxSubLayersMinus1;
    bool profilePresent[8] = {};
    bool levelPresent[8] = {};
    for (int i = 0; i < sub; ++i) {
        profilePresent[i] = r.bits(1) != 0;
        levelPresent[i] = r.bits(1) != 0;
    }
    if (sub > 0) {
        r.skip(2 * (8 - sub));
    }
    for (int i = 0; i < sub; ++i) {
        if (profilePresent[i]) {
            r.skip(88);
        }
        if (levelPresent[i]) {
            r.skip(8);
        }
    }
    r.ue(); // sps_seq_parameter_set_id
    const quint32 chroma = r.ue();
    if (chroma == 3) {
        r.skip(1);
    }
    const quint32 width = r.ue();
    const quint32 height = r.ue();
    if (!r.failed()) {
        f.codedSize = saturatedSize(width, height);
    }
    if (r.bits(1)) {
        r.ue();
        r.ue();
        r.ue();
        r.ue();
    }
    const quint32 luma = r.ue();
    const quint32 chromaDepth = r.ue();
    if (!r.failed() && chroma <= 3 && luma <= 7 && chromaDepth <= 7) {
        f.chromaFormat = int(chroma);
        f.bitDepthLumaMinus8 = int(luma);
        f.bitDepthChromaMinus8 = int(chromaDepth);
    }
    return f;
}

// ---- colour ----

// For what our own conversion does not take. Nearest chroma sample, converted at full precision
// (slow, but such streams are rare): swscale's packed-RGB output otherwise works
// from coarse chroma tables and is up to 3 levels off, so the CPU conversion would not show the
// colours the shader shows.
constexpr int kSwsFlags = SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;

bool isFullRangeFormat(int format) {
    return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P ||
           format == AV_PIX_FMT_YUVJ440P || format == AV_PIX_FMT_YUVJ411P;
}

bool isFullRange(const AVFrame *f) {
    return f->color_range == AVCOL_RANGE_JPEG || isFullRangeFormat(f->format);
}

// swscale's own default is BT.601 whatever the stream says; a stream that names another matrix, or
// full range in a format that does not imply it, gets what it names.
void applyStreamColour(SwsContext *sws, const AVFrame *f) {
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(AVPixelFormat(f->format));
    if (!desc || (desc->flags & AV_PIX_FMT_FLAG_RGB) != 0 || desc->nb_components < 3) {
        return;
    }
    int colourspace = SWS_CS_DEFAULT;
    switch (f->colorspace) {
    case AVCOL_SPC_BT709:
        colourspace = SWS_CS_ITU709;
        break;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        colourspace = SWS_CS_BT2020;
        break;
    case AVCOL_SPC_SMPTE240M:
        colourspace = SWS_CS_SMPTE240M;
        break;
    case AVCOL_SPC_FCC:
        colourspace = SWS_CS_FCC;
        break;
    default:
        break;
    }
    const bool full = isFullRange(f);
    if (colourspace == SWS_CS_DEFAULT && full == isFullRangeFormat(f->format)) {
        return; // what swscale does anyway
    }
    sws_setColorspaceDetails(sws, sws_getCoefficients(colourspace), full ? 1 : 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
}

int colourKey(const AVFrame *f) {
    return int(f->colorspace) * 2 + (isFullRange(f) ? 1 : 0);
}

// The matrices the shader and our own conversion know; the rest goes through swscale.
std::optional<OrloRemotePicture::Matrix> knownMatrix(const AVFrame *f) {
    switch (f->colorspace) {
    case AVCOL_SPC_UNSPECIFIED:
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        return OrloRemotePicture::Matrix::Bt601;
    case AVCOL_SPC_BT709:
        return OrloRemotePicture::Matrix::Bt709;
    case AVCOL_SPC_BT2020_NCL:
        return OrloRemotePicture::Matrix::Bt2020;
    default:
        return std::nullopt;
    }
}

// Pictures the scene graph's shader takes as they are: 8-bit planar Y'CbCr, 4:2:0 to 4:4:4, in a
// matrix it knows.
std::optional<OrloRemotePicture::Matrix> drawableMatrix(const AVFrame *f) {
    switch (f->format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUV444P:
    case AV_PIX_FMT_YUVJ444P:
        return knownMatrix(f);
    default:
        return std::nullopt;
    }
}

// Bytes readable from p on, within the frame's buffer that holds it (0 when none does).
qsizetype bytesFrom(const AVFrame *f, const uint8_t *p) {
    for (const AVBufferRef *b : f->buf) {
        if (b && p >= b->data && p < b->data + b->size) {
            return qsizetype(b->data + b->size - p);
        }
    }
    return 0;
}

// The frame as our own conversion takes it: Y'CbCr of 8 to 12 bits (little-endian), each component
// in a plane of its own or U and V interleaved (NV12), in a matrix the shader knows. Nothing for the
// rest (RGB-coded, big-endian, packed, other matrices), which swscale converts.
std::optional<OrloYuvConverter::Source> yuvSourceOf(const AVFrame *f) {
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(AVPixelFormat(f->format));
    constexpr auto kRefused = AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BE |
                              AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_FLOAT;
    if (!desc || desc->nb_components != 3 || (desc->flags & kRefused) != 0 || desc->log2_chroma_w > 1 ||
        desc->log2_chroma_h > 1) {
        return std::nullopt;
    }
    const int depth = desc->comp[0].depth;
    const int bytes = depth > 8 ? 2 : 1;
    const AVComponentDescriptor *c = desc->comp;
    for (int i = 0; i < 3; ++i) {
        if (c[i].depth != depth || c[i].shift != 0) {
            return std::nullopt;
        }
    }
    const bool lumaPlane = c[0].plane == 0 && c[0].step == bytes && c[0].offset == 0;
    const bool planar = c[1].plane == 1 && c[2].plane == 2 && c[1].step == bytes && c[2].step == bytes &&
                        c[1].offset == 0 && c[2].offset == 0;
    const bool interleaved = c[1].plane == 1 && c[2].plane == 1 && c[1].step == 2 * bytes &&
                             c[2].step == 2 * bytes && c[1].offset == 0 && c[2].offset == bytes;
    const std::optional<OrloRemotePicture::Matrix> matrix = knownMatrix(f);
    if (depth < 8 || depth > 12 || !lumaPlane || !(planar || interleaved) || !matrix) {
        return std::nullopt;
    }
    OrloYuvConverter::Source s;
    s.size = QSize(f->width, f->height);
    s.bitDepth = depth;
    s.chromaShiftX = desc->log2_chroma_w;
    s.chromaShiftY = desc->log2_chroma_h;
    s.interleavedChroma = interleaved;
    for (size_t i = 0; i < size_t(interleaved ? 2 : 3); ++i) {
        if (f->linesize[i] < 0) {
            return std::nullopt; // bottom-up rows: not from a decoder
        }
        s.data[i] = f->data[i];
        s.stride[i] = f->linesize[i];
        s.bytes[i] = bytesFrom(f, f->data[i]);
    }
    s.matrix = *matrix;
    s.fullRange = isFullRange(f);
    return s;
}

// A picture converted on its own (one thread), exactly as the decoder's conversion does it.
QImage convertOnce(const AVFrame *f) {
    SwsContext *sws = sws_getContext(f->width, f->height, AVPixelFormat(f->format), f->width, f->height,
                                     AV_PIX_FMT_BGRA, kSwsFlags, nullptr, nullptr, nullptr);
    if (!sws) {
        return {};
    }
    applyStreamColour(sws, f);
    // Rows with room for swscale's whole blocks (see freePicture below).
    QImage wide((f->width + 31) & ~31, f->height, QImage::Format_RGB32);
    if (wide.isNull()) {
        sws_freeContext(sws);
        return {};
    }
    uint8_t *dst[4] = {wide.bits(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {int(wide.bytesPerLine()), 0, 0, 0};
    sws_scale(sws, f->data, f->linesize, 0, f->height, dst, dstStride);
    sws_freeContext(sws);
    return wide.copy(0, 0, f->width, f->height);
}

// The decoder's picture itself, held by reference: libavcodec never writes into a buffer someone
// still holds, so the planes stay as they are while the picture lives.
struct FramePlanes final : OrloRemotePicture::Planes {
    AVFrame *frame = nullptr;
    ~FramePlanes() override { av_frame_free(&frame); }
    QImage toImage() const override {
        // Rarely needed (the scene graph could not take the planes after all): on this thread alone.
        if (const std::optional<OrloYuvConverter::Source> source = yuvSourceOf(frame)) {
            OrloYuvConverter converter(1);
            QImage image = converter.toImage(*source);
            if (!image.isNull()) {
                return image;
            }
        }
        return convertOnce(frame);
    }
};

} // namespace

std::optional<QSize> OrloRemoteFfmpegDecoder::codedSizeOf(bool isHevc, QByteArrayView spsNal) {
    if (!isHevc) {
        return readH264CodedSize(spsNal);
    }
    const std::optional<HevcSpsFacts> facts = readHevcSps(spsNal);
    return facts ? facts->codedSize : std::nullopt;
}

bool OrloRemoteFfmpegDecoder::acceptsSize(QSize coded) {
    return coded.width() > 0 && coded.height() > 0 && coded.width() <= kMaxPictureSide &&
           coded.height() <= kMaxPictureSide;
}

QByteArray OrloRemoteFfmpegDecoder::unescapeRbsp(QByteArrayView nal) {
    QByteArray out;
    out.reserve(nal.size());
    int zeros = 0;
    for (qsizetype i = 0; i < nal.size(); ++i) {
        const char c = nal.at(i);
        if (zeros >= 2 && c == 0x03) {
            zeros = 0;
            continue;
        }
        out.append(c);
        zeros = c == 0 ? zeros + 1 : 0;
    }
    return out;
}

std::optional<QByteArray> OrloRemoteFfmpegDecoder::makeAvcC(QByteArrayView sps, QByteArrayView pps) {
    if (sps.size() < 4 || pps.isEmpty() || sps.size() > kMaxSetBytes || pps.size() > kMaxSetBytes) {
        return std::nullopt;
    }
    QByteArray out;
    out.reserve(11 + sps.size() + pps.size());
    out.append(char(1));
    out.append(sps.at(1));  // profile
    out.append(sps.at(2));  // compatibility
    out.append(sps.at(3));  // level
    out.append(char(0xFF)); // 4-byte NAL lengths
    out.append(char(0xE1)); // one SPS
    appendU16(out, sps.size());
    out.append(sps);
    out.append(char(1)); // one PPS
    appendU16(out, pps.size());
    out.append(pps);
    return out;
}

std::optional<QByteArray> OrloRemoteFfmpegDecoder::makeHvcC(QByteArrayView vps, QByteArrayView sps,
                                                            QByteArrayView pps) {
    for (QByteArrayView set : {vps, sps, pps}) {
        if (set.size() < 3 || set.size() > kMaxSetBytes) {
            return std::nullopt;
        }
    }
    const std::optional<HevcSpsFacts> facts = readHevcSps(sps);
    if (!facts) {
        return std::nullopt;
    }
    QByteArray out;
    out.reserve(23 + 3 * 5 + vps.size() + sps.size() + pps.size());
    out.append(char(1));
    out.append(facts->generalProfile);
    out.append(char(0xF0)); // min_spatial_segmentation_idc 0
    out.append(char(0x00));
    out.append(char(0xFC)); // parallelismType unknown
    out.append(char(0xFC | facts->chromaFormat));
    out.append(char(0xF8 | facts->bitDepthLumaMinus8));
    out.append(char(0xF8 | facts->bitDepthChromaMinus8));
    out.append(char(0)); // avgFrameRate unknown
    out.append(char(0));
    out.append(char(((facts->maxSubLayersMinus1 + 1) << 3) | (facts->temporalIdNesting ? 0x04 : 0) | 0x03));
    out.append(char(3)); // arrays: VPS, SPS, PPS
    const int types[3] = {32, 33, 34};
    const QByteArrayView sets[3] = {vps, sps, pps};
    for (int i = 0; i < 3; ++i) {
        out.append(char(0x80 | types[i])); // complete array
        appendU16(out, 1);
        appendU16(out, sets[i].size());
        out.append(sets[i]);
    }
    return out;
}

struct OrloRemoteFfmpegDecoder::Impl {
    // Pictures the conversion writes into: the slot holds one and a texture may hold another, so a
    // third is free when the next frame comes. Kept across resets, since the next stream is most
    // likely the same size.
    static constexpr int kPictures = 3;

    AVCodecContext *ctx = nullptr;
    // Made once FFmpeg is loaded; without it they stay null and nothing configures.
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    AVFrame *rgb = nullptr;
    AVBufferRef *sampleBuffer = nullptr;
    SwsContext *sws = nullptr;
    int swsWidth = 0;
    int swsHeight = 0;
    int swsFormat = AV_PIX_FMT_NONE;
    int swsColour = -1;
    std::unique_ptr<OrloYuvConverter> yuv; // made on first use, with its threads
    std::array<QImage, kPictures> pictures;
    int nextPicture = 0;
    double lastConversionSec = 0;
    QByteArray record;
    bool hevc = false;
    bool planesWanted = false;

    ~Impl() {
        if (!OrloFfmpegLibrary::isLoaded())
            return;
        closeContext();
        av_packet_free(&packet);
        av_buffer_unref(&sampleBuffer);
        av_frame_free(&frame);
        av_frame_free(&rgb);
        sws_freeContext(sws);
    }
    void closeContext() {
        if (ctx) {
            avcodec_free_context(&ctx);
        }
        record.clear();
    }

    // A converter for this size and format, sharing each picture out in horizontal slices (one
    // thread when slices cannot be had).
    bool prepareConverter(const AVFrame *src) {
        const int w = src->width;
        const int h = src->height;
        const int format = src->format;
        if (sws && swsWidth == w && swsHeight == h && swsFormat == format && swsColour == colourKey(src)) {
            return true;
        }
        sws_freeContext(sws);
        sws = nullptr;
        swsFormat = AV_PIX_FMT_NONE;
        for (const int threads : {workerThreads(), 1}) {
            SwsContext *c = sws_alloc_context();
            if (!c) {
                return false;
            }
            const bool set = av_opt_set_int(c, "srcw", w, 0) >= 0 && av_opt_set_int(c, "srch", h, 0) >= 0 &&
                             av_opt_set_int(c, "src_format", format, 0) >= 0 &&
                             av_opt_set_int(c, "dstw", w, 0) >= 0 && av_opt_set_int(c, "dsth", h, 0) >= 0 &&
                             av_opt_set_int(c, "dst_format", AV_PIX_FMT_BGRA, 0) >= 0 &&
                             av_opt_set_int(c, "sws_flags", kSwsFlags, 0) >= 0 &&
                             av_opt_set_int(c, "threads", threads, 0) >= 0;
            if (set && sws_init_context(c, nullptr, nullptr) >= 0) {
                sws = c;
                break;
            }
            sws_freeContext(c);
        }
        if (!sws) {
            return false;
        }
        applyStreamColour(sws, src);
        swsWidth = w;
        swsHeight = h;
        swsFormat = format;
        swsColour = colourKey(src);
        return true;
    }

    // The sample in the packet, in a buffer kept from unit to unit (a keyframe's hundreds of KB are
    // not allocated and touched anew each time); a new one when it is too small or the decoder still
    // holds the last.
    bool fillPacket(const QByteArray &sample) {
        const size_t size = size_t(sample.size());
        const size_t needed = size + AV_INPUT_BUFFER_PADDING_SIZE;
        if (sample.size() > std::numeric_limits<int>::max() - AV_INPUT_BUFFER_PADDING_SIZE) {
            return false;
        }
        if (!sampleBuffer || size_t(sampleBuffer->size) < needed || !av_buffer_is_writable(sampleBuffer)) {
            av_buffer_unref(&sampleBuffer);
            // Some room to spare, so that a slightly larger unit next time needs no new buffer.
            const size_t room = std::min(needed + needed / 4, size_t(std::numeric_limits<int>::max()));
            sampleBuffer = av_buffer_alloc(room);
            if (!sampleBuffer) {
                return false;
            }
        }
        std::memcpy(sampleBuffer->data, sample.constData(), size);
        std::memset(sampleBuffer->data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
        packet->buf = av_buffer_ref(sampleBuffer);
        if (!packet->buf) {
            return false;
        }
        packet->data = sampleBuffer->data;
        packet->size = int(size);
        return true;
    }

    // A picture of that size nobody else holds any more, or a new one.
    QImage freePicture(int w, int h) {
        for (QImage &p : pictures) {
            if (!p.isNull() && p.width() == w && p.height() == h && p.isDetached()) {
                p.bits(); // nobody else holds it, so no copy: only its cache key changes
                return p;
            }
        }
        // swscale's vector code works in blocks: with a row of exactly the picture's width it leaves
        // the last columns unwritten when the width is no multiple of 8, and writes past the row (and
        // past the end of the picture) when it is a multiple of 8 but not of 16. Rows padded to 32
        // pixels hold every block; a 1920 wide picture needs no padding.
        const qsizetype stride = qsizetype((w + 31) & ~31) * 4;
        auto *memory = static_cast<uchar *>(av_malloc(size_t(stride) * size_t(h)));
        if (!memory) {
            return {};
        }
        QImage fresh(
            memory, w, h, stride, QImage::Format_RGB32, [](void *m) { av_free(m); }, memory);
        if (fresh.isNull()) {
            av_free(memory);
            return fresh;
        }
        // The one replaced here lives on as long as its other holders need it.
        pictures[nextPicture] = fresh;
        nextPicture = (nextPicture + 1) % kPictures;
        return fresh;
    }

    // The frame handed on as its planes, when they are wanted and the drawing takes them.
    bool takePlanes(AVFrame *src, OrloRemotePicture *out) {
        if (!planesWanted) {
            return false;
        }
        const std::optional<OrloRemotePicture::Matrix> matrix = drawableMatrix(src);
        const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(AVPixelFormat(src->format));
        if (!matrix || !desc) {
            return false;
        }
        auto planes = std::make_shared<FramePlanes>();
        planes->frame = av_frame_alloc();
        if (!planes->frame || av_frame_ref(planes->frame, src) < 0) {
            return false;
        }
        const int w = src->width;
        const int h = src->height;
        planes->size = QSize(w, h);
        const int cw = AV_CEIL_RSHIFT(w, desc->log2_chroma_w);
        const int ch = AV_CEIL_RSHIFT(h, desc->log2_chroma_h);
        for (int i = 0; i < 3; ++i) {
            planes->data[size_t(i)] = planes->frame->data[i];
            planes->stride[size_t(i)] = planes->frame->linesize[i];
            planes->planeSize[size_t(i)] = i == 0 ? QSize(w, h) : QSize(cw, ch);
            if (!planes->data[size_t(i)] ||
                planes->stride[size_t(i)] < planes->planeSize[size_t(i)].width()) {
                return false;
            }
        }
        planes->matrix = *matrix;
        planes->fullRange = isFullRange(src);
        *out = OrloRemotePicture(std::shared_ptr<const OrloRemotePicture::Planes>(std::move(planes)));
        return true;
    }

    bool convert(const AVFrame *src, OrloRemotePicture *out) {
        const int w = src->width;
        const int h = src->height;
        const std::optional<OrloYuvConverter::Source> source = yuvSourceOf(src);
        if (!source && !prepareConverter(src)) {
            return false;
        }
        QImage target = freePicture(w, h);
        if (target.isNull()) {
            return false;
        }
        // Still shared with the pool entry: bits() must not detach, so the pool keeps seeing it.
        uchar *bits = const_cast<uchar *>(std::as_const(target).bits());
        if (source) {
            if (!yuv) {
                yuv = std::make_unique<OrloYuvConverter>(workerThreads());
            }
            if (!yuv->convert(*source, bits, target.bytesPerLine(), target.sizeInBytes())) {
                return false;
            }
            *out = OrloRemotePicture(std::move(target));
            return true;
        }
        const auto bytes = size_t(target.sizeInBytes());
        // The picture's memory stays the QImage's: the frame only borrows it for the conversion.
        AVBufferRef *buffer = av_buffer_create(
            bits, bytes, [](void *, uint8_t *) {}, nullptr, 0);
        if (!buffer) {
            return false;
        }
        rgb->format = AV_PIX_FMT_BGRA;
        rgb->width = w;
        rgb->height = h;
        rgb->data[0] = bits;
        rgb->linesize[0] = int(target.bytesPerLine());
        rgb->buf[0] = buffer;
        const int r = sws_scale_frame(sws, rgb, src);
        av_frame_unref(rgb);
        if (r < 0) {
            return false;
        }
        *out = OrloRemotePicture(std::move(target));
        return true;
    }
};

OrloRemoteFfmpegDecoder::OrloRemoteFfmpegDecoder() : d(std::make_unique<Impl>()) {
    if (!OrloFfmpegLibrary::load())
        return;
    routeFfmpegLogs();
    d->packet = av_packet_alloc();
    d->frame = av_frame_alloc();
    d->rgb = av_frame_alloc();
}

OrloRemoteFfmpegDecoder::~OrloRemoteFfmpegDecoder() = default;

bool OrloRemoteFfmpegDecoder::configure(bool isHevc, const QList<QByteArray> &sets) {
    std::optional<QByteArray> record;
    if (isHevc && sets.size() == 3) {
        record = makeHvcC(sets[0], sets[1], sets[2]);
    } else if (!isHevc && sets.size() == 2) {
        record = makeAvcC(sets[0], sets[1]);
    }
    if (!record) {
        return false;
    }
    // A picture larger than we show is refused here, before the decoder allocates anything for it.
    const std::optional<QSize> coded = codedSizeOf(isHevc, sets[isHevc ? 1 : 0]);
    if (!coded || !acceptsSize(*coded)) {
        return false;
    }
    if (d->ctx && d->hevc == isHevc && d->record == *record) {
        return true; // same sets: the open decoder stays
    }
    if (!d->packet || !d->frame || !d->rgb) {
        return false; // no FFmpeg, or no memory for its frames
    }
    const AVCodec *codec = avcodec_find_decoder(isHevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    if (!codec) {
        return false;
    }
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    if (!ctx) {
        return false;
    }
    ctx->extradata =
        static_cast<uint8_t *>(av_mallocz(size_t(record->size()) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!ctx->extradata) {
        avcodec_free_context(&ctx);
        return false;
    }
    std::memcpy(ctx->extradata, record->constData(), size_t(record->size()));
    ctx->extradata_size = int(record->size());
    // And should a stream change its size on the way: no picture buffer beyond what we show.
    ctx->max_pixels = qint64(kMaxPictureSide) * kMaxPictureSide;
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    ctx->flags2 |= AV_CODEC_FLAG2_FAST;
    // Frame threads add a frame of delay per thread; slices can be shared without any.
    ctx->thread_type = FF_THREAD_SLICE;
    ctx->thread_count = workerThreads();
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return false;
    }
    d->closeContext();
    d->ctx = ctx;
    d->record = *record;
    d->hevc = isHevc;
    return true;
}

bool OrloRemoteFfmpegDecoder::isConfigured() const {
    return d->ctx != nullptr;
}

void OrloRemoteFfmpegDecoder::dropConfiguration() {
    d->closeContext();
}

void OrloRemoteFfmpegDecoder::setPlanesWanted(bool wanted) {
    d->planesWanted = wanted;
}

double OrloRemoteFfmpegDecoder::lastConversionSeconds() const {
    return d->lastConversionSec;
}

void OrloRemoteFfmpegDecoder::flush() {
    if (d->ctx) {
        avcodec_flush_buffers(d->ctx);
    }
}

OrloRemoteVideoDecoder::Result OrloRemoteFfmpegDecoder::decode(const QByteArray &sample,
                                                               OrloRemotePicture *picture) {
    if (!d->ctx) {
        return Result::Failed;
    }
    if (!d->fillPacket(sample)) {
        return Result::Failed;
    }
    const int sent = avcodec_send_packet(d->ctx, d->packet);
    av_packet_unref(d->packet);
    if (sent < 0 && sent != AVERROR(EAGAIN)) {
        return Result::Failed;
    }
    bool got = false;
    d->lastConversionSec = 0;
    for (;;) {
        const int r = avcodec_receive_frame(d->ctx, d->frame);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
            break;
        }
        if (r < 0) {
            return Result::Failed;
        }
        got = true; // with low delay one picture per sample; only the newest would be shown anyway
        const int w = d->frame->width;
        const int h = d->frame->height;
        if (w <= 0 || h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide || !picture) {
            av_frame_unref(d->frame);
            got = false;
            continue;
        }
        if (d->takePlanes(d->frame, picture)) {
            av_frame_unref(d->frame);
            got = true;
            continue;
        }
        const double started = steadySeconds();
        const bool converted = d->convert(d->frame, picture);
        d->lastConversionSec += steadySeconds() - started;
        av_frame_unref(d->frame);
        got = converted;
    }
    return got ? Result::Picture : Result::NoPicture;
}
