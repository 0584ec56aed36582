#include "records/OrloBase64.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ORLO_BASE64_AVX2 1
#endif

namespace OrloBase64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint16_t kInvalid = 0x100;

// Two output characters for each 12-bit group, so that three input bytes take two lookups.
constexpr std::array<uint16_t, 4096> makePairs() {
    std::array<uint16_t, 4096> t{};
    for (int i = 0; i < 4096; ++i) {
        // Stored in memory order: the first character in the low byte (little endian) is fixed up at
        // run time by writing the two bytes explicitly.
        t[size_t(i)] = uint16_t((uint8_t(kAlphabet[i >> 6]) << 8) | uint8_t(kAlphabet[i & 63]));
    }
    return t;
}
constexpr std::array<uint16_t, 4096> kPairs = makePairs();

constexpr std::array<uint16_t, 256> makeValues() {
    std::array<uint16_t, 256> t{};
    for (auto &v : t) {
        v = kInvalid;
    }
    for (int i = 0; i < 64; ++i) {
        t[uint8_t(kAlphabet[i])] = uint16_t(i);
    }
    return t;
}
constexpr std::array<uint16_t, 256> kValues = makeValues();

inline void putPair(char *out, uint32_t group) {
    const uint16_t p = kPairs[group];
    out[0] = char(p >> 8);
    out[1] = char(p & 0xff);
}

template <typename Char> inline uint32_t valueOf(Char c) {
    const auto u = static_cast<std::make_unsigned_t<Char>>(c);
    return u > 0xff ? kInvalid : kValues[u];
}

// Scalar decoding of whole groups of four characters without padding.
template <typename Char> bool decodeQuadsScalar(const Char *in, qsizetype quads, unsigned char *out) {
    for (qsizetype q = 0; q < quads; ++q, in += 4, out += 3) {
        const uint32_t a = valueOf(in[0]), b = valueOf(in[1]), c = valueOf(in[2]), d = valueOf(in[3]);
        if ((a | b | c | d) & kInvalid) {
            return false;
        }
        const uint32_t v = (a << 18) | (b << 12) | (c << 6) | d;
        out[0] = (unsigned char)(v >> 16);
        out[1] = (unsigned char)(v >> 8);
        out[2] = (unsigned char)v;
    }
    return true;
}

#ifdef ORLO_BASE64_AVX2

// 32 characters at a time: classify by nibbles (invalid characters make `lo & hi` non-zero), map to
// 6-bit values, then pack four values into three bytes.
__attribute__((target("avx2"))) inline bool decode32(__m256i str, unsigned char *out) {
    const __m256i lutLo = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13,
                                           0x1A, 0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11,
                                           0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i lutHi = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10,
                                           0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08,
                                           0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m256i lutRoll = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16,
                                             19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i mask2F = _mm256_set1_epi8(0x2f);

    __m256i hiNibbles = _mm256_srli_epi32(str, 4);
    const __m256i loNibbles = _mm256_and_si256(str, mask2F);
    const __m256i lo = _mm256_shuffle_epi8(lutLo, loNibbles);
    const __m256i eq2F = _mm256_cmpeq_epi8(str, mask2F);
    hiNibbles = _mm256_and_si256(hiNibbles, mask2F);
    const __m256i hi = _mm256_shuffle_epi8(lutHi, hiNibbles);
    if (!_mm256_testz_si256(lo, hi)) {
        return false;
    }
    const __m256i roll = _mm256_shuffle_epi8(lutRoll, _mm256_add_epi8(eq2F, hiNibbles));
    str = _mm256_add_epi8(str, roll);

    const __m256i mergedAbBc = _mm256_maddubs_epi16(str, _mm256_set1_epi32(0x01400140));
    __m256i packed = _mm256_madd_epi16(mergedAbBc, _mm256_set1_epi32(0x00011000));
    packed =
        _mm256_shuffle_epi8(packed, _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,
                                                     2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
    packed = _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, -1, -1));
    // 24 bytes of result; the 8 after them are overwritten by what follows.
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), packed);
    return true;
}

__attribute__((target("avx2"))) inline __m256i load32(const char *in) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in));
}

__attribute__((target("avx2"))) inline __m256i load32(const char16_t *in) {
    // Characters above 0xff saturate to 0xff or 0 when packed, and both are invalid.
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + 16));
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
}

// Decodes whole blocks while at least 11 groups remain: a block stores 32 bytes for its 24, and the 8
// extra ones stay inside the room of the groups that follow. Returns the groups done, or -1 on an
// invalid character.
template <typename Char>
__attribute__((target("avx2"))) qsizetype decodeQuadsAvx2(const Char *in, qsizetype quads,
                                                          unsigned char *out) {
    qsizetype done = 0;
    while (quads - done >= 11) {
        if (!decode32(load32(in + done * 4), out + done * 3)) {
            return -1;
        }
        done += 8;
    }
    return done;
}

// Encoding 24 bytes into 32 characters: spread each 3-byte group over four bytes, cut out the 6-bit
// values with two multiplications, and map values to characters through a small offset table. The
// input is read 4 bytes before the block, so each 128-bit lane finds its 12 bytes where the shuffle
// expects them.
__attribute__((target("avx2"))) inline __m256i encodeShuffle(__m256i input) {
    const __m256i in =
        _mm256_shuffle_epi8(input, _mm256_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1, 14, 15,
                                                   13, 14, 11, 12, 10, 11, 8, 9, 7, 8, 5, 6, 4, 5));
    const __m256i t0 = _mm256_and_si256(in, _mm256_set1_epi32(0x0FC0FC00));
    const __m256i t1 = _mm256_mulhi_epu16(t0, _mm256_set1_epi32(0x04000040));
    const __m256i t2 = _mm256_and_si256(in, _mm256_set1_epi32(0x003F03F0));
    const __m256i t3 = _mm256_mullo_epi16(t2, _mm256_set1_epi32(0x01000010));
    return _mm256_or_si256(t1, t3);
}

__attribute__((target("avx2"))) inline __m256i encodeTranslate(__m256i in) {
    const __m256i lut = _mm256_setr_epi8(65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0, 65,
                                         71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0);
    // Index 0 for 0..25, 1 for 26..51, 2..11 for the digits, 12 for '+', 13 for '/'.
    __m256i indices = _mm256_subs_epu8(in, _mm256_set1_epi8(51));
    const __m256i mask = _mm256_cmpgt_epi8(in, _mm256_set1_epi8(25));
    indices = _mm256_sub_epi8(indices, mask);
    return _mm256_add_epi8(in, _mm256_shuffle_epi8(lut, indices));
}

// Encodes whole 24-byte blocks while the 32-byte reads stay inside the input (4 bytes must follow the
// last block); returns the bytes done, always a multiple of 24.
__attribute__((target("avx2"))) qsizetype encodeBlocksAvx2(const unsigned char *in, qsizetype size,
                                                           char *out) {
    if (size < 32) {
        return 0;
    }
    const qsizetype blocks = (size - 4) / 24;
    // The first block cannot be read from 4 bytes before it: read it in place and move it up.
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in));
    v = _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), encodeTranslate(encodeShuffle(v)));
    for (qsizetype b = 1; b < blocks; ++b) {
        v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + b * 24 - 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + b * 32), encodeTranslate(encodeShuffle(v)));
    }
    return blocks * 24;
}

bool haveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

#endif

template <typename Char> bool decodeQuads(const Char *in, qsizetype quads, unsigned char *out) {
    qsizetype done = 0;
#ifdef ORLO_BASE64_AVX2
    if (quads >= 11 && haveAvx2()) {
        done = decodeQuadsAvx2(in, quads, out);
        if (done < 0) {
            return false;
        }
    }
#endif
    return decodeQuadsScalar(in + done * 4, quads - done, out + done * 3);
}

template <typename Char> qsizetype decodedSizeOf(const Char *in, qsizetype n) {
    if (n % 4 != 0) {
        return -1;
    }
    if (n == 0) {
        return 0;
    }
    const qsizetype pad = in[n - 1] == Char('=') ? (in[n - 2] == Char('=') ? 2 : 1) : 0;
    return n / 4 * 3 - pad;
}

template <typename Char> bool decodeInto(const Char *in, qsizetype n, char *outChars) {
    const qsizetype size = decodedSizeOf(in, n);
    if (size < 0) {
        return false;
    }
    if (n == 0) {
        return true;
    }
    auto *out = reinterpret_cast<unsigned char *>(outChars);
    const qsizetype quads = n / 4;
    const qsizetype pad = quads * 3 - size;
    // Every group but the last is free of padding.
    if (!decodeQuads(in, quads - 1, out)) {
        return false;
    }
    const Char *last = in + (quads - 1) * 4;
    unsigned char *lastOut = out + (quads - 1) * 3;
    if (pad == 0) {
        return decodeQuadsScalar(last, 1, lastOut);
    }
    const uint32_t a = valueOf(last[0]), b = valueOf(last[1]);
    const uint32_t c = pad == 2 ? 0 : valueOf(last[2]);
    if ((a | b | c) & kInvalid) {
        return false;
    }
    const uint32_t v = (a << 18) | (b << 12) | (c << 6);
    lastOut[0] = (unsigned char)(v >> 16);
    if (pad == 1) {
        lastOut[1] = (unsigned char)(v >> 8);
    }
    return true;
}

template <typename Char> std::optional<QByteArray> decode(const Char *in, qsizetype n) {
    const qsizetype size = decodedSizeOf(in, n);
    if (size < 0) {
        return std::nullopt;
    }
    QByteArray out(size, Qt::Uninitialized);
    if (!decodeInto(in, n, out.data())) {
        return std::nullopt;
    }
    return out;
}

} // namespace

void encodeInto(const char *data, qsizetype size, char *out) {
    const auto *in = reinterpret_cast<const unsigned char *>(data);
    qsizetype i = 0;
#ifdef ORLO_BASE64_AVX2
    if (size >= 32 && haveAvx2()) {
        i = encodeBlocksAvx2(in, size, out);
        out += i / 3 * 4;
    }
#endif
    for (; i + 3 <= size; i += 3, out += 4) {
        const uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
        putPair(out, v >> 12);
        putPair(out + 2, v & 0xfff);
    }
    const qsizetype rest = size - i;
    if (rest == 1) {
        const uint32_t v = uint32_t(in[i]) << 16;
        putPair(out, v >> 12);
        out[2] = '=';
        out[3] = '=';
    } else if (rest == 2) {
        const uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8);
        putPair(out, v >> 12);
        out[2] = kAlphabet[(v >> 6) & 63];
        out[3] = '=';
    }
}

QByteArray encode(QByteArrayView bytes) {
    QByteArray out(encodedSize(bytes.size()), Qt::Uninitialized);
    encodeInto(bytes.data(), bytes.size(), out.data());
    return out;
}

std::optional<QByteArray> decodeStrict(QByteArrayView text) {
    return decode(text.data(), text.size());
}

std::optional<QByteArray> decodeStrict(QStringView text) {
    return decode(reinterpret_cast<const char16_t *>(text.utf16()), text.size());
}

qsizetype decodedSize(QByteArrayView text) {
    return decodedSizeOf(text.data(), text.size());
}

qsizetype decodedSize(QStringView text) {
    return decodedSizeOf(reinterpret_cast<const char16_t *>(text.utf16()), text.size());
}

bool decodeStrictInto(QByteArrayView text, char *out) {
    return decodeInto(text.data(), text.size(), out);
}

bool decodeStrictInto(QStringView text, char *out) {
    return decodeInto(reinterpret_cast<const char16_t *>(text.utf16()), text.size(), out);
}

bool decodeUnpaddedInto(QByteArrayView piece, char *out) {
    return piece.size() % 4 == 0 &&
           decodeQuads(piece.data(), piece.size() / 4, reinterpret_cast<unsigned char *>(out));
}

bool decodeUnpaddedInto(QStringView piece, char *out) {
    return piece.size() % 4 == 0 && decodeQuads(reinterpret_cast<const char16_t *>(piece.utf16()),
                                                piece.size() / 4, reinterpret_cast<unsigned char *>(out));
}

} // namespace OrloBase64
