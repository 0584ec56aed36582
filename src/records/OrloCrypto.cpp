#include "records/OrloCrypto.h"

#include "records/OrloBase64.h"
#include "records/OrloJsonWriter.h"

#include <QJsonDocument>
#include <QVarLengthArray>

#include <climits>
#include <cstring>
#include <memory>
#include <strings.h>

// Last: the OpenSSL calls below go through the library loaded on first use.
#include "platform/OrloOpenSslLibrary.h"

namespace OrloCrypto {

namespace {

struct CtxFree {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// Sealed bytes are encoded and decoded in pieces of this size (a multiple of 3 bytes, 4 characters),
// so that each piece is still in the cache when the cipher or the encoder reads it.
constexpr qsizetype kPieceBytes = 3 * 4096;
constexpr qsizetype kPieceChars = kPieceBytes / 3 * 4;

// The 32 key bytes of a usable key text (trimmed, strict base64), into `out`.
bool decodeKey(const QString &keyB64, unsigned char out[kKeyBytes]) {
    const QStringView t = QStringView(keyB64).trimmed();
    if (t.isEmpty() || OrloBase64::decodedSize(t) != kKeyBytes) {
        return false;
    }
    return OrloBase64::decodeStrictInto(t, reinterpret_cast<char *>(out));
}

// AES-256-GCM contexts with the key schedule of the key text last used on this thread. Setting up a
// context costs more than sealing a small body, and every request uses the same key; a new nonce
// restarts a context without touching its key.
struct CipherCache {
    QString keyText;
    CtxPtr seal;
    CtxPtr open;
};

CtxPtr newContext(bool forSealing, const unsigned char *key) {
    CtxPtr ctx(EVP_CIPHER_CTX_new()); // libcrypto is loaded (contextsFor)
    if (!ctx) {
        return {};
    }
    const auto init = forSealing ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
    if (init(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
        init(ctx.get(), nullptr, nullptr, key, nullptr) != 1) {
        return {};
    }
    return ctx;
}

CipherCache *contextsFor(const QString &keyB64) {
    thread_local CipherCache cache;
    if (cache.seal && cache.open && cache.keyText == keyB64) {
        return &cache;
    }
    cache = CipherCache{};
    unsigned char key[kKeyBytes];
    // libcrypto is loaded for the first usable key; without it nothing is sealed or opened, and
    // every caller fails as it does for a bad key.
    if (decodeKey(keyB64, key) && OrloOpenSslLibrary::load()) {
        cache.seal = newContext(true, key);
        cache.open = newContext(false, key);
    }
    explicit_bzero(key, sizeof key);
    if (!cache.seal || !cache.open) {
        cache = CipherCache{};
        return nullptr;
    }
    cache.keyText = keyB64;
    return &cache;
}

// Seals `plain` under a fresh nonce. `sink` receives the sealed stream (ciphertext, then the tag) in
// pieces of kPieceBytes, the last one shorter.
template <typename Emit>
bool sealStream(EVP_CIPHER_CTX *ctx, const char *plain, qsizetype size, unsigned char nonce[kNonceBytes],
                Emit &&sink) {
    // EVP takes int lengths.
    if (size > qsizetype(INT_MAX - kTagBytes)) {
        return false;
    }
    if (RAND_bytes(nonce, kNonceBytes) != 1 ||
        EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, nonce) != 1) {
        return false;
    }
    unsigned char piece[kPieceBytes + kTagBytes];
    const auto *in = reinterpret_cast<const unsigned char *>(plain);
    qsizetype done = 0;
    while (size - done > kPieceBytes) {
        int len = 0;
        if (EVP_EncryptUpdate(ctx, piece, &len, in + done, int(kPieceBytes)) != 1 || len != kPieceBytes) {
            return false;
        }
        sink(piece, kPieceBytes);
        done += kPieceBytes;
    }
    const int rest = int(size - done);
    int len = 0;
    if (rest > 0 && EVP_EncryptUpdate(ctx, piece, &len, in + done, rest) != 1) {
        return false;
    }
    int total = len;
    if (total != rest || EVP_EncryptFinal_ex(ctx, piece + total, &len) != 1 || len != 0 ||
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, piece + total) != 1) {
        return false;
    }
    sink(piece, qsizetype(rest) + kTagBytes);
    return true;
}

// Opens sealed bytes given as base64 text (8-bit or 16-bit) with the nonce's 12 bytes. The text is
// decoded piece by piece straight into the cipher; the plaintext leaves only when the tag verifies.
template <typename View>
std::optional<QByteArray> openStream(EVP_CIPHER_CTX *ctx, const unsigned char nonce[kNonceBytes], View text) {
    const qsizetype sealedSize = OrloBase64::decodedSize(text);
    if (sealedSize < kTagBytes || sealedSize > qsizetype(INT_MAX)) {
        return std::nullopt;
    }
    const qsizetype ctSize = sealedSize - kTagBytes;
    if (EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, nonce) != 1) {
        return std::nullopt;
    }
    QByteArray plain(ctSize, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(plain.data());
    unsigned char piece[kPieceBytes + kTagBytes + 8];
    qsizetype chars = 0;
    qsizetype written = 0;
    const auto fail = [&plain]() -> std::optional<QByteArray> {
        OPENSSL_cleanse(plain.data(), size_t(plain.size()));
        return std::nullopt;
    };
    // Whole pieces while more than one piece (plus the tag and padding) remains.
    while (text.size() - chars > kPieceChars + 24) {
        if (!OrloBase64::decodeUnpaddedInto(text.sliced(chars, kPieceChars),
                                            reinterpret_cast<char *>(piece))) {
            return fail();
        }
        int len = 0;
        if (EVP_DecryptUpdate(ctx, out + written, &len, piece, int(kPieceBytes)) != 1 || len != kPieceBytes) {
            return fail();
        }
        written += kPieceBytes;
        chars += kPieceChars;
    }
    // The rest: the last ciphertext bytes and the tag.
    const View last = text.sliced(chars);
    const qsizetype lastBytes = OrloBase64::decodedSize(last);
    if (lastBytes != sealedSize - written ||
        !OrloBase64::decodeStrictInto(last, reinterpret_cast<char *>(piece))) {
        return fail();
    }
    const qsizetype lastCt = lastBytes - kTagBytes;
    int len = 0;
    if (lastCt > 0 &&
        (EVP_DecryptUpdate(ctx, out + written, &len, piece, int(lastCt)) != 1 || len != lastCt)) {
        return fail();
    }
    written += lastCt;
    if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, piece + lastCt) != 1) {
        return fail();
    }
    // The tag is checked here; until it verifies nothing of the plaintext leaves this function.
    if (EVP_DecryptFinal_ex(ctx, out + written, &len) != 1 || len != 0 || written != ctSize) {
        return fail();
    }
    return plain;
}

bool decodeNonce(QStringView text, unsigned char out[kNonceBytes]) {
    const QStringView t = text.trimmed();
    return OrloBase64::decodedSize(t) == kNonceBytes &&
           OrloBase64::decodeStrictInto(t, reinterpret_cast<char *>(out));
}

bool decodeNonce(QByteArrayView text, unsigned char out[kNonceBytes]) {
    return OrloBase64::decodedSize(text) == kNonceBytes &&
           OrloBase64::decodeStrictInto(text, reinterpret_cast<char *>(out));
}

bool isVersionTag(QStringView tag) {
    return tag.trimmed().compare(QLatin1String(kEnvelopeVersion), Qt::CaseInsensitive) == 0;
}

// The same test for a wire value that is printable ASCII with its blanks taken off.
bool isVersionTag(QByteArrayView tag) {
    return QLatin1StringView(tag).compare(QLatin1String(kEnvelopeVersion), Qt::CaseInsensitive) == 0;
}

// The string members of an envelope as it is written on the wire: a flat JSON object whose keys and
// values are plain strings (printable ASCII, no escapes). Anything else is left to the JSON parser.
struct WireEnvelope {
    QByteArrayView tag, iv, ct;
};

const char *skipBlanks(const char *p, const char *end) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) {
        ++p;
    }
    return p;
}

// A plain string starting at the quote `p`; its end is the next quote, and it holds no backslash. The
// nonce and the sealed bytes are not searched for one: a backslash there (an escape, perhaps of a
// quote) fails their strict decoding, and the text then goes to the parser.
bool plainString(const char *&p, const char *end, QByteArrayView *out, bool base64 = false) {
    if (p >= end || *p != '"') {
        return false;
    }
    const char *start = p + 1;
    const auto *close = static_cast<const char *>(std::memchr(start, '"', size_t(end - start)));
    if (!close || (!base64 && std::memchr(start, '\\', size_t(close - start)))) {
        return false;
    }
    *out = QByteArrayView(start, close - start);
    p = close + 1;
    return true;
}

bool isPrintableAscii(QByteArrayView s) {
    for (const char c : s) {
        if (uchar(c) < 0x20 || uchar(c) > 0x7e) {
            return false;
        }
    }
    return true;
}

std::optional<WireEnvelope> scanWireEnvelope(const QByteArray &text) {
    const char *p = text.constData();
    const char *end = p + text.size();
    p = skipBlanks(p, end);
    if (p >= end || *p++ != '{') {
        return std::nullopt;
    }
    WireEnvelope env;
    bool haveTag = false, haveIv = false, haveCt = false;
    p = skipBlanks(p, end);
    if (p < end && *p == '}') {
        return std::nullopt;
    }
    while (true) {
        QByteArrayView key, value;
        p = skipBlanks(p, end);
        if (!plainString(p, end, &key)) {
            return std::nullopt;
        }
        p = skipBlanks(p, end);
        if (p >= end || *p++ != ':') {
            return std::nullopt;
        }
        // Keys are compared as bytes: anything unusual (and a repeated key) goes to the parser.
        if (!isPrintableAscii(key)) {
            return std::nullopt;
        }
        p = skipBlanks(p, end);
        if (!plainString(p, end, &value, key == "iv" || key == "ct")) {
            return std::nullopt;
        }
        bool *seen = key == "e2ee" ? &haveTag : key == "iv" ? &haveIv : key == "ct" ? &haveCt : nullptr;
        if (seen) {
            if (*seen) {
                return std::nullopt;
            }
            *seen = true;
            (key == "e2ee" ? env.tag : key == "iv" ? env.iv : env.ct) = value;
        } else if (!isPrintableAscii(value)) {
            return std::nullopt;
        }
        p = skipBlanks(p, end);
        if (p >= end) {
            return std::nullopt;
        }
        if (*p == ',') {
            ++p;
            continue;
        }
        if (*p++ != '}') {
            return std::nullopt;
        }
        break;
    }
    if (skipBlanks(p, end) != end || !haveTag || !haveIv || !haveCt || !isPrintableAscii(env.tag)) {
        return std::nullopt;
    }
    return env;
}

// Blanks around a wire value, as trimming the parsed string would take them off (only spaces can
// stand unescaped in a JSON string).
QByteArrayView trimSpaces(QByteArrayView s) {
    while (!s.isEmpty() && s.front() == ' ') {
        s = s.sliced(1);
    }
    while (!s.isEmpty() && s.back() == ' ') {
        s.chop(1);
    }
    return s;
}

std::optional<QByteArray> openWire(const WireEnvelope &env, EVP_CIPHER_CTX *ctx) {
    unsigned char nonce[kNonceBytes];
    if (!decodeNonce(trimSpaces(env.iv), nonce)) {
        return std::nullopt;
    }
    return openStream(ctx, nonce, trimSpaces(env.ct));
}

// The plaintext inside an envelope object, under the rules of decryptEnvelope().
std::optional<QByteArray> openEnvelopeObject(const QJsonObject &envelope, const QString &keyB64) {
    const QJsonValue tag = envelope.value(QLatin1String("e2ee"));
    if (!tag.isString() || !isVersionTag(tag.toString())) {
        return std::nullopt;
    }
    const QJsonValue iv = envelope.value(QLatin1String("iv"));
    const QJsonValue ct = envelope.value(QLatin1String("ct"));
    if (!iv.isString() || !ct.isString()) {
        return std::nullopt;
    }
    return decryptBytes(iv.toString(), ct.toString(), keyB64);
}

} // namespace

std::optional<QJsonObject> parseJsonObject(const QByteArray &text) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    return doc.object();
}

bool isValidKeyB64(const QString &keyB64) {
    return contextsFor(keyB64) != nullptr;
}

std::optional<SealedBytes> encryptBytes(const QByteArray &plain, const QString &keyB64) {
    CipherCache *c = contextsFor(keyB64);
    if (!c) {
        return std::nullopt;
    }
    QByteArray out(plain.size() + kTagBytes, Qt::Uninitialized);
    qsizetype at = 0;
    unsigned char nonce[kNonceBytes];
    const bool ok = sealStream(c->seal.get(), plain.constData(), plain.size(), nonce,
                               [&](const unsigned char *piece, qsizetype n) {
                                   std::memcpy(out.data() + at, piece, size_t(n));
                                   at += n;
                               });
    if (!ok || at != out.size()) {
        return std::nullopt;
    }
    return SealedBytes{out, QString::fromLatin1(OrloBase64::encode(
                                QByteArrayView(reinterpret_cast<const char *>(nonce), kNonceBytes)))};
}

std::optional<QByteArray> decryptBytes(const QString &ivB64, const QString &ctB64, const QString &keyB64) {
    CipherCache *c = contextsFor(keyB64);
    unsigned char nonce[kNonceBytes];
    if (!c || !decodeNonce(QStringView(ivB64), nonce)) {
        return std::nullopt;
    }
    return openStream(c->open.get(), nonce, QStringView(ctB64).trimmed());
}

std::optional<QByteArray> encryptJsonText(const QJsonObject &object, const QString &keyB64) {
    CipherCache *c = contextsFor(keyB64);
    if (!c) {
        return std::nullopt;
    }
    const QByteArray plain = OrloJsonWriter::compact(object);
    // Members in the order Qt's JSON writer puts them, so the text is what writing encryptJson()'s
    // object gives: {"ct":"...","e2ee":"aes-256-gcm-v1","iv":"..."}.
    static constexpr char kHead[] = "{\"ct\":\"";
    static constexpr char kMiddle[] = "\",\"e2ee\":\"aes-256-gcm-v1\",\"iv\":\"";
    static constexpr char kTail[] = "\"}";
    constexpr qsizetype headSize = sizeof kHead - 1, middleSize = sizeof kMiddle - 1,
                        tailSize = sizeof kTail - 1;
    constexpr qsizetype ivChars = OrloBase64::encodedSize(kNonceBytes);
    const qsizetype ctChars = OrloBase64::encodedSize(plain.size() + kTagBytes);
    QByteArray text(headSize + ctChars + middleSize + ivChars + tailSize, Qt::Uninitialized);
    char *const ct = text.data() + headSize;
    qsizetype at = 0;
    unsigned char nonce[kNonceBytes];
    const bool ok = sealStream(c->seal.get(), plain.constData(), plain.size(), nonce,
                               [&](const unsigned char *piece, qsizetype n) {
                                   OrloBase64::encodeInto(reinterpret_cast<const char *>(piece), n, ct + at);
                                   at += OrloBase64::encodedSize(n);
                               });
    if (!ok || at != ctChars) {
        return std::nullopt;
    }
    std::memcpy(text.data(), kHead, headSize);
    char *const middle = ct + ctChars;
    std::memcpy(middle, kMiddle, middleSize);
    OrloBase64::encodeInto(reinterpret_cast<const char *>(nonce), kNonceBytes, middle + middleSize);
    std::memcpy(middle + middleSize + ivChars, kTail, tailSize);
    return text;
}

std::optional<QJsonObject> encryptJson(const QJsonObject &object, const QString &keyB64) {
    const auto sealed = encryptBytes(OrloJsonWriter::compact(object), keyB64);
    if (!sealed) {
        return std::nullopt;
    }
    return QJsonObject{{QStringLiteral("e2ee"), QLatin1String(kEnvelopeVersion)},
                       {QStringLiteral("iv"), sealed->ivB64},
                       {QStringLiteral("ct"), QLatin1String(OrloBase64::encode(sealed->cipherAndTag))}};
}

std::optional<QJsonObject> decryptEnvelope(const QJsonObject &envelope, const QString &keyB64) {
    const auto plain = openEnvelopeObject(envelope, keyB64);
    if (!plain) {
        return std::nullopt;
    }
    return parseJsonObject(*plain);
}

ReceivedJson openJsonText(const QByteArray &text, const QString &keyB64) {
    return openJsonTextWith(text, keyB64, parseJsonObject);
}

ReceivedJson openJsonTextWith(const QByteArray &text, const QString &keyB64, const JsonTextParser &parse) {
    CipherCache *c = keyB64.isEmpty() ? nullptr : contextsFor(keyB64);
    // An envelope as written on the wire is opened without parsing it as JSON; the scan gives up at
    // the first member of any other kind, so other answers cost it next to nothing.
    if (c) {
        if (const auto wire = scanWireEnvelope(text); wire && isVersionTag(trimSpaces(wire->tag))) {
            if (const auto plain = openWire(*wire, c->open.get())) {
                if (auto opened = parse(*plain)) {
                    return ReceivedJson{std::move(opened), true};
                }
            }
        }
    }
    ReceivedJson received{parse(text), false};
    if (c && received.object && received.object->contains(QLatin1String("e2ee"))) {
        if (const auto plain = openEnvelopeObject(*received.object, keyB64)) {
            if (auto opened = parse(*plain)) {
                received = ReceivedJson{std::move(opened), true};
            }
        }
    }
    return received;
}

} // namespace OrloCrypto
