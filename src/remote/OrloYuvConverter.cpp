/*
 * Converts YUV pictures of 8 to 12 bits per sample into opaque 32-bit RGB on the CPU, in
 * fixed-point arithmetic. toImage allocates an image and hands it to convert, which checks source
 * and target, turns matrix, range and depth into integer coefficients and splits large pictures
 * into bands of rows for a thread pool and the calling thread. Within a band, convertRows works
 * out a row of chroma terms per colour and adds the luma term of each pixel to them, with vector
 * code first and plain code for the rest. The loops test no bounds themselves, so they depend on
 * check having passed. Bands share the source and the coefficients read-only and write separate
 * rows, and convert returns once all of them are done.
 */
#include "remote/OrloYuvConverter.h"

#include <QSemaphore>
#include <QtEndian>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Needs a compiler that knows the target attribute and __builtin_cpu_supports, because the AVX2
// code is built even when the rest of the file is compiled for plain x86-64.
#define ORLO_YUV_AVX2 1
#include <immintrin.h>
#endif

namespace {

// Levels are worked out with 5 fraction bits in 16-bit lanes: a luma term (the sample times its
// coefficient, the product's high half) plus a chroma term per luma column. Chroma coefficients carry
// 13 fraction bits, so that they fit 16 bits with a sign. Each term is within 1/32 of a level of the
// exact value, so the sum rounds to the nearest level or the one beside it.
constexpr int kFractionBits = 5;
// With a blue weight of 0.0722 and 8-bit limited range, the largest coefficient is 255 * 8192 *
// 1.8556 / 224, about 17304. One more fraction bit would double it past 32767.
constexpr int kChromaBits = 13;
// 13 - 5 = 8: shifting a chroma sum right by this leaves the same 5 fraction bits as the luma
// term, so the two can be added.
constexpr int kChromaShift = kChromaBits - kFractionBits;
// Below this many pixels a band is not worth handing to another thread.
constexpr qint64 kMinBandPixels = 128 * 1024;

// Level * 32 = luma + chroma, with
//   luma = ((Y << (16 - depth)) * y) >> 16 (unsigned), and
//   chroma = (u * (U - zero) + v * (V - zero) + offset) >> 8,
// the offset holding the range's luma offset, half a level and the rounding of the shift.
struct Coefficients {
    // Comes to about 9539 for limited range at any accepted depth, since the depth in its scale
    // cancels against lumaShift.
    int y = 0;
    // Moves a sample to the top of 16 bits (8 for 8-bit samples, 6 for 10-bit), so that the high
    // half of the product has the same scale at every depth.
    int lumaShift = 8;
    // Indexed by output colour, as v and offset are: 0 red, 1 green, 2 blue.
    std::array<qint32, 3> u{};
    std::array<qint32, 3> v{};
    // Added before the shift by kChromaShift and too large for 16 bits: -148394 for 8-bit limited
    // range.
    std::array<qint32, 3> offset{};
    int zero = 128; // the chroma code of no colour
};

// Expects a source that passed check: the shifts below rely on a depth of 8 to 12. Works in
// floating point once per picture, so the pixel loops need integers alone.
Coefficients coefficientsFor(const OrloYuvConverter::Source &s) {
    const auto [kr, kb] = OrloRemotePicture::lumaWeights(s.matrix);
    const double kg = 1 - kr - kb;
    // Limited-range levels are defined for 8 bits and scale with the depth: at 10 bits the unit is
    // 4, so black is 64 and the luma span 876 codes.
    const double unit = double(1 << (s.bitDepth - 8));
    const double maxCode = double((1 << s.bitDepth) - 1);
    // Y' = (code - yo) * ys and C = (code - zero) * cs, as the shader reads 8-bit codes (code / 255).
    const double ys = s.fullRange ? 1.0 / maxCode : 1.0 / (219.0 * unit);
    const double yo = s.fullRange ? 0.0 : 16.0 * unit;
    const double cs = s.fullRange ? 1.0 / maxCode : 1.0 / (224.0 * unit);
    // R = Y + 2(1 - Kr) Cr, B = Y + 2(1 - Kb) Cb, G from the rest.
    const double rows[3][2] = {
        {0, 2 * (1 - kr)}, {-2 * kb * (1 - kb) / kg, -2 * kr * (1 - kr) / kg}, {2 * (1 - kb), 0}};
    // 255 output levels times the 13 fraction bits; multiplying by cs below makes the coefficients
    // apply to raw chroma codes.
    const double chroma = 255.0 * double(1 << kChromaBits);
    Coefficients c;
    c.lumaShift = 16 - s.bitDepth;
    // 8-bit limited range gives 255 / 219 * 8192, rounded to 9539. Code 235 then yields (235 << 8)
    // * 9539 >> 16 = 8756, before the offset in the chroma term is added.
    c.y = int(std::lround(255.0 * ys * double(1 << (kFractionBits + s.bitDepth))));
    c.zero = 128 << (s.bitDepth - 8);
    for (size_t r = 0; r < 3; ++r) {
        c.u[r] = qint32(std::lround(chroma * rows[r][0] * cs));
        c.v[r] = qint32(std::lround(chroma * rows[r][1] * cs));
        // For 8-bit limited range this is -152618 + 4096 + 128 = -148394, which is -580 after the
        // shift by 8. White (235) becomes (8756 - 580) >> 5 = 255 and black (16) becomes (596 -
        // 580) >> 5 = 0.
        c.offset[r] =
            qint32(std::lround(-chroma * ys * yo)) + (1 << (kChromaBits - 1)) + (1 << (kChromaShift - 1));
    }
    return c;
}

// The overloads let convertRows read either sample width through the same call; the index counts
// samples, not bytes.
inline int sampleAt(const uchar *row, int i) {
    return row[i];
}
inline int sampleAt(const quint16 *row, int i) {
    // Samples are stored little-endian whatever the host is. The vector code can load them
    // directly because x86 has that byte order.
    return qFromLittleEndian(row[i]);
}

// Plain counterpart of the shift and saturating pack in the vector code. Strong colours can leave
// the range on both sides, hence the clamp after the shift.
inline quint32 level(int luma, int chroma) {
    return quint32(std::clamp((luma + chroma) >> kFractionBits, 0, 255));
}

#if defined(__SSE2__)
// Four chroma samples from i on as (U - zero, V - zero) pairs of 16 bits.
template <typename T>
inline __m128i chromaPairs(const T *uRow, const T *vRow, bool interleaved, int i, __m128i mask,
                           __m128i zero) {
    // Pairs have U in the low and V in the high 16 bits, the layout pairCoefficients mirrors. For
    // interleaved chroma vRow is not read, as uRow already holds both.
    __m128i uv;
    if constexpr (sizeof(T) == 1) {
        if (interleaved) {
            uv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(uRow + 2 * i)),
                                   _mm_setzero_si128());
        } else {
            qint32 u4;
            qint32 v4;
            // Copies exactly four bytes per plane: the source may be unaligned, and a wider load
            // could run past the end of the last row.
            std::memcpy(&u4, uRow + i, 4);
            std::memcpy(&v4, vRow + i, 4);
            const __m128i u = _mm_unpacklo_epi8(_mm_cvtsi32_si128(u4), _mm_setzero_si128());
            const __m128i v = _mm_unpacklo_epi8(_mm_cvtsi32_si128(v4), _mm_setzero_si128());
            uv = _mm_unpacklo_epi16(u, v);
        }
    } else {
        if (interleaved) {
            uv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(uRow + 2 * i));
        } else {
            uv = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(uRow + i)),
                                    _mm_loadl_epi64(reinterpret_cast<const __m128i *>(vRow + i)));
        }
        // Clears bits above the sample depth, as the plain code does. What is left is at most
        // 4095, so the subtraction below cannot overflow a signed 16-bit lane.
        uv = _mm_and_si128(uv, mask);
    }
    return _mm_sub_epi16(uv, zero);
}

// Eight chroma terms from (U, V) pairs of samples i..i+3 and i+4..i+7, each stored once (full-width
// chroma) or twice (half-width).
inline void storeChroma(qint16 *to, int i, bool twice, __m128i uv0, __m128i uv1, __m128i coef,
                        __m128i offset) {
    // The multiply-add forms u * U + v * V as one 32-bit sum per pair. The arithmetic shift rounds
    // down for negative sums too, matching >> in the plain loop.
    const __m128i a = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(uv0, coef), offset), kChromaShift);
    const __m128i b = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(uv1, coef), offset), kChromaShift);
    const __m128i terms = _mm_packs_epi32(a, b);
    // With half-width chroma, terms t0 t1 t2 ... are stored as t0 t0 t1 t1 t2 t2 ..., 16 values
    // from column 2 * i on, so the luma loop can index by pixel without knowing the subsampling.
    if (twice) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 2 * i), _mm_unpacklo_epi16(terms, terms));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 2 * i + 8), _mm_unpackhi_epi16(terms, terms));
    } else {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i), terms);
    }
}

inline __m128i pairCoefficients(qint32 u, qint32 v) {
    // The casts to quint16 matter: a negative u widened with its sign would overwrite the bits of
    // v.
    return _mm_set1_epi32(qint32((quint32(quint16(v)) << 16) | quint16(u)));
}
#endif

#if defined(__SSE2__)
// Luma row: as many whole groups of 8 pixels as there are; returns how many pixels it did.
template <typename T>
int lumaRowSse2(const T *yRow, const qint16 *cr, const qint16 *cg, const qint16 *cb, quint32 *out, int w,
                const Coefficients &c, int mask) {
    const __m128i maskV = _mm_set1_epi16(qint16(mask));
    // Splatted as 16 raw bits, since the multiplication below is unsigned.
    const __m128i lumaV = _mm_set1_epi16(qint16(quint16(c.y)));
    const __m128i lumaShift = _mm_cvtsi32_si128(c.lumaShift);
    const __m128i opaque = _mm_set1_epi16(255);
    int x = 0;
    for (; x + 8 <= w; x += 8) {
        __m128i luma;
        if constexpr (sizeof(T) == 1) {
            luma = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(yRow + x)),
                                     _mm_setzero_si128());
        } else {
            luma = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(yRow + x)), maskV);
        }
        // The shifted sample can have its top bit set (255 << 8 is 65280), so a signed multiply
        // would take bright luma for negative.
        luma = _mm_mulhi_epu16(_mm_sll_epi16(luma, lumaShift), lumaV);
        // Packing with saturation clamps to 0..255.
        const __m128i b = _mm_srai_epi16(
            _mm_add_epi16(luma, _mm_loadu_si128(reinterpret_cast<const __m128i *>(cb + x))), kFractionBits);
        const __m128i g = _mm_srai_epi16(
            _mm_add_epi16(luma, _mm_loadu_si128(reinterpret_cast<const __m128i *>(cg + x))), kFractionBits);
        const __m128i r = _mm_srai_epi16(
            _mm_add_epi16(luma, _mm_loadu_si128(reinterpret_cast<const __m128i *>(cr + x))), kFractionBits);
        const __m128i bg = _mm_packus_epi16(b, g);      // b0..b7 g0..g7
        const __m128i ra = _mm_packus_epi16(r, opaque); // r0..r7 ff..ff
        // Interleaves the low eight bytes with the high eight, giving b0 g0 b1 g1 ... and, from
        // ra, r0 ff r1 ff .... Interleaving those as 16-bit units gives the bytes B G R FF, which
        // is 0xffRRGGBB on a little-endian machine.
        const __m128i bgPairs = _mm_unpacklo_epi8(bg, _mm_srli_si128(bg, 8));
        const __m128i raPairs = _mm_unpacklo_epi8(ra, _mm_srli_si128(ra, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), _mm_unpacklo_epi16(bgPairs, raPairs));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x + 4), _mm_unpackhi_epi16(bgPairs, raPairs));
    }
    return x;
}
#endif

#if defined(ORLO_YUV_AVX2)
// The same, 16 pixels at a time, where the processor has AVX2 (chosen at run time).
template <typename T>
__attribute__((target("avx2"))) int lumaRowAvx2(const T *yRow, const qint16 *cr, const qint16 *cg,
                                                const qint16 *cb, quint32 *out, int w, const Coefficients &c,
                                                int mask) {
    // May be called only after the processor check in convertRows; without AVX2 these instructions
    // would fault.
    const __m256i maskV = _mm256_set1_epi16(qint16(mask));
    const __m256i lumaV = _mm256_set1_epi16(qint16(quint16(c.y)));
    const __m128i lumaShift = _mm_cvtsi32_si128(c.lumaShift);
    const __m256i opaque = _mm256_set1_epi16(255);
    int x = 0;
    for (; x + 16 <= w; x += 16) {
        __m256i luma;
        if constexpr (sizeof(T) == 1) {
            luma = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(yRow + x)));
        } else {
            luma = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(yRow + x)), maskV);
        }
        luma = _mm256_mulhi_epu16(_mm256_sll_epi16(luma, lumaShift), lumaV);
        const __m256i b = _mm256_srai_epi16(
            _mm256_add_epi16(luma, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(cb + x))),
            kFractionBits);
        const __m256i g = _mm256_srai_epi16(
            _mm256_add_epi16(luma, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(cg + x))),
            kFractionBits);
        const __m256i r = _mm256_srai_epi16(
            _mm256_add_epi16(luma, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(cr + x))),
            kFractionBits);
        // Per 128-bit half: pixels 0..7 in the low one, 8..15 in the high one.
        const __m256i bg = _mm256_packus_epi16(b, g);
        const __m256i ra = _mm256_packus_epi16(r, opaque);
        const __m256i bgPairs = _mm256_unpacklo_epi8(bg, _mm256_srli_si256(bg, 8));
        const __m256i raPairs = _mm256_unpacklo_epi8(ra, _mm256_srli_si256(ra, 8));
        const __m256i lo = _mm256_unpacklo_epi16(bgPairs, raPairs); // pixels 0..3 | 8..11
        const __m256i hi = _mm256_unpackhi_epi16(bgPairs, raPairs); // pixels 4..7 | 12..15
        // The unpacks work within 128-bit halves, so lo and hi each hold two separate runs of
        // pixels. 0x20 joins their low halves into pixels 0..7, 0x31 their high halves into 8..15.
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x), _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x + 8),
                            _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    return x;
}
#endif

// Rows [begin, end) of the picture. The chroma of a chroma row is worked out once, per luma column
// (each luma sample with the chroma sample that covers it), and reused by the luma rows it covers.
// The vector code and the plain code give the very same values.
template <typename T>
void convertRows(const OrloYuvConverter::Source &s, const Coefficients &c, uchar *dst, qsizetype dstStride,
                 int begin, int end) {
    // Runs on several threads at once, on different rows. For chroma to be worked out once, begin
    // should be the first luma row of a chroma row, which convert sees to.
    const int w = s.size.width();
    const int mask = (1 << s.bitDepth) - 1;
    // Rounds up, so an odd last column has its chroma sample: 5 pixels at half width need 3
    // samples, which makes span 6.
    const int cw = (w + (1 << s.chromaShiftX) - 1) >> s.chromaShiftX;
    const bool twice = s.chromaShiftX == 1;
    const size_t span = size_t(cw) << s.chromaShiftX; // >= w: a pair's second column may be past the end
    // Local to the call, so that bands on different threads don't overwrite each other's chroma
    // terms. Holds one row for each of red, green and blue.
    std::vector<qint16> scratch(span * 3);
    qint16 *cr = scratch.data();
    qint16 *cg = cr + span;
    qint16 *cb = cg + span;
    const int step = s.interleavedChroma ? 2 : 1;
#if defined(__SSE2__)
    const __m128i maskV = _mm_set1_epi16(qint16(mask));
    const __m128i zeroV = _mm_set1_epi16(qint16(c.zero));
    const __m128i coefR = pairCoefficients(c.u[0], c.v[0]);
    const __m128i coefG = pairCoefficients(c.u[1], c.v[1]);
    const __m128i coefB = pairCoefficients(c.u[2], c.v[2]);
    const __m128i offR = _mm_set1_epi32(c.offset[0]);
    const __m128i offG = _mm_set1_epi32(c.offset[1]);
    const __m128i offB = _mm_set1_epi32(c.offset[2]);
#endif
#if defined(ORLO_YUV_AVX2)
    // The processor is asked once; initialisation of a local static is thread-safe, so bands may
    // get here together.
    static const bool avx2 = __builtin_cpu_supports("avx2");
#endif
    // No row has this number, so the first pass through the loop fills the scratch rows.
    int chromaRow = -1;
    for (int y = begin; y < end; ++y) {
        // With half-height chroma, luma rows 0 and 1 both give chroma row 0, and the second reuses
        // the terms of the first.
        const int row = y >> s.chromaShiftY;
        if (row != chromaRow) {
            chromaRow = row;
            // Strides count bytes, so the row address is worked out on the byte pointer before the
            // cast.
            const auto *uRow = reinterpret_cast<const T *>(s.data[1] + qsizetype(row) * s.stride[1]);
            const auto *vRow = s.interleavedChroma
                                   ? uRow + 1
                                   : reinterpret_cast<const T *>(s.data[2] + qsizetype(row) * s.stride[2]);
            int i = 0;
#if defined(__SSE2__)
            // Eight samples are taken only while eight remain; this keeps loads inside the row and
            // stores inside span. The plain loop continues from the same i.
            for (; i + 8 <= cw; i += 8) {
                const __m128i uv0 = chromaPairs(uRow, vRow, s.interleavedChroma, i, maskV, zeroV);
                const __m128i uv1 = chromaPairs(uRow, vRow, s.interleavedChroma, i + 4, maskV, zeroV);
                storeChroma(cr, i, twice, uv0, uv1, coefR, offR);
                storeChroma(cg, i, twice, uv0, uv1, coefG, offG);
                storeChroma(cb, i, twice, uv0, uv1, coefB, offB);
            }
#endif
            for (; i < cw; ++i) {
                const qint32 u = (sampleAt(uRow, i * step) & mask) - c.zero;
                const qint32 v = (sampleAt(vRow, i * step) & mask) - c.zero;
                // Without colour u and v are 0 and the offset alone remains, -580 in all three
                // terms for 8-bit limited range, so red, green and blue come out equal.
                const auto r = qint16((c.u[0] * u + c.v[0] * v + c.offset[0]) >> kChromaShift);
                const auto g = qint16((c.u[1] * u + c.v[1] * v + c.offset[1]) >> kChromaShift);
                const auto b = qint16((c.u[2] * u + c.v[2] * v + c.offset[2]) >> kChromaShift);
                const int at = i << s.chromaShiftX;
                cr[at] = r;
                cg[at] = g;
                cb[at] = b;
                // At an odd width the last pair writes one column past the picture: for 5 pixels,
                // i = 2 fills columns 4 and 5. That is why the scratch rows are span long, not w.
                if (twice) {
                    cr[at + 1] = r;
                    cg[at + 1] = g;
                    cb[at + 1] = b;
                }
            }
        }
        const auto *yRow = reinterpret_cast<const T *>(s.data[0] + qsizetype(y) * s.stride[0]);
        auto *out = reinterpret_cast<quint32 *>(dst + qsizetype(y) * dstStride);
        int x = 0;
#if defined(ORLO_YUV_AVX2)
        if (avx2) {
            x = lumaRowAvx2(yRow, cr, cg, cb, out, w, c, mask);
        }
#endif
#if defined(__SSE2__)
        // Picks up where the wider code stopped. Of 28 pixels AVX2 does 16, this does 8 and the
        // plain loop the last 4.
        x += lumaRowSse2(yRow + x, cr + x, cg + x, cb + x, out + x, w - x, c, mask);
#endif
        for (; x < w; ++x) {
            // Both factors are below 65536, so the product fits 32 bits unsigned, but not always
            // signed.
            const int l = int((quint32((sampleAt(yRow, x) & mask) << c.lumaShift) * quint32(c.y)) >> 16);
            out[x] = 0xff000000u | (level(l, cr[x]) << 16) | (level(l, cg[x]) << 8) | level(l, cb[x]);
        }
    }
}

// Whether `rows` rows of `rowBytes`, `stride` apart, fit into `bytes`; no overflow on absurd values.
bool rowsFit(qsizetype bytes, qsizetype stride, qsizetype rowBytes, int rows) {
    // Also keeps the subtraction below from going negative.
    if (bytes < rowBytes) {
        return false;
    }
    // The last row needs its own bytes, not a full stride. Three rows of 100 bytes, 128 apart,
    // need 2 * 128 + 100 = 356: with 356 bytes the quotient is 128 and they fit, with 355 it is
    // 127 and they don't.
    return rows <= 1 || stride <= (bytes - rowBytes) / (rows - 1);
}

// The upper limit keeps one converter from occupying every core of a larger machine.
int defaultThreads() {
    return std::clamp(QThread::idealThreadCount(), 1, 4);
}

} // namespace

// Zero or a negative count selects the default. With one thread there is no pool, and convert then
// does the whole picture on the calling thread.
OrloYuvConverter::OrloYuvConverter(int threads) : m_threads(threads > 0 ? threads : defaultThreads()) {
    if (m_threads > 1) {
        // The calling thread converts a band itself.
        m_pool = std::make_unique<QThreadPool>();
        m_pool->setMaxThreadCount(m_threads - 1);
    }
}

// Defined here, where QThreadPool is a complete type, which deleting the pool requires.
OrloYuvConverter::~OrloYuvConverter() = default;

// Returns an empty string if the source can be converted, otherwise the reason it can't. The order
// matters: size, depth and subsampling are limited before the plane arithmetic shifts and
// multiplies by them.
QString OrloYuvConverter::check(const Source &s) {
    const int w = s.size.width();
    const int h = s.size.height();
    if (w <= 0 || h <= 0) {
        return QStringLiteral("the picture is empty (%1x%2)").arg(w).arg(h);
    }
    if (w > kMaxSide || h > kMaxSide) {
        return QStringLiteral("the picture is %1x%2, larger than %3 on a side").arg(w).arg(h).arg(kMaxSide);
    }
    if (s.bitDepth < 8 || s.bitDepth > 12) {
        return QStringLiteral("%1-bit samples are not taken (8 to 12)").arg(s.bitDepth);
    }
    // convertRows knows full and half resolution only: it stores a chroma term either once or
    // twice.
    if (s.chromaShiftX < 0 || s.chromaShiftX > 1 || s.chromaShiftY < 0 || s.chromaShiftY > 1) {
        return QStringLiteral("chroma subsampling by 2^%1 x 2^%2 is not taken")
            .arg(s.chromaShiftX)
            .arg(s.chromaShiftY);
    }
    const qsizetype sampleBytes = s.bitDepth > 8 ? 2 : 1;
    const int cw = (w + (1 << s.chromaShiftX) - 1) >> s.chromaShiftX;
    const int ch = (h + (1 << s.chromaShiftY) - 1) >> s.chromaShiftY;
    // Interleaved chroma lives wholly in plane 1, so plane 2 is not looked at and may be unset.
    const int planes = s.interleavedChroma ? 2 : 3;
    for (int i = 0; i < planes; ++i) {
        const auto p = size_t(i);
        const int rows = i == 0 ? h : ch;
        // For 1920 pixels of 10 bits with interleaved half-width chroma, the luma row takes 1920 *
        // 2 and the chroma row 960 * 2 * 2 bytes, 3840 in both cases.
        const qsizetype rowBytes = (i == 0 ? w : cw) * sampleBytes * (i > 0 && s.interleavedChroma ? 2 : 1);
        if (!s.data[p]) {
            return QStringLiteral("plane %1 is missing").arg(i);
        }
        if (s.stride[p] < rowBytes) {
            return QStringLiteral(
                       "rows of plane %1 are %2 bytes apart, shorter than the %3 bytes a row needs")
                .arg(i)
                .arg(s.stride[p])
                .arg(rowBytes);
        }
        if (!rowsFit(s.bytes[p], s.stride[p], rowBytes, rows)) {
            return QStringLiteral("plane %1 holds %2 bytes, fewer than its %3 rows of %4 bytes need")
                .arg(i)
                .arg(s.bytes[p])
                .arg(rows)
                .arg(rowBytes);
        }
        // The lowest bit of the combined value is set if either is odd. An even start and an even
        // stride put every row on an even address, as reading through a quint16 pointer requires.
        if (sampleBytes == 2 && ((reinterpret_cast<quintptr>(s.data[p]) | quintptr(s.stride[p])) & 1) != 0) {
            return QStringLiteral("plane %1 of 16-bit samples does not start its rows on even addresses")
                .arg(i);
        }
    }
    return {};
}

// On failure returns false with the target untouched, and fills error if it is given. On success
// error is left as it was.
bool OrloYuvConverter::convert(const Source &s, uchar *dst, qsizetype stride, qsizetype dstBytes,
                               QString *error) {
    QString why = check(s);
    const int w = s.size.width();
    const int h = s.size.height();
    // Pixels are written as whole quint32 values, so both the start and the stride must be
    // multiples of four. The source's own fault is reported first if there is one.
    if (why.isEmpty() && (!dst || (reinterpret_cast<quintptr>(dst) & 3) != 0 || (stride & 3) != 0 ||
                          stride < qsizetype(w) * 4 || !rowsFit(dstBytes, stride, qsizetype(w) * 4, h))) {
        why = QStringLiteral("the target does not hold a %1x%2 picture of 32-bit pixels").arg(w).arg(h);
    }
    if (!why.isEmpty()) {
        if (error) {
            *error = why;
        }
        return false;
    }
    const Coefficients c = coefficientsFor(s);
    const auto run = [&](int begin, int end) {
        if (s.bitDepth > 8) {
            convertRows<quint16>(s, c, dst, stride, begin, end);
        } else {
            convertRows<uchar>(s, c, dst, stride, begin, end);
        }
    };
    const qint64 pixels = qint64(w) * h;
    // 1920x1080 has 2073600 pixels, enough for 15 bands, so the thread count decides. 640x360 has
    // 230400, which gives one band and no hand-over.
    const int bands = m_pool ? int(std::clamp<qint64>(pixels / kMinBandPixels, 1, m_threads)) : 1;
    if (bands == 1) {
        run(0, h);
        return true;
    }
    // Bands start on a chroma row, so that no chroma row is worked out twice.
    const int align = 1 << s.chromaShiftY;
    // Rounds up twice, to cover all rows and then to a whole chroma row: 1082 rows in 4 bands give
    // 271, then 272 with half-height chroma, leaving 266 for the last.
    const int rowsPerBand = ((h + bands - 1) / bands + align - 1) / align * align;
    QSemaphore done;
    int handed = 0;
    for (int b = 1; b < bands; ++b) {
        const int begin = b * rowsPerBand;
        const int end = std::min(h, begin + rowsPerBand);
        // Rounding up can use up the rows early: 5 rows in bands of 2 are covered by three bands,
        // and a fourth would begin at row 6.
        if (begin >= end) {
            break;
        }
        // Captures locals of this call by reference, which holds only because the call waits for
        // every band before it returns.
        m_pool->start([&run, &done, begin, end] {
            run(begin, end);
            done.release();
        });
        // Counts the bands really started; waiting for bands - 1 would hang after an early break.
        ++handed;
    }
    run(0, std::min(h, rowsPerBand));
    // Returning sooner would leave running bands with dangling references and the caller with a
    // half-written picture.
    done.acquire(handed);
    return true;
}

// Returns a null image on failure. The source is checked before the allocation, so a bad size is
// reported as such and not as a lack of memory.
QImage OrloYuvConverter::toImage(const Source &s, QString *error) {
    const QString why = check(s);
    if (!why.isEmpty()) {
        if (error) {
            *error = why;
        }
        return {};
    }
    // Format_RGB32 stores pixels as 0xffRRGGBB, just what the row code writes.
    QImage image(s.size, QImage::Format_RGB32);
    if (image.isNull()) {
        if (error) {
            *error = QStringLiteral("no memory for a %1x%2 picture").arg(s.size.width()).arg(s.size.height());
        }
        return {};
    }
    if (!convert(s, image.bits(), image.bytesPerLine(), image.sizeInBytes(), error)) {
        return {};
    }
    return image;
}
