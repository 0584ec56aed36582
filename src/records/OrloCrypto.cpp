#include "records/OrloCrypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <QJsonDocument>

#include <memory>

namespace OrloCrypto {

namespace {

struct CtxFree {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

inline bool isB64Char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Strict standard base64: the RFC 4648 alphabet, "=" padding required, no characters skipped.
std::optional<QByteArray> strictBase64(const QString &text) {
    const QString t = text.trimmed();
    if (t.size() % 4 != 0)
        return std::nullopt;
    const QByteArray ascii = t.toLatin1();
    if (ascii.size() != t.size())
        return std::nullopt;
    qsizetype pad = 0;
    if (ascii.endsWith("=="))
        pad = 2;
    else if (ascii.endsWith('='))
        pad = 1;
    for (qsizetype i = 0; i < ascii.size() - pad; ++i) {
        if (!isB64Char(ascii.at(i)))
            return std::nullopt;
    }
    auto r = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    if (r.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return std::nullopt;
    return r.decoded;
}

std::optional<QByteArray> keyBytes(const QString &keyB64) {
    if (keyB64.trimmed().isEmpty())
        return std::nullopt;
    auto key = strictBase64(keyB64);
    if (!key || key->size() != kKeyBytes)
        return std::nullopt;
    return key;
}

// Scrubs a copy of the key once it is no longer needed.
struct KeyScrub {
    QByteArray &bytes;
    ~KeyScrub() { OPENSSL_cleanse(bytes.data(), size_t(bytes.size())); }
};

} // namespace

bool isValidKeyB64(const QString &keyB64) {
    auto key = keyBytes(keyB64);
    if (!key)
        return false;
    KeyScrub scrub{*key};
    return true;
}

std::optional<SealedBytes> encryptBytes(const QByteArray &plain, const QString &keyB64) {
    auto key = keyBytes(keyB64);
    if (!key)
        return std::nullopt;
    KeyScrub scrub{*key};
    // EVP takes int lengths.
    if (plain.size() > qsizetype(INT_MAX - kTagBytes))
        return std::nullopt;

    unsigned char nonce[kNonceBytes];
    if (RAND_bytes(nonce, kNonceBytes) != 1)
        return std::nullopt;

    CtxPtr ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return std::nullopt;
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr,
                           reinterpret_cast<const unsigned char *>(key->constData()), nonce) != 1)
        return std::nullopt;

    QByteArray out(plain.size() + kTagBytes, Qt::Uninitialized);
    auto *dst = reinterpret_cast<unsigned char *>(out.data());
    int len = 0;
    if (!plain.isEmpty() &&
        EVP_EncryptUpdate(ctx.get(), dst, &len, reinterpret_cast<const unsigned char *>(plain.constData()),
                          int(plain.size())) != 1)
        return std::nullopt;
    int total = len;
    if (EVP_EncryptFinal_ex(ctx.get(), dst + total, &len) != 1)
        return std::nullopt;
    total += len;
    if (total != plain.size())
        return std::nullopt;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, dst + total) != 1)
        return std::nullopt;

    const QByteArray iv(reinterpret_cast<const char *>(nonce), kNonceBytes);
    return SealedBytes{out, QString::fromLatin1(iv.toBase64())};
}

std::optional<QByteArray> decryptBytes(const QString &ivB64, const QString &ctB64, const QString &keyB64) {
    auto key = keyBytes(keyB64);
    if (!key)
        return std::nullopt;
    KeyScrub scrub{*key};
    const auto iv = strictBase64(ivB64);
    if (!iv || iv->size() != kNonceBytes)
        return std::nullopt;
    const auto sealed = strictBase64(ctB64);
    if (!sealed || sealed->size() < kTagBytes || sealed->size() > qsizetype(INT_MAX))
        return std::nullopt;
    const qsizetype ctLen = sealed->size() - kTagBytes;

    CtxPtr ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return std::nullopt;
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr,
                           reinterpret_cast<const unsigned char *>(key->constData()),
                           reinterpret_cast<const unsigned char *>(iv->constData())) != 1)
        return std::nullopt;

    QByteArray out(ctLen, Qt::Uninitialized);
    int len = 0;
    if (ctLen > 0 &&
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &len,
                          reinterpret_cast<const unsigned char *>(sealed->constData()), int(ctLen)) != 1)
        return std::nullopt;
    int total = len;
    QByteArray tag = sealed->right(kTagBytes);
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1)
        return std::nullopt;
    // The tag is checked here; until it verifies nothing of the plaintext leaves this function.
    if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + total, &len) != 1) {
        OPENSSL_cleanse(out.data(), size_t(out.size()));
        return std::nullopt;
    }
    total += len;
    if (total != ctLen)
        return std::nullopt;
    return out;
}

std::optional<QJsonObject> encryptJson(const QJsonObject &object, const QString &keyB64) {
    const QByteArray plain = QJsonDocument(object).toJson(QJsonDocument::Compact);
    auto sealed = encryptBytes(plain, keyB64);
    if (!sealed)
        return std::nullopt;
    return QJsonObject{{QStringLiteral("e2ee"), QLatin1String(kEnvelopeVersion)},
                       {QStringLiteral("iv"), sealed->ivB64},
                       {QStringLiteral("ct"), QString::fromLatin1(sealed->cipherAndTag.toBase64())}};
}

std::optional<QJsonObject> decryptEnvelope(const QJsonObject &envelope, const QString &keyB64) {
    const QJsonValue tag = envelope.value(QLatin1String("e2ee"));
    if (!tag.isString() || tag.toString().trimmed().toLower() != QLatin1String(kEnvelopeVersion))
        return std::nullopt;
    const QJsonValue iv = envelope.value(QLatin1String("iv"));
    const QJsonValue ct = envelope.value(QLatin1String("ct"));
    if (!iv.isString() || !ct.isString())
        return std::nullopt;
    auto plain = decryptBytes(iv.toString(), ct.toString(), keyB64);
    if (!plain)
        return std::nullopt;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(*plain, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace OrloCrypto
