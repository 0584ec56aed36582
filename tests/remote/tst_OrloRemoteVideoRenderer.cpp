// The video renderer: splitting, parameter sets, the keyframe gate and its throttled requests, the
// bounded queue, and real decoding of H.264 and HEVC clips made by ffmpeg.

#include "FakeRemoteVideoDecoder.h"
#include "remote/OrloRemoteVideoDecoder.h"
#include "remote/OrloRemoteVideoRenderer.h"
#include "remote/OrloYuvConverter.h"
#include "RemoteClip.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QRandomGenerator>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Takes ints so values above 0x7f can be listed without a cast at each one. Each is cut to a
// single char, so a listed value must fit in one byte.
QByteArray bytes(std::initializer_list<int> list) {
    QByteArray out;
    for (int b : list) {
        out.append(char(b));
    }
    return out;
}

// The explicit length is needed: the literal begins with NUL bytes, and a constructor that
// measures up to the first NUL would give an empty array.
const QByteArray kSc4("\0\0\0\1", 4);
const QByteArray kSc3("\0\0\1", 3);
// The low five bits of the first byte are the H.264 type: 0x67 & 0x1f = 7, an SPS. The next three
// bytes are profile, constraint flags and level, which configRecords() expects to find again in
// the avcC record.
const QByteArray kSps = bytes({0x67, 0x42, 0x00, 0x1f, 0xaa});
const QByteArray kPps = bytes({0x68, 0xce, 0x3c, 0x80});
// 0x65 & 0x1f = 5, an IDR slice. The payload is no real picture, so this unit only suits tests
// with the fake decoder.
const QByteArray kIdr = bytes({0x65, 0x88, 0x84, 0x00, 0x11});
// 0x41 & 0x1f = 1, a slice of a non-IDR picture.
const QByteArray kDelta = bytes({0x41, 0x9a, 0x02});
const QByteArray kSei = bytes({0x06, 0x05, 0x01});
const QByteArray kAud = bytes({0x09, 0x10});

// Mixes start codes of both lengths and puts an SEI among the units, so each test fed with it also
// passes through the splitting and the dropping of units that are no picture data.
QByteArray h264Key() {
    return kSc4 + kSps + kSc3 + kPps + kSc4 + kSei + kSc4 + kIdr;
}

// The access unit delimiter in front must be dropped on the way: the sample expected from this
// unit is kDelta alone.
QByteArray h264Delta() {
    return kSc4 + kAud + kSc4 + kDelta;
}

// HEVC NAL headers: type << 1 in the first byte, layer/tid in the second.
const QByteArray kVps = bytes({0x40, 0x01, 0x0c});
// 0x42 >> 1 = 33, the SPS; in the same way 0x40 gives 32 for the VPS and 0x44 gives 34 for the
// PPS.
const QByteArray kHSps = bytes({0x42, 0x01, 0x01});
const QByteArray kHPps = bytes({0x44, 0x01, 0xc1});
const QByteArray kHIdr = bytes({0x26, 0x01, 0xaf}); // type 19
// Types 39 and 40 (0x4e >> 1 and 0x50 >> 1): SEI has two types in HEVC, one before and one after
// the picture, and both must be dropped.
const QByteArray kPrefixSei = bytes({0x4e, 0x01, 0x05});
const QByteArray kSuffixSei = bytes({0x50, 0x01, 0x05});

QByteArray hevcKey() {
    return kSc4 + kVps + kSc4 + kHSps + kSc4 + kHPps + kSc4 + kPrefixSei + kSc4 + kHIdr + kSc4 + kSuffixSei;
}

// A renderer with a fake decoder, a clock moved by hand and a count of keyframe requests. The
// request callback holds a pointer to this object, so an Env has to stay where it was made; the
// atomic member already forbids copying and moving it.
struct Env {
    std::shared_ptr<FakeRemoteVideoDecoder::State> state = std::make_shared<FakeRemoteVideoDecoder::State>();
    // Shared with the clock lambda, which keeps its own reference. Atomic because the renderer may
    // read the time on its own thread while the test moves it.
    std::shared_ptr<std::atomic<double>> now = std::make_shared<std::atomic<double>>(1'700'000'000.0);
    std::atomic<int> requests{0};
    // Declared last so that it is destroyed first: the callback it holds writes to requests, which
    // must still exist then.
    std::unique_ptr<OrloRemoteVideoRenderer> renderer;

    Env() {
        auto clock = now;
        renderer = std::make_unique<OrloRemoteVideoRenderer>([clock] { return clock->load(); },
                                                             FakeRemoteVideoDecoder::factory(state));
        renderer->setOnRequestIDR([this] { requests.fetch_add(1); });
    }
    // Waits until the unit has gone through, so the counters and samples read next already include
    // it. It also keeps the queue from filling; only queueIsBounded() queues units without
    // waiting.
    void feed(const QByteArray &au, bool key, bool hevc = false) {
        renderer->decodeAccessUnit(au, key, hevc);
        renderer->waitIdle();
    }
    // The load and the store are two steps, which is enough because the test's thread alone moves
    // the clock.
    void advance(double s) { now->store(now->load() + s); }
    // Returns a copy taken under the fake's mutex, since the list is filled while decoding runs.
    // Don't call it with that mutex already held: QMutex is not recursive.
    QList<QByteArray> samples() {
        QMutexLocker lock(&state->mutex);
        return state->samples;
    }
    int builds() {
        QMutexLocker lock(&state->mutex);
        return int(state->builds.size());
    }
};

// Builds the expected sample with the renderer's own lengthPrefixed(); lengthPrefix() checks that
// function against bytes written by hand. The views point into units, which outlives the call.
QByteArray prefixed(const QList<QByteArray> &units) {
    QList<QByteArrayView> views;
    for (const QByteArray &u : units) {
        views.append(u);
    }
    return OrloRemoteVideoRenderer::lengthPrefixed(views);
}

// The byte scan exactly as written out, one position at a time, to hold the fast scan against.
QList<QByteArray> plainSplit(const QByteArray &data) {
    QList<QByteArray> out;
    const qsizetype n = data.size();
    const auto *d = reinterpret_cast<const uchar *>(data.constData());
    qsizetype p = 0;
    // Start of the unit being read, or -1 before the first start code. Bytes ahead of that code
    // therefore belong to no unit and are dropped.
    qsizetype s = -1;
    while (p < n) {
        int len = 0;
        // The four-byte form has to be tried first. At the first zero of 00 00 00 01 the
        // three-byte test fails, and it would only match one position later, leaving a stray zero
        // at the end of the unit before.
        if (p + 3 < n && d[p] == 0 && d[p + 1] == 0 && d[p + 2] == 0 && d[p + 3] == 1) {
            len = 4;
        } else if (p + 2 < n && d[p] == 0 && d[p + 1] == 0 && d[p + 2] == 1) {
            len = 3;
        }
        if (len == 0) {
            ++p;
            continue;
        }
        // Two codes in a row leave s equal to p, so no empty unit is added. For 00 00 01 00 00 01
        // 41 the second code is found at p = 3 with s = 3, and the only unit is 41.
        if (s >= 0 && s < p) {
            out.append(data.mid(s, p - s));
        }
        s = p + len;
        // A start code at the very end opens no unit; the check after the loop then finds s at n
        // and adds nothing.
        if (s >= n) {
            break;
        }
        p = s;
    }
    // The last unit has no code after it and runs to the end of the data.
    if (s >= 0 && s < n) {
        out.append(data.mid(s));
    }
    return out;
}

// The clip's pictures (8-bit 4:2:0, BT.601, limited) through plain libavcodec and a one-thread
// conversion, for comparison.
QList<QImage> plainPictures(const RemoteClip &clip) {
    // Gives one entry for each picture decoded, or an empty list when the decoder can't be opened,
    // which the caller's comparison of counts then reports.
    QList<QImage> out;
    const AVCodec *codec = avcodec_find_decoder(clip.hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    // Low delay and a single thread let each picture come out as its unit goes in. No drain
    // follows the last unit, so a picture held back would be missing from the list.
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    ctx->thread_count = 1;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return out;
    }
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    OrloYuvConverter converter(1);
    for (const QByteArray &unit : clip.units) {
        // Allocated by libavcodec because a packet needs padding after its data, which the clip's
        // byte arrays don't promise.
        av_new_packet(packet, int(unit.size()));
        std::memcpy(packet->data, unit.constData(), size_t(unit.size()));
        avcodec_send_packet(ctx, packet);
        av_packet_unref(packet);
        // One packet may give no picture or several, so frames are taken until the decoder has
        // none left.
        while (avcodec_receive_frame(ctx, frame) == 0) {
            OrloYuvConverter::Source source;
            source.size = QSize(frame->width, frame->height);
            for (size_t p = 0; p < 3; ++p) {
                source.data[p] = frame->data[p];
                source.stride[p] = frame->linesize[p];
                // Bytes from the plane's first sample to the end of its buffer, not the whole
                // buffer: a plane that starts 64 bytes into a buffer of 1000 has 936. A plane
                // without a buffer of its own counts as 0.
                source.bytes[p] =
                    frame->buf[p] ? frame->buf[p]->size - (frame->data[p] - frame->buf[p]->data) : 0;
            }
            // Another pixel format gives a null image instead of being skipped, so the index of a
            // picture still matches its unit and the comparison fails at the right place.
            out.append(frame->format == AV_PIX_FMT_YUV420P ? converter.toImage(source) : QImage());
            av_frame_unref(frame);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return out;
}

// Bits written most significant first, for parameter sets made or rewritten by the tests.
struct BitWriter {
    QList<bool> bits;
    // Appends the low n bits of v, the highest of them first. Higher bits of v are ignored, and n
    // = 0 appends nothing, which ue() relies on for the value 0.
    void put(quint64 v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            bits.append(((v >> i) & 1u) != 0);
        }
    }
    // Unsigned Exp-Golomb: v + 1 in binary, led by one zero fewer than it has digits. For v = 3, x
    // is 100 in binary and len is 2, giving 00100; v = 0 gives the single bit 1. The largest
    // quint64 can't be passed, as v + 1 would wrap to 0.
    void ue(quint64 v) {
        const quint64 x = v + 1;
        int len = 0;
        while ((x >> len) > 1) {
            ++len;
        }
        put(0, len);
        put(x, len + 1);
    }
    // Signed values are folded onto unsigned ones: 1 becomes 1, -1 becomes 2, 127 becomes 253 and
    // -128 becomes 256. The 64-bit argument leaves room to double the 32-bit extremes used in
    // spsCodedSize_data().
    void se(qint64 v) { ue(v > 0 ? quint64(2 * v - 1) : quint64(-2 * v)); }
    // Stop bit and alignment, then emulation prevention: a NAL unit as it goes on the wire.
    QByteArray nal() const {
        // Works on a copy, so the stop bit and padding never enter bits itself.
        QList<bool> b = bits;
        b.append(true);
        while (b.size() % 8) {
            b.append(false);
        }
        QByteArray out;
        int zeros = 0;
        for (qsizetype i = 0; i < b.size(); i += 8) {
            uchar byte = 0;
            for (int k = 0; k < 8; ++k) {
                byte = uchar((byte << 1) | (b.at(i + k) ? 1 : 0));
            }
            // After two zero bytes a value of 0 to 3 would look like a start code or an escape, so
            // a 3 goes in between: 00 00 01 becomes 00 00 03 01. The count restarts and then
            // includes the byte itself, so four zeros become 00 00 03 00 00. The last byte holds
            // the stop bit and is never zero.
            if (zeros >= 2 && byte <= 3) {
                out.append(char(3));
                zeros = 0;
            }
            out.append(char(byte));
            zeros = byte == 0 ? zeros + 1 : 0;
        }
        return out;
    }
};

// Reads bits from a set whose emulation prevention bytes are already removed. Copying a cursor
// copies its position, so a read on the copy looks ahead without moving the original. The caller
// must not read beyond the end of rbsp.
struct BitCursor {
    QByteArray rbsp;
    qsizetype pos = 0;
    quint64 get(int n) {
        quint64 v = 0;
        for (int i = 0; i < n; ++i, ++pos) {
            // Bit 0 is the highest bit of the first byte; position 10 is in byte 1 at shift 7 - 2
            // = 5.
            v = (v << 1) | ((uchar(rbsp.at(pos / 8)) >> (7 - pos % 8)) & 1u);
        }
        return v;
    }
    quint64 ue() {
        int zeros = 0;
        while (get(1) == 0) {
            ++zeros;
        }
        // The loop has already consumed the leading 1, so only the digits after it are left to
        // read. For 00100 there are two zeros, giving 3 + 0 = 3, the inverse of BitWriter::ue().
        return ((quint64(1) << zeros) - 1) + get(zeros);
    }
};

// A baseline H.264 SPS declaring a picture of w x h macroblocks' worth of pixels (multiples of 16).
// With scaling lists, each list's first delta is firstDelta.
QByteArray craftedH264Sps(int w, int h, int profile = 66, bool frameMbsOnly = true, bool scalingLists = false,
                          qint64 firstDelta = 1) {
    // Fields have no tags, so a reader reaches the size only by walking over everything before it.
    // The scaling lists and the picture order cycle are there to make that walk harder: one bit
    // misread in them shifts the size.
    BitWriter b;
    b.put(0x67, 8);
    b.put(quint64(profile), 8);
    b.put(0, 8);  // constraint flags
    b.put(51, 8); // level
    b.ue(0);      // sps id
    // Only profile 100 gets the chroma, depth and scaling fields here. Other profiles that carry
    // them would come out malformed, so pass 66 or 100.
    if (profile == 100) {
        b.ue(1); // 4:2:0
        b.ue(0);
        b.ue(0);
        b.put(0, 1);
        b.put(scalingLists ? 1 : 0, 1);
        if (scalingLists) {
            // With 4:2:0 there are eight lists, six of 16 entries and two of 64.
            for (int i = 0; i < 8; ++i) {
                b.put(1, 1); // list present: all deltas 0 but the first
                const int size = i < 6 ? 16 : 64;
                // By the H.264 rule a list starts from scale 8 and ends early when the scale
                // reaches 0 modulo 256. A firstDelta of -8 would do that, and the deltas written
                // below would then be read as other fields; the default 1 gives 9.
                b.se(firstDelta);
                for (int j = 1; j < size; ++j) {
                    // The value 0 is the same single bit in the signed and the unsigned code, so
                    // ue() serves here.
                    b.ue(0);
                }
            }
        }
    }
    b.ue(0); // log2_max_frame_num_minus4
    b.ue(1); // poc type 1, with a cycle of two
    b.put(0, 1);
    b.ue(1);
    b.ue(2);
    // The length of the cycle, so exactly two offsets must follow. The offsets are signed fields
    // given by their code numbers: 3 reads as 2 and 4 reads as -2.
    b.ue(2);
    b.ue(3);
    b.ue(4);
    b.ue(1); // max_num_ref_frames
    b.put(0, 1);
    // Stored as macroblocks minus one: a width of 1920 is written as 119.
    b.ue(quint64(w / 16 - 1));
    // Without frameMbsOnly the height is counted in pairs of macroblock rows: 1088 is written as
    // 67 for frames only but as 33 otherwise. In the second case h has to be a multiple of 32.
    b.ue(quint64(h / 16 / (frameMbsOnly ? 1 : 2) - 1));
    b.put(frameMbsOnly ? 1 : 0, 1);
    if (!frameMbsOnly) {
        // The choice of frame or field per macroblock, a bit that exists only when frameMbsOnly is
        // off.
        b.put(0, 1);
    }
    b.put(1, 1); // direct_8x8_inference
    b.put(0, 1); // no cropping
    b.put(0, 1); // no VUI
    return b.nal();
}

// An HEVC SPS with one sub-layer, read as far as its size and bit depths.
QByteArray craftedHevcSps(quint64 w, quint64 h) {
    BitWriter b;
    b.put(0x4201, 16);
    b.put(0x01, 8); // vps id 0, one sub-layer, temporal id nesting
    b.put(0x01, 8); // Main profile
    b.put(0x60000000, 32);
    b.put(0x900000000000ULL, 48);
    // The NAL header and the profile block end here: 2 + 1 + 1 + 4 + 6 + 1 = 15 bytes, the same 15
    // * 8 bits that withCodedSize() copies unread.
    b.put(186, 8); // level 6.2
    b.ue(0);       // sps id
    b.ue(1);       // 4:2:0
    // HEVC stores the size in pixels without subtracting one, so 0 can be written too, and the
    // test of a 0x0 picture needs that.
    b.ue(w);
    b.ue(h);
    b.put(0, 1); // no conformance window
    b.ue(0);
    b.ue(0);
    // Nothing after the bit depths is written. That is enough for codedSizeOf(), but the set can't
    // stand in for an encoder's own when a decoder has to open on it.
    return b.nal();
}

// The same SPS with another picture size: every field but the two sizes copied bit for bit, so the
// decoder would take it as it is. Knows the encoders' forms the tests make (no H.264 scaling lists,
// one HEVC sub-layer).
QByteArray withCodedSize(const QByteArray &spsNal, bool hevc, quint64 w, quint64 h) {
    // Escape bytes are removed first, so that positions count real bits only. nal() inserts them
    // again where the new bits need them, which may be at other places than before.
    BitCursor c{OrloRemoteFfmpegDecoder::unescapeRbsp(spsNal)};
    BitWriter b;
    auto copyTo = [&](qsizetype end) {
        while (c.pos < end) {
            b.put(c.get(1), 1);
        }
    };
    // Reads the number only to learn where it ends, then goes back and copies its bits. The cursor
    // finishes behind the number, as after a plain read.
    auto copyUe = [&] {
        const qsizetype from = c.pos;
        c.ue();
        const qsizetype to = c.pos;
        c.pos = from;
        copyTo(to);
    };
    if (hevc) {
        copyTo(15 * 8);
        copyUe(); // sps id
        // The chroma format decides whether another bit follows, but copyUe() doesn't return what
        // it copies, so the value is read through a copy of the cursor first.
        BitCursor peek = c;
        const quint64 chroma = peek.ue();
        copyUe();
        // Only 4:4:4 has the flag for separately coded colour planes.
        if (chroma == 3) {
            copyTo(c.pos + 1);
        }
        // The old width and height are read and left out; the new ones take their place. The new
        // codes may differ in length, which shifts everything after them, hence the copying bit by
        // bit.
        c.ue();
        c.ue();
        b.ue(w);
        b.ue(h);
    } else {
        copyTo(8);
        // get() moves the cursor past the profile without writing it, so it is put by hand. The 16
        // bits after it are the constraint flags and the level.
        const quint64 profile = c.get(8);
        b.put(profile, 8);
        copyTo(c.pos + 16);
        copyUe();
        // These profiles carry chroma format, bit depths and scaling flags before the frame number
        // field. Skipping them for such a set would take the chroma format for that field.
        if (profile == 100 || profile == 110 || profile == 122 || profile == 244) {
            BitCursor peek = c;
            const quint64 chroma = peek.ue();
            copyUe();
            if (chroma == 3) {
                copyTo(c.pos + 1);
            }
            copyUe();
            copyUe();
            copyTo(c.pos + 1);
            // Looks at the scaling flag without consuming it; an unset flag is copied just below.
            // A set that can't be rewritten gives an empty array, so callers must check for that.
            if (c.rbsp.isEmpty() || BitCursor(c).get(1) != 0) {
                return {}; // scaling lists: not a form these tests make
            }
            copyTo(c.pos + 1);
        }
        copyUe();
        BitCursor peek = c;
        const quint64 poc = peek.ue();
        copyUe();
        // Order type 0 has one more number after it and type 2 has none. Type 1 has a whole cycle
        // of offsets, which isn't handled here and gives an empty result.
        if (poc == 0) {
            copyUe();
        } else if (poc == 1) {
            return {};
        }
        copyUe();
        copyTo(c.pos + 1);
        c.ue();
        c.ue();
        // The flag stands behind both sizes yet decides how the height is counted, so it is read
        // ahead. It stays in front of the cursor and is copied with the rest.
        const bool frameMbsOnly = BitCursor(c).get(1) != 0;
        b.ue(w / 16 - 1);
        b.ue(h / 16 / (frameMbsOnly ? 1 : 2) - 1);
    }
    // The rest up to the stop bit, which nal() writes again.
    qsizetype stop = c.rbsp.size() * 8 - 1;
    // Walks back from the last bit over the zero padding to the last 1, which is the stop bit.
    // copyTo(stop) ends just before it; copying it as well would leave two stop bits in the
    // result.
    while (stop > c.pos && ((uchar(c.rbsp.at(stop / 8)) >> (7 - stop % 8)) & 1u) == 0) {
        --stop;
    }
    copyTo(stop);
    return b.nal();
}

// The keyframe unit with its SPS replaced.
QByteArray withSps(const QByteArray &unit, bool hevc, const QByteArray &sps) {
    // Order and content of the other units stay the same, but every start code is written in its
    // four-byte form, so the result can be longer than the unit even when the SPS is not.
    QByteArray out;
    for (QByteArrayView nal : OrloRemoteVideoRenderer::splitAnnexBNalus(unit)) {
        const bool isSps =
            OrloRemoteVideoRenderer::classify(nal, hevc) == OrloRemoteVideoRenderer::NalClass::Sps;
        out += kSc4 + (isSps ? sps : nal.toByteArray());
    }
    return out;
}

// Returns a copy of the first SPS, independent of unit, or an empty array when there is none.
QByteArray spsOf(const QByteArray &unit, bool hevc) {
    for (QByteArrayView nal : OrloRemoteVideoRenderer::splitAnnexBNalus(unit)) {
        if (OrloRemoteVideoRenderer::classify(nal, hevc) == OrloRemoteVideoRenderer::NalClass::Sps) {
            return nal.toByteArray();
        }
    }
    return {};
}

// The picture from its planes in floating point: the stream's matrix and range, chroma from the
// nearest sample, each channel rounded. What both the shader and the CPU conversion must give.
QImage referenceFromPlanes(const OrloRemotePicture::Planes &p) {
    const OrloRemotePicture::YuvToRgb c = OrloRemotePicture::yuvToRgb(p.matrix, p.fullRange);
    const QSize luma = p.planeSize[0];
    const QSize chroma = p.planeSize[1];
    // The subsampling is derived from the plane sizes: 322 over 161 gives 2, and 4:4:4 gives 1.
    // Rounding also covers odd sizes, where chroma is rounded up: 5 over 3 is about 1.67 and
    // becomes 2.
    const int subX = qRound(double(luma.width()) / chroma.width());
    const int subY = qRound(double(luma.height()) / chroma.height());
    QImage out(luma, QImage::Format_RGB32);
    for (int y = 0; y < luma.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < luma.width(); ++x) {
            // Rows are found by stride, which may be larger than the plane's width. With subX = 2,
            // columns 6 and 7 both take chroma column 3.
            const double v[3] = {p.data[0][y * p.stride[0] + x] / 255.0,
                                 p.data[1][(y / subY) * p.stride[1] + x / subX] / 255.0,
                                 p.data[2][(y / subY) * p.stride[2] + x / subX] / 255.0};
            int rgb[3];
            for (int k = 0; k < 3; ++k) {
                const double f = c.m(k, 0) * v[0] + c.m(k, 1) * v[1] + c.m(k, 2) * v[2] + c.offset[size_t(k)];
                // YUV values can lie outside the RGB cube, so the result is clamped after
                // rounding.
                rgb[k] = std::clamp(int(std::lround(f * 255)), 0, 255);
            }
            row[x] = qRgb(rgb[0], rgb[1], rgb[2]);
        }
    }
    return out;
}

// The largest difference of any channel of any pixel; -1 when the sizes differ.
int maxChannelDifference(const QImage &a, const QImage &b) {
    // A negative result can't be mistaken for a small difference as long as the caller also tests
    // for diff >= 0.
    if (a.size() != b.size()) {
        return -1;
    }
    // Both images are brought to one pixel format, so that the rows can be read as QRgb whatever
    // format they came in.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            worst = std::max({worst, std::abs(qRed(p[col]) - qRed(q[col])),
                              std::abs(qGreen(p[col]) - qGreen(q[col])),
                              std::abs(qBlue(p[col]) - qBlue(q[col]))});
        }
    }
    return worst;
}

// Loops over the size of a, so b must be at least as large, and a must not be empty because the
// sum is divided by its pixel count. A picture whose red alone is off by 3 everywhere gives 1.
double meanChannelDifference(const QImage &a, const QImage &b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
                   std::abs(qBlue(p[col]) - qBlue(q[col]));
        }
    }
    return sum / (3.0 * x.width() * x.height());
}

} // namespace

// Qt Test runs the slots in order of declaration, and a slot ending in _data supplies the rows for
// the slot of the same name. The class has no fields: each test that needs a renderer makes its
// own, so no test depends on what another left behind. The tests with an Env see the bytes handed
// to the decoder; the ones with a RemoteClip decode real streams and are skipped when no clip can
// be made.
class tst_OrloRemoteVideoRenderer : public QObject {
    Q_OBJECT

private slots:
    void split_data();
    void split();
    void splitMatchesPlainScan();
    void classify_data();
    void classify();
    void lengthPrefix();
    void keyframeSampleHoldsOnlyPictureUnits();
    void parameterSetsOnlyBuildButShowNothing();
    void gateAndThrottle();
    void unchangedSetsDoNotRebuild();
    void codecSwitchClearsState();
    void shortUnitStillSwitchesCodec();
    void resetClearsPictureAndWaitsForKeyframe();
    void failedBuildKeepsPrevious();
    void decodeFailureWaitsForKeyframe();
    void oversizedParameterSetRefused();
    void queueIsBounded();
    void frameReadySignal();
    void hevcSeiNeverReachDecoder();

    void configRecords();
    void decodesRealClip_data();
    void decodesRealClip();
    void realDecoderRecoversAfterReset();
    void picturesMatchPlainConversion_data();
    void picturesMatchPlainConversion();
    void garbageIntoRealDecoder();
    void spsCodedSize_data();
    void spsCodedSize();
    void realClipSizesRead_data();
    void realClipSizesRead();
    void hostileSizeRefusedBeforeDecoding_data();
    void hostileSizeRefusedBeforeDecoding();
    void planesAndConversionAgree_data();
    void planesAndConversionAgree();
    void tenBitComesConverted();
};

void tst_OrloRemoteVideoRenderer::split_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QList<QByteArray>>("units");
    QTest::newRow("three units, mixed start codes")
        << (kSc4 + kSps + kSc3 + kPps + kSc4 + kIdr) << QList<QByteArray>{kSps, kPps, kIdr};
    QTest::newRow("leading bytes dropped") << (bytes({1, 2, 3}) + kSc3 + kIdr) << QList<QByteArray>{kIdr};
    QTest::newRow("two start codes in a row")
        << (kSc3 + kSc3 + bytes({0x41})) << QList<QByteArray>{bytes({0x41})};
    // A code with nothing after it must not produce an empty unit; configRecords(), for one, reads
    // the first byte of each unit without checking its size.
    QTest::newRow("trailing start code") << (kSc4 + kIdr + kSc4) << QList<QByteArray>{kIdr};
    QTest::newRow("trailing 3-byte start code") << (kSc4 + kIdr + kSc3) << QList<QByteArray>{kIdr};
    QTest::newRow("zero before 3-byte code belongs to the code")
        << (kSc3 + kSps + QByteArray("\0", 1) + kSc3 + kPps) << QList<QByteArray>{kSps, kPps};
    QTest::newRow("no start code") << bytes({1, 2, 3, 4, 5}) << QList<QByteArray>{};
    QTest::newRow("empty") << QByteArray() << QList<QByteArray>{};
    QTest::newRow("only a start code") << kSc4 << QList<QByteArray>{};
    // Three zeros alone are no start code: the fourth byte is 2, so the whole run belongs to the
    // unit.
    QTest::newRow("00 00 00 inside a unit stays")
        << (kSc4 + bytes({0x41, 0, 0, 0, 2})) << QList<QByteArray>{bytes({0x41, 0, 0, 0, 2})};
    // A byte above 1 can't be part of a start code, so a fast scan may jump when it meets one. A
    // jump one byte too long would miss the code that follows here.
    QTest::newRow("start code right after large bytes")
        << (bytes({0x41, 0xff, 0x80, 0x02}) + kSc3 + bytes({0x41, 0x02, 0x03}) + kSc4 + kIdr)
        << QList<QByteArray>{bytes({0x41, 0x02, 0x03}), kIdr};
    // The first 00 00 is followed by 2 and stays in the unit; the second is followed by 1 and ends
    // it.
    QTest::newRow("00 00 02 is no start code") << (kSc3 + bytes({0x41, 0, 0, 2, 0, 0, 1, 0x42}))
                                               << QList<QByteArray>{bytes({0x41, 0, 0, 2}), bytes({0x42})};
    QTest::newRow("start code in the last three bytes")
        << (kSc4 + bytes({0x41, 0x05}) + kSc3) << QList<QByteArray>{bytes({0x41, 0x05})};
}

void tst_OrloRemoteVideoRenderer::split() {
    // The views point into input, so they are copied to arrays before they are compared with the
    // expected units.
    QFETCH(QByteArray, input);
    QFETCH(QList<QByteArray>, units);
    QList<QByteArray> got;
    for (QByteArrayView v : OrloRemoteVideoRenderer::splitAnnexBNalus(input)) {
        got.append(v.toByteArray());
    }
    QCOMPARE(got, units);
}

void tst_OrloRemoteVideoRenderer::splitMatchesPlainScan() {
    // Inputs full of zeros and ones, so start codes of both lengths turn up at every offset.
    QRandomGenerator random(16);
    // Three of the eight values are 0 and one is 1, so codes and near misses are frequent. The
    // fixed seed above makes a failing input appear again on the next run.
    const char alphabet[] = {0, 0, 0, 1, 2, 3, 0x41, char(0xff)};
    for (int round = 0; round < 3000; ++round) {
        // Lengths run from 0 to 39, so empty inputs and ones shorter than a start code are covered
        // as well.
        QByteArray input(random.bounded(40), Qt::Uninitialized);
        for (char &c : input) {
            c = alphabet[random.bounded(int(sizeof alphabet))];
        }
        QList<QByteArray> got;
        for (QByteArrayView v : OrloRemoteVideoRenderer::splitAnnexBNalus(input)) {
            got.append(v.toByteArray());
        }
        QVERIFY2(got == plainSplit(input), input.toHex(' ').constData());
    }
}

void tst_OrloRemoteVideoRenderer::classify_data() {
    using C = OrloRemoteVideoRenderer::NalClass;
    QTest::addColumn<QByteArray>("nal");
    QTest::addColumn<bool>("hevc");
    QTest::addColumn<int>("cls");
    QTest::newRow("h264 sps") << kSps << false << int(C::Sps);
    QTest::newRow("h264 pps") << kPps << false << int(C::Pps);
    QTest::newRow("h264 sei") << kSei << false << int(C::Dropped);
    QTest::newRow("h264 aud") << kAud << false << int(C::Dropped);
    QTest::newRow("h264 idr") << kIdr << false << int(C::Kept);
    QTest::newRow("h264 empty") << QByteArray() << false << int(C::Dropped);
    // 0x27 differs from 0x67 only in the two bits that tell a unit's importance; 0x27 & 0x1f is
    // still 7.
    QTest::newRow("h264 nri bits ignored") << bytes({0x27}) << false << int(C::Sps);
    QTest::newRow("hevc vps") << kVps << true << int(C::Vps);
    QTest::newRow("hevc sps") << kHSps << true << int(C::Sps);
    QTest::newRow("hevc pps") << kHPps << true << int(C::Pps);
    QTest::newRow("hevc prefix sei") << kPrefixSei << true << int(C::Dropped);
    QTest::newRow("hevc suffix sei") << kSuffixSei << true << int(C::Dropped);
    QTest::newRow("hevc idr") << kHIdr << true << int(C::Kept);
    // The first byte alone would already read as a VPS (0x40 >> 1 = 32), but an HEVC header is two
    // bytes long, so a unit of one byte is dropped.
    QTest::newRow("hevc one byte") << bytes({0x40}) << true << int(C::Dropped);
}

void tst_OrloRemoteVideoRenderer::classify() {
    QFETCH(QByteArray, nal);
    QFETCH(bool, hevc);
    QFETCH(int, cls);
    QCOMPARE(int(OrloRemoteVideoRenderer::classify(nal, hevc)), cls);
}

void tst_OrloRemoteVideoRenderer::lengthPrefix() {
    QCOMPARE(prefixed({kIdr, kDelta}), bytes({0, 0, 0, 5}) + kIdr + bytes({0, 0, 0, 3}) + kDelta);
    const QByteArray big(70000, 'x');
    // 70000 is 0x00011170, so a length above 16 bits shows that all four bytes are written, the
    // highest first.
    QCOMPARE(prefixed({big}).left(4), bytes({0, 1, 0x11, 0x70}));
}

void tst_OrloRemoteVideoRenderer::keyframeSampleHoldsOnlyPictureUnits() {
    Env env;
    env.feed(h264Key(), true);
    // Of the four units only the IDR slice is in the sample: the parameter sets go to the build
    // and the SEI is dropped.
    QCOMPARE(env.samples(), QList<QByteArray>{prefixed({kIdr})});
    {
        // The builds are read directly, hence the lock. The inner block ends it before samples()
        // locks the same mutex further down.
        QMutexLocker lock(&env.state->mutex);
        QCOMPARE(env.state->builds, (QList<QList<QByteArray>>{{kSps, kPps}}));
    }
    QCOMPARE(env.requests.load(), 0);
    QVERIFY(!env.renderer->frames().current().isNull());
    env.feed(h264Delta(), false);
    QCOMPARE(env.samples().last(), prefixed({kDelta}));
}

void tst_OrloRemoteVideoRenderer::parameterSetsOnlyBuildButShowNothing() {
    Env env;
    env.feed(kSc4 + kSps + kSc4 + kPps, true);
    QCOMPARE(env.builds(), 1);
    QVERIFY(env.samples().isEmpty());
    // The unit was flagged as a keyframe but held no picture, so the renderer still has nothing to
    // show and asks for a real one.
    QCOMPARE(env.requests.load(), 1);
    env.advance(0.1);
    env.feed(kSc4 + kSps + kSc4 + kPps, true); // throttled
    QCOMPARE(env.requests.load(), 1);
    QCOMPARE(env.builds(), 1);
}

void tst_OrloRemoteVideoRenderer::gateAndThrottle() {
    Env env;
    // The sets in this dropped unit are still stored: the flagged delta at the end has none of its
    // own and decodes all the same.
    env.feed(kSc4 + kSps + kSc4 + kPps + kSc4 + kDelta, false); // sets, but a delta: dropped
    QCOMPARE(env.requests.load(), 1);
    env.advance(0.3);
    env.feed(h264Delta(), false);
    QCOMPARE(env.requests.load(), 1);
    // Counted from the request at time 0, the clock now stands at 0.3 + 0.351 = 0.651 s. The unit
    // at 0.3 s was refused a request and must not have restarted the interval.
    env.advance(0.351); // 0.65 s after the first request
    env.feed(h264Delta(), false);
    QCOMPARE(env.requests.load(), 2);
    QVERIFY(env.samples().isEmpty());
    QCOMPARE(env.renderer->stats().droppedAtGate, 3);
    // The keyframe flag of the header is trusted: a flagged delta opens the gate.
    env.feed(h264Delta(), true);
    QCOMPARE(env.samples().size(), 1);
    env.feed(h264Delta(), false);
    QCOMPARE(env.samples().size(), 2);
}

void tst_OrloRemoteVideoRenderer::unchangedSetsDoNotRebuild() {
    Env env;
    env.feed(h264Key(), true);
    env.feed(h264Key(), true);
    QCOMPARE(env.builds(), 1);
    // Differs from kPps in the last bit only. The sets are compared by content, so this must be
    // enough to build again.
    const QByteArray otherPps = bytes({0x68, 0xce, 0x3c, 0x81});
    env.feed(kSc4 + kSps + kSc4 + otherPps + kSc4 + kIdr, true);
    QCOMPARE(env.builds(), 2);
    // Taken last, because builds() locks the same mutex. It is released before env goes, since
    // locals are destroyed in reverse order.
    QMutexLocker lock(&env.state->mutex);
    QCOMPARE(env.state->builds.last(), (QList<QByteArray>{kSps, otherPps}));
}

void tst_OrloRemoteVideoRenderer::codecSwitchClearsState() {
    Env env;
    env.feed(h264Key(), true);
    env.feed(h264Delta(), false);
    QCOMPARE(env.samples().size(), 2);
    // An HEVC delta: everything of H.264 goes; no HEVC sets yet, so nothing is shown.
    env.advance(1);
    // 0x02 >> 1 = 1, an ordinary HEVC slice and no keyframe. The codec flag alone makes the
    // renderer drop what it held.
    env.feed(kSc4 + bytes({0x02, 0x01, 0x33}), false, true);
    QCOMPARE(env.samples().size(), 2);
    QCOMPARE(env.requests.load(), 1);
    // Moves the clock beyond the throttle, so a request made wrongly for the keyframe would not be
    // hidden by it.
    env.advance(1);
    env.feed(hevcKey(), true, true);
    QCOMPARE(env.samples().size(), 3);
    QCOMPARE(env.samples().last(), prefixed({kHIdr}));
    QMutexLocker lock(&env.state->mutex);
    QCOMPARE(env.state->builds.last(), (QList<QByteArray>{kVps, kHSps, kHPps}));
    QCOMPARE(env.state->buildCodecs.last(), true);
    // The fake counts how often it was told to drop its decoder; the switch has to cause at least
    // one.
    QVERIFY(env.state->drops >= 1);
}

void tst_OrloRemoteVideoRenderer::shortUnitStillSwitchesCodec() {
    Env env;
    env.feed(h264Key(), true);
    env.feed(bytes({0, 0, 1}), false, true); // 3 bytes, HEVC: ignored, but the H.264 state is gone
    // A unit this short is ignored without asking for a keyframe. The delta below then causes the
    // first request, which shows that the H.264 sets are gone.
    QCOMPARE(env.requests.load(), 0);
    env.advance(1);
    env.feed(h264Delta(), false); // back to H.264: no sets stored any more
    QCOMPARE(env.samples().size(), 1);
    QCOMPARE(env.requests.load(), 1);
}

void tst_OrloRemoteVideoRenderer::resetClearsPictureAndWaitsForKeyframe() {
    Env env;
    env.feed(h264Key(), true);
    QVERIFY(!env.renderer->frames().current().isNull());
    env.renderer->reset();
    // The reset has to be waited for like a unit, or the picture could still be there when it is
    // read.
    env.renderer->waitIdle();
    QVERIFY(env.renderer->frames().current().isNull());
    env.feed(h264Delta(), false);
    QCOMPARE(env.samples().size(), 1);
    env.advance(1);
    env.feed(kSc4 + kIdr, true); // a keyframe without sets: nothing to build from
    QCOMPARE(env.samples().size(), 1);
    env.feed(h264Key(), true);
    QCOMPARE(env.samples().size(), 2);
    // The sets are the same as before the reset, yet they are built again, unlike in
    // unchangedSetsDoNotRebuild(): the reset forgot them.
    QCOMPARE(env.builds(), 2);
}

void tst_OrloRemoteVideoRenderer::failedBuildKeepsPrevious() {
    Env env;
    env.state->failBuilds = true;
    env.feed(h264Key(), true);
    QVERIFY(env.samples().isEmpty());
    QCOMPARE(env.requests.load(), 1);
    QCOMPARE(env.renderer->stats().formatFailures, 1);
    env.state->failBuilds = false;
    env.advance(1);
    env.feed(h264Key(), true); // sets unchanged, but no format yet: built now
    QCOMPARE(env.samples().size(), 1);
    // A later failing build of changed sets leaves the working one in force.
    env.state->failBuilds = true;
    env.feed(kSc4 + kSps + kSc4 + bytes({0x68, 0x01}) + kSc4 + kIdr, true);
    // The picture was decoded although its new PPS could not be built, so the earlier format was
    // still in use.
    QCOMPARE(env.samples().size(), 2);
}

void tst_OrloRemoteVideoRenderer::decodeFailureWaitsForKeyframe() {
    Env env;
    env.feed(h264Key(), true);
    env.state->failNextDecode = true;
    env.feed(h264Delta(), false);
    QCOMPARE(env.renderer->stats().decodeFailures, 1);
    QCOMPARE(env.state->flushes, 1);
    QCOMPARE(env.requests.load(), 1);
    env.feed(h264Delta(), false); // waits for a keyframe now
    // Two samples: the keyframe and the delta that failed, which the fake records too. The delta
    // after it was stopped at the gate.
    QCOMPARE(env.samples().size(), 2);
    env.feed(h264Key(), true);
    QCOMPARE(env.samples().size(), 3);
    QCOMPARE(env.builds(), 1); // the format and sets were kept
}

void tst_OrloRemoteVideoRenderer::oversizedParameterSetRefused() {
    Env env;
    // With its header this SPS has 70001 bytes, while the avcC record stores a set's length in 16
    // bits, at most 65535. It has to be refused rather than stored with a cut length.
    const QByteArray hugeSps = QByteArray(1, char(0x67)) + QByteArray(70000, '\x11');
    env.feed(kSc4 + hugeSps + kSc4 + kPps + kSc4 + kIdr, true);
    QCOMPARE(env.builds(), 0);
    QVERIFY(env.samples().isEmpty());
    QVERIFY(!OrloRemoteFfmpegDecoder::makeAvcC(hugeSps, kPps));
}

void tst_OrloRemoteVideoRenderer::queueIsBounded() {
    Env env;
    QSemaphore entered;
    QSemaphore release;
    // Every decode reports that it has begun and then blocks, so the test decides when the decoder
    // is busy. Both semaphores are captured by reference.
    env.state->onDecode = [&] {
        entered.release();
        release.acquire();
    };
    env.renderer->decodeAccessUnit(h264Key(), true, false);
    // Once the keyframe is being decoded it no longer counts as waiting, so the three deltas below
    // fill the queue exactly.
    QVERIFY(entered.tryAcquire(1, 5000)); // the decoder is busy with the keyframe
    for (int i = 0; i < 3; ++i) {
        env.renderer->decodeAccessUnit(h264Delta(), false, false);
    }
    QCOMPARE(env.renderer->stats().overflows, 0);
    env.renderer->decodeAccessUnit(h264Delta(), false, false); // a fourth: the waiting ones go
    OrloRemoteVideoRenderer::Stats s = env.renderer->stats();
    QCOMPARE(s.overflows, 1);
    // On overflow all three waiting units go, not just the oldest: each delta builds on the one
    // before, so a gap makes the rest useless until a keyframe comes.
    QCOMPARE(s.droppedWaiting, 3);
    QCOMPARE(s.maxWaiting, 3);
    env.state->onDecode = {};
    release.release(10);
    env.renderer->waitIdle();
    s = env.renderer->stats();
    QCOMPARE(s.unitsDecoded, 1);  // only the keyframe
    QCOMPARE(s.droppedAtGate, 1); // the fourth is a delta after the drop
    QCOMPARE(env.requests.load(), 1);
    env.feed(h264Key(), true);
    QCOMPARE(env.renderer->stats().unitsDecoded, 2);
}

void tst_OrloRemoteVideoRenderer::frameReadySignal() {
    Env env;
    QSignalSpy ready(env.renderer.get(), &OrloRemoteVideoRenderer::frameReady);
    env.feed(h264Key(), true);
    // Keeps the event loop running while it waits, so a signal that arrives a little after
    // waitIdle() is counted too.
    QTRY_VERIFY(ready.count() >= 1);
    quint64 serial = 0;
    const QImage first = env.renderer->frames().current(&serial);
    QCOMPARE(first.size(), QSize(4, 4));
    env.renderer->reset();
    env.renderer->waitIdle();
    // Clearing the picture counts as a change: the serial moves on, and a viewer that compares
    // serials learns that its picture is out of date.
    QVERIFY(env.renderer->frames().serial() != serial);
}

void tst_OrloRemoteVideoRenderer::hevcSeiNeverReachDecoder() {
    Env env;
    env.feed(hevcKey(), true, true);
    QCOMPARE(env.samples(), QList<QByteArray>{prefixed({kHIdr})});
}

// ---------------------------------------------------------------------------------------------
// The real decoder

void tst_OrloRemoteVideoRenderer::configRecords() {
    const std::optional<QByteArray> avcc = OrloRemoteFfmpegDecoder::makeAvcC(kSps, kPps);
    QVERIFY(avcc);
    // Version 1, then bytes 1 to 3 of the SPS. 0xff is six reserved ones and the value 3, meaning
    // lengths of 3 + 1 = 4 bytes as lengthPrefixed() writes them; 0xe1 is three reserved ones and
    // a count of one SPS.
    QCOMPARE(avcc->left(6), bytes({1, 0x42, 0x00, 0x1f, 0xff, 0xe1}));
    QCOMPARE(avcc->mid(6, 2), bytes({0, 5}));
    QCOMPARE(avcc->mid(8, 5), kSps);
    QCOMPARE(avcc->mid(13, 3), bytes({1, 0, 4}));
    // Two bytes hold no profile and level to copy, so no record can be made.
    QVERIFY(!OrloRemoteFfmpegDecoder::makeAvcC(bytes({0x67, 1}), kPps));
    // The escape byte is removed in the middle and also at the very end, where nothing follows it.
    QCOMPARE(OrloRemoteFfmpegDecoder::unescapeRbsp(bytes({0x42, 0, 0, 3, 1, 0, 0, 3})),
             bytes({0x42, 0, 0, 1, 0, 0}));

    QString error;
    const std::optional<RemoteClip> clip = RemoteClip::make(true, QSize(320, 240), 2, 30, &error);
    if (!clip) {
        QSKIP(qPrintable(error));
    }
    // Indexed by type - 32, which gives VPS, SPS and PPS the places 0, 1 and 2, in the order
    // makeHvcC() takes them.
    QList<QByteArray> sets(3);
    for (QByteArrayView nal : OrloRemoteVideoRenderer::splitAnnexBNalus(clip->units.first())) {
        const int type = (uchar(nal.at(0)) >> 1) & 0x3F;
        if (type >= 32 && type <= 34) {
            sets[type - 32] = nal.toByteArray();
        }
    }
    const std::optional<QByteArray> hvcc = OrloRemoteFfmpegDecoder::makeHvcC(sets[0], sets[1], sets[2]);
    QVERIFY(hvcc);
    QCOMPARE(uchar(hvcc->at(0)), uchar(1));
    QCOMPARE(uchar(hvcc->at(21)) & 0x03, 3); // 4-byte lengths
    QCOMPARE(uchar(hvcc->at(16)) & 0x03, 1); // 4:2:0
    QCOMPARE(uchar(hvcc->at(22)), uchar(3)); // three arrays
    // The first array holds the VPS: its type 32 with the top bit set, which marks the array as
    // complete.
    QCOMPARE(uchar(hvcc->at(23)), uchar(0x80 | 32));
}

void tst_OrloRemoteVideoRenderer::decodesRealClip_data() {
    QTest::addColumn<bool>("hevc");
    QTest::newRow("h264") << false;
    QTest::newRow("hevc") << true;
}

void tst_OrloRemoteVideoRenderer::decodesRealClip() {
    QFETCH(bool, hevc);
    QString error;
    const std::optional<RemoteClip> clip = RemoteClip::make(hevc, QSize(320, 240), 20, 10, &error);
    if (!clip) {
        QSKIP(qPrintable(error));
    }
    QCOMPARE(clip->units.size(), 20);
    QVERIFY(clip->keyframes.at(0));
    QVERIFY(clip->keyframes.at(10));
    OrloRemoteVideoRenderer renderer;
    QSignalSpy ready(&renderer, &OrloRemoteVideoRenderer::frameReady);
    for (int i = 0; i < clip->units.size(); ++i) {
        renderer.decodeAccessUnit(clip->units.at(i), clip->keyframes.at(i), hevc);
        renderer.waitIdle(); // one at a time, so none is dropped by the queue bound
    }
    const OrloRemoteVideoRenderer::Stats s = renderer.stats();
    // The keyframe at 10 brings the same sets again and must not cause a second build.
    QCOMPARE(s.formatBuilds, 1);
    QCOMPARE(s.decodeFailures, 0);
    // A picture for each unit, so the decoder holds none back while it waits for later units.
    QCOMPARE(s.picturesShown, 20);
    const QImage picture = renderer.frames().current();
    QCOMPARE(picture.size(), QSize(320, 240));
    QTRY_VERIFY(ready.count() >= 1);
    // testsrc2 is colourful: the picture is not a flat fill.
    QVERIFY(picture.pixel(10, 10) != picture.pixel(300, 200) ||
            picture.pixel(160, 5) != picture.pixel(5, 230));
}

void tst_OrloRemoteVideoRenderer::realDecoderRecoversAfterReset() {
    QString error;
    const std::optional<RemoteClip> clip = RemoteClip::make(false, QSize(320, 240), 20, 10, &error);
    if (!clip) {
        QSKIP(qPrintable(error));
    }
    OrloRemoteVideoRenderer renderer;
    std::atomic<int> requests{0};
    renderer.setOnRequestIDR([&requests] { requests.fetch_add(1); });
    for (int i = 0; i < 5; ++i) {
        renderer.decodeAccessUnit(clip->units.at(i), clip->keyframes.at(i), false);
        renderer.waitIdle();
    }
    renderer.reset();
    for (int i = 5; i < 20; ++i) {
        renderer.decodeAccessUnit(clip->units.at(i), clip->keyframes.at(i), false);
        renderer.waitIdle();
    }
    const OrloRemoteVideoRenderer::Stats s = renderer.stats();
    // Units 5..9 have no parameter sets to build from: nothing until the keyframe at 10.
    QCOMPARE(s.picturesShown, 15);
    // Units 0 to 4 and 10 to 19 reach the decoder, 5 + 10 = 15.
    QCOMPARE(s.unitsDecoded, 15);
    QCOMPARE(s.formatBuilds, 2);
    // No test clock is used here, so the number of throttled requests depends on how fast the loop
    // runs; only the first is certain.
    QVERIFY(requests.load() >= 1);
}

void tst_OrloRemoteVideoRenderer::picturesMatchPlainConversion_data() {
    QTest::addColumn<bool>("hevc");
    QTest::addColumn<QSize>("size");
    // 238 rows give 119 chroma rows, an odd number that doesn't divide evenly among threads.
    QTest::newRow("h264, rows not a multiple of the slices") << false << QSize(322, 238);
    QTest::newRow("hevc") << true << QSize(320, 240);
    // 1366 is 170 * 8 + 6, so six columns are left after the last full group of eight; 1000 below
    // is 62 * 16 + 8.
    QTest::newRow("h264, width not a multiple of 8") << false << QSize(1366, 96);
    QTest::newRow("h264, width a multiple of 8, not of 16") << false << QSize(1000, 96);
}

void tst_OrloRemoteVideoRenderer::picturesMatchPlainConversion() {
    // The conversion is shared out over threads and writes into reused pictures: every picture must
    // still be exactly what a plain one-thread conversion gives (up to the last column, also when the
    // width is no multiple of 8), and one held by a viewer must never change under it.
    QFETCH(bool, hevc);
    QFETCH(QSize, size);
    QString error;
    const std::optional<RemoteClip> clip = RemoteClip::make(hevc, size, 12, 30, &error);
    if (!clip) {
        QSKIP(qPrintable(error));
    }
    const QList<QImage> expected = plainPictures(*clip);
    QCOMPARE(expected.size(), clip->units.size());
    OrloRemoteVideoRenderer renderer;
    QImage held;
    QImage heldCopy;
    for (int i = 0; i < clip->units.size(); ++i) {
        renderer.decodeAccessUnit(clip->units.at(i), clip->keyframes.at(i), hevc);
        renderer.waitIdle();
        const QImage picture = renderer.frames().current();
        QCOMPARE(picture.size(), size);
        QVERIFY2(picture == expected.at(i), qPrintable(QStringLiteral("picture %1").arg(i)));
        // Held from the third picture on, while nine more are converted. held shares its pixels
        // with the renderer's picture and copy() does not, so a buffer reused too early would make
        // the two differ.
        if (i == 2) {
            held = picture;
            heldCopy = picture.copy();
        }
    }
    QVERIFY(held == heldCopy);
    QCOMPARE(renderer.stats().picturesShown, int(clip->units.size()));
}

void tst_OrloRemoteVideoRenderer::garbageIntoRealDecoder() {
    QString error;
    const std::optional<RemoteClip> clip = RemoteClip::make(false, QSize(320, 240), 3, 10, &error);
    if (!clip) {
        QSKIP(qPrintable(error));
    }
    OrloRemoteVideoRenderer renderer;
    renderer.decodeAccessUnit(clip->units.at(0), true, false);
    // Random delta payloads must neither crash nor wedge the decoder.
    for (int i = 0; i < 30; ++i) {
        QByteArray junk = kSc4 + QByteArray(1, char(0x41));
        for (int k = 0; k < 200; ++k) {
            // Follows from i and k alone, so every run feeds the same bytes, and each of the 30
            // units differs from the one before.
            junk.append(char((i * 31 + k * 17) & 0xFF));
        }
        renderer.decodeAccessUnit(junk, false, false);
        renderer.waitIdle();
    }
    // The deltas may have left the renderer waiting for a keyframe, so one is sent to show that it
    // still decodes.
    renderer.decodeAccessUnit(clip->units.at(0), true, false);
    renderer.waitIdle();
    QCOMPARE(renderer.frames().current().size(), QSize(320, 240));
}

void tst_OrloRemoteVideoRenderer::spsCodedSize_data() {
    QTest::addColumn<bool>("hevc");
    QTest::addColumn<QByteArray>("sps");
    QTest::addColumn<QSize>("size"); // invalid: nothing read
    QTest::addColumn<bool>("accepted");
    QTest::newRow("h264 16000x16000")
        << false << craftedH264Sps(16000, 16000) << QSize(16000, 16000) << false;
    QTest::newRow("h264 8192x8192") << false << craftedH264Sps(8192, 8192) << QSize(8192, 8192) << true;
    // One macroblock more than the accepted 8192 of the row above, so the limit is tested from
    // both sides.
    QTest::newRow("h264 8208 wide") << false << craftedH264Sps(8208, 16) << QSize(8208, 16) << false;
    QTest::newRow("h264 high, scaling lists")
        << false << craftedH264Sps(1920, 1088, 100, true, true) << QSize(1920, 1088) << true;
    // A scaling delta is one signed byte: the edges are read, anything beyond is a broken set.
    QTest::newRow("h264 scaling delta 127")
        << false << craftedH264Sps(1920, 1088, 100, true, true, 127) << QSize(1920, 1088) << true;
    QTest::newRow("h264 scaling delta -128")
        << false << craftedH264Sps(1920, 1088, 100, true, true, -128) << QSize(1920, 1088) << true;
    QTest::newRow("h264 scaling delta 128")
        << false << craftedH264Sps(1920, 1088, 100, true, true, 128) << QSize() << false;
    QTest::newRow("h264 scaling delta -129")
        << false << craftedH264Sps(1920, 1088, 100, true, true, -129) << QSize() << false;
    QTest::newRow("h264 scaling delta int max")
        << false << craftedH264Sps(1920, 1088, 100, true, true, std::numeric_limits<qint32>::max()) << QSize()
        << false;
    QTest::newRow("h264 scaling delta int min + 1")
        << false << craftedH264Sps(1920, 1088, 100, true, true, std::numeric_limits<qint32>::min() + 1)
        << QSize() << false;
    QTest::newRow("h264 interlaced") << false << craftedH264Sps(1920, 1088, 66, false) << QSize(1920, 1088)
                                     << true;
    // Written as 500 pairs of macroblock rows. A reader that forgets to double them would get
    // 8000, which is within the limit and would be let through.
    QTest::newRow("h264 interlaced 16000 high")
        << false << craftedH264Sps(64, 16000, 66, false) << QSize(64, 16000) << false;
    QTest::newRow("h264 cut short") << false << craftedH264Sps(1920, 1088).left(6) << QSize() << false;
    QTest::newRow("h264 header only") << false << bytes({0x67}) << QSize() << false;
    // Sixty-four zeros in front of the first 1 announce a number far longer than 32 bits, so
    // reading has to stop instead of shifting that far.
    QTest::newRow("h264 number beyond 32 bits")
        << false << (bytes({0x67, 66, 0, 51}) + QByteArray(8, '\0') + bytes({0x80})) << QSize() << false;
    QTest::newRow("hevc 16000x16000") << true << craftedHevcSps(16000, 16000) << QSize(16000, 16000) << false;
    QTest::newRow("hevc 1920x1080") << true << craftedHevcSps(1920, 1080) << QSize(1920, 1080) << true;
    QTest::newRow("hevc 8192x8192") << true << craftedHevcSps(8192, 8192) << QSize(8192, 8192) << true;
    // The width doesn't fit an int and would wrap to -2. It is held at the largest int instead, so
    // it is still seen as too large.
    QTest::newRow("hevc 4294967294 wide")
        << true << craftedHevcSps(4294967294ULL, 64) << QSize(std::numeric_limits<int>::max(), 64) << false;
    // QSize counts 0x0 as valid, so this row expects the size to be read but not accepted.
    QTest::newRow("hevc 0x0") << true << craftedHevcSps(0, 0) << QSize(0, 0) << false;
    QTest::newRow("hevc cut short") << true << craftedHevcSps(1920, 1080).left(12) << QSize() << false;
}

void tst_OrloRemoteVideoRenderer::spsCodedSize() {
    QFETCH(bool, hevc);
    QFETCH(QByteArray, sps);
    QFETCH(QSize, size);
    QFETCH(bool, accepted);
    const std::optional<QSize> read = OrloRemoteFfmpegDecoder::codedSizeOf(hevc, sps);
    // A default QSize is -1 x -1 and therefore invalid, which is how a row says that nothing
    // should be read.
    QCOMPARE(read.has_value(), size.isValid());
    if (read) {
        QCOMPARE(*read, size);
    }
    QCOMPARE(read && OrloRemoteFfmpegDecoder::acceptsSize(*read), accepted);
}

void tst_OrloRemoteVideoRenderer::realClipSizesRead_data() {
    QTest::addColumn<bool>("hevc");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("coded");
    QTest::newRow("h264 320x240") << false << QSize(320, 240) << QSize(320, 240);
    // The coded size is in whole macroblocks, before cropping: 1366 is rounded up to 86 * 16 =
    // 1376.
    QTest::newRow("h264 1366x96") << false << QSize(1366, 96) << QSize(1376, 96);
    QTest::newRow("hevc 320x240") << true << QSize(320, 240) << QSize(320, 240);
    // Here too the encoder pads to multiples of 16: 336 is 21 * 16 and 240 is 15 * 16.
    QTest::newRow("hevc 322x238") << true << QSize(322, 238) << QSize(336, 240);
}

void tst_OrloRemoteVideoRenderer::realClipSizesRead() {
    // The encoders' own parameter sets are read as the decoder reads them.
    QFETCH(bool, hevc);
    QFETCH(QSize, size);
    QFETCH(QSize, coded);
    QString error;
    const std::optional<RemoteClip> clip = RemoteClip::make(hevc, size, 2, 30, &error);
    if (!clip) {
        QSKIP(qPrintable(error));
    }
    const QByteArray sps = spsOf(clip->units.at(0), hevc);
    QVERIFY(!sps.isEmpty());
    const std::optional<QSize> read = OrloRemoteFfmpegDecoder::codedSizeOf(hevc, sps);
    QVERIFY(read);
    QCOMPARE(*read, coded);
    // And the test's own rewriting keeps every other field: the same size in gives the same set out.
    QCOMPARE(withCodedSize(sps, hevc, quint64(coded.width()), quint64(coded.height())), sps);
}

void tst_OrloRemoteVideoRenderer::hostileSizeRefusedBeforeDecoding_data() {
    QTest::addColumn<bool>("hevc");
    QTest::newRow("h264") << false;
    QTest::newRow("hevc") << true;
}

void tst_OrloRemoteVideoRenderer::hostileSizeRefusedBeforeDecoding() {
    // A keyframe whose SPS claims 16000 x 16000 (all else a real encoder's) is refused before the
    // decoder opens: nothing is decoded, so nothing of that size is allocated, and a keyframe is asked
    // for. The real keyframe after it shows as usual.
    QFETCH(bool, hevc);
    QString error;
    const std::optional<RemoteClip> clip = RemoteClip::make(hevc, QSize(320, 240), 2, 30, &error);
    if (!clip) {
        QSKIP(qPrintable(error));
    }
    // 16000 is a multiple of 16, as the H.264 form requires. An empty result means a form of SPS
    // that withCodedSize() can't rewrite.
    const QByteArray sps = withCodedSize(spsOf(clip->units.at(0), hevc), hevc, 16000, 16000);
    QVERIFY(!sps.isEmpty());
    QCOMPARE(OrloRemoteFfmpegDecoder::codedSizeOf(hevc, sps), std::optional<QSize>(QSize(16000, 16000)));
    const QByteArray hostile = withSps(clip->units.at(0), hevc, sps);

    OrloRemoteVideoRenderer renderer;
    std::atomic<int> requests{0};
    renderer.setOnRequestIDR([&requests] { requests.fetch_add(1); });
    renderer.decodeAccessUnit(hostile, true, hevc);
    renderer.waitIdle();
    OrloRemoteVideoRenderer::Stats s = renderer.stats();
    QCOMPARE(s.formatBuilds, 0);
    // The refusal is counted as a failed build, and with no decoder the unit is not counted as
    // decoded either.
    QCOMPARE(s.formatFailures, 1);
    QCOMPARE(s.unitsDecoded, 0);
    QVERIFY(renderer.frames().current().isNull());
    QCOMPARE(requests.load(), 1);

    renderer.decodeAccessUnit(clip->units.at(0), true, hevc);
    renderer.waitIdle();
    s = renderer.stats();
    QCOMPARE(s.formatBuilds, 1);
    QCOMPARE(renderer.frames().current().size(), QSize(320, 240));
}

void tst_OrloRemoteVideoRenderer::planesAndConversionAgree_data() {
    QTest::addColumn<bool>("hevc");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("matrix709");
    QTest::addColumn<bool>("fullRange");
    const QStringList bt709{QStringLiteral("-colorspace"), QStringLiteral("bt709"),
                            QStringLiteral("-color_range"), QStringLiteral("tv")};
    QTest::newRow("h264, unspecified (BT.601), limited")
        << false << QSize(320, 240) << QStringList() << false << false;
    QTest::newRow("h264, 1366 wide") << false << QSize(1366, 96) << QStringList() << false << false;
    QTest::newRow("h264, BT.709, limited") << false << QSize(320, 240) << bt709 << true << false;
    QTest::newRow("h264, BT.709, full range")
        << false << QSize(320, 240)
        << QStringList{QStringLiteral("-colorspace"), QStringLiteral("bt709"), QStringLiteral("-color_range"),
                       QStringLiteral("pc")}
        << true << true;
    // Chroma has the full size here, so a conversion that takes half-size planes for granted would
    // show wrong colours.
    QTest::newRow("h264, 4:4:4") << false << QSize(322, 240)
                                 << QStringList{QStringLiteral("-pix_fmt"), QStringLiteral("yuv444p")}
                                 << false << false;
    QTest::newRow("hevc, BT.709, 322x242") << true << QSize(322, 242) << bt709 << true << false;
}

void tst_OrloRemoteVideoRenderer::planesAndConversionAgree() {
    // Pictures handed on as planes (for the scene graph's shader) and pictures converted on the CPU
    // show the same colours: both follow the stream's matrix and range, within 2 levels of an exact
    // conversion. A planes picture, once held, never changes.
    QFETCH(bool, hevc);
    QFETCH(QSize, size);
    QFETCH(QStringList, options);
    QFETCH(bool, matrix709);
    QFETCH(bool, fullRange);
    QString error;
    const std::optional<RemoteClip> clip = RemoteClip::make(hevc, size, 8, 30, &error, options);
    if (!clip) {
        QSKIP(qPrintable(error));
    }
    // The same clip is decoded twice, once kept as planes and once converted, so pictures with the
    // same index have the same source.
    const QList<OrloRemotePicture> planes = clip->decodeAll(true);
    const QList<OrloRemotePicture> rgb = clip->decodeAll(false);
    QCOMPARE(planes.size(), clip->units.size());
    QCOMPARE(rgb.size(), clip->units.size());
    const OrloRemotePicture held = planes.at(2);
    const QImage heldImage = held.toImage();
    for (int i = 0; i < planes.size(); ++i) {
        QVERIFY2(planes.at(i).hasPlanes(), qPrintable(QStringLiteral("picture %1").arg(i)));
        QVERIFY(!rgb.at(i).hasPlanes());
        const OrloRemotePicture::Planes &p = *planes.at(i).planes();
        QCOMPARE(p.size, size);
        QVERIFY(p.matrix ==
                (matrix709 ? OrloRemotePicture::Matrix::Bt709 : OrloRemotePicture::Matrix::Bt601));
        QCOMPARE(p.fullRange, fullRange);
        // The same conversion whichever way the picture came.
        QVERIFY(planes.at(i).toImage() == rgb.at(i).rgb());
        const int diff = maxChannelDifference(referenceFromPlanes(p), rgb.at(i).rgb());
        // The lower bound catches the -1 that stands for different sizes.
        QVERIFY2(diff >= 0 && diff <= 2,
                 qPrintable(QStringLiteral("picture %1 differs by %2").arg(i).arg(diff)));
    }
    QVERIFY(held.toImage() == heldImage);
}

void tst_OrloRemoteVideoRenderer::tenBitComesConverted() {
    // Main 10 has no 8-bit planes to hand on: it comes converted, and shows the same picture as the
    // 8-bit encoding of the same source (up to what the encoder loses).
    QString error;
    const std::optional<RemoteClip> ten = RemoteClip::make(
        true, QSize(320, 240), 4, 30, &error, {QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p10le")});
    const std::optional<RemoteClip> eight = RemoteClip::make(true, QSize(320, 240), 4, 30, &error);
    if (!ten || !eight) {
        QSKIP(qPrintable(error));
    }
    const QList<OrloRemotePicture> tenPictures = ten->decodeAll(true);
    const QList<OrloRemotePicture> eightPictures = eight->decodeAll(false);
    QCOMPARE(tenPictures.size(), 4);
    for (int i = 0; i < tenPictures.size(); ++i) {
        QVERIFY(!tenPictures.at(i).hasPlanes());
        QCOMPARE(tenPictures.at(i).size(), QSize(320, 240));
        const double mean = meanChannelDifference(tenPictures.at(i).rgb(), eightPictures.at(i).rgb());
        // An average is compared, not the largest difference: two separate lossy encodings may be
        // far apart at single pixels and still show the same picture.
        QVERIFY2(mean < 4,
                 qPrintable(QStringLiteral("picture %1 differs by %2 on average").arg(i).arg(mean)));
    }
}

// Runs without a GUI application; QImage works without one, so no display is needed.
QTEST_GUILESS_MAIN(tst_OrloRemoteVideoRenderer)
#include "tst_OrloRemoteVideoRenderer.moc"
