#pragma once

#include <optional>
#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

// Standard base64 (RFC 4648 alphabet, "=" padding) for the envelope cipher, where the encoding runs
// over every sealed byte: encoding writes straight into the caller's buffer, and strict decoding
// reads 8-bit or 16-bit text without converting it first (vectorised where the processor allows).
namespace OrloBase64 {

// Characters written for `bytes` input bytes, padding included.
constexpr qsizetype encodedSize(qsizetype bytes) {
    return (bytes + 2) / 3 * 4;
}

// Writes encodedSize(size) characters to `out`.
void encodeInto(const char *data, qsizetype size, char *out);
QByteArray encode(QByteArrayView bytes);

// Strict decoding: the length is a multiple of 4, "=" appears only as one or two padding characters at
// the end, every other character is in the alphabet, and nothing is skipped (no white space, no line
// breaks). Nothing on any violation.
std::optional<QByteArray> decodeStrict(QByteArrayView text);
std::optional<QByteArray> decodeStrict(QStringView text);

// The decoded length of a text that decodeStrict() accepts (padding taken off), or -1 when its length
// or padding already rule it out.
qsizetype decodedSize(QByteArrayView text);
qsizetype decodedSize(QStringView text);

// Decodes into `out`, which holds at least decodedSize(text) bytes; false on any violation (the
// contents of `out` are then unspecified).
bool decodeStrictInto(QByteArrayView text, char *out);
bool decodeStrictInto(QStringView text, char *out);

// For decoding a long text piece by piece: a piece from the middle, whose length is a multiple of 4
// and which may hold no padding at all. Writes size / 4 * 3 bytes.
bool decodeUnpaddedInto(QByteArrayView piece, char *out);
bool decodeUnpaddedInto(QStringView piece, char *out);

} // namespace OrloBase64
