// Sealing and opening JSON bodies of 1 KiB, 64 KiB and 1 MiB, compared with raw OpenSSL AES-256-GCM and
// with base64 encoding of the same bytes. Each benchmark times its operation and both references in
// turns (batches of about 4 MiB each, thread CPU time), so all three see the same machine; the
// counters "x_raw_gcm" and "x_base64" are the operation's cost as a multiple of each reference,
// "x_gcm_base64" as a multiple of the two together (the target: at most 1.3).
//
// "Seal" takes a body object to the text sent on the wire, "Open" takes the received text to the object
// inside, as the HTTP core and the socket do; the "ViaObject" forms go through the envelope as a JSON
// object (encryptJson / decryptEnvelope with Qt's JSON writer and parser around them).
#include "OrloBenchClock.h"
#include "records/OrloCrypto.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using Clock = OrloBenchClock;

const QString &key() {
    static const QString k = QString::fromLatin1(QByteArray(32, '\x42').toBase64());
    return k;
}

// A request-like body whose compact JSON text is about `bytes` long.
QJsonObject body(qint64 bytes) {
    QByteArray text;
    text.reserve(bytes);
    const char *words[] = {"turn ", "on ", "the ", "lights ", "and ", "read ", "my ", "mail ", "please "};
    for (int i = 0; text.size() < bytes - 60; ++i)
        text += words[i % 9];
    return QJsonObject{
        {"text", QString::fromLatin1(text)}, {"cid", "c-123"}, {"lang", "en"}, {"auto_speak", true}};
}

QByteArray bodyBytes(qint64 bytes) {
    return QJsonDocument(body(bytes)).toJson(QJsonDocument::Compact);
}

double minOf(const std::vector<double> &v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

bool rawSeal(const QByteArray &key32, const QByteArray &plain, QByteArray &out) {
    unsigned char iv[12];
    RAND_bytes(iv, 12);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    out.resize(plain.size() + 16);
    auto *dst = reinterpret_cast<unsigned char *>(out.data());
    bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) == 1 &&
              EVP_EncryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char *>(key32.data()),
                                 iv) == 1 &&
              EVP_EncryptUpdate(ctx, dst, &len, reinterpret_cast<const unsigned char *>(plain.data()),
                                int(plain.size())) == 1 &&
              EVP_EncryptFinal_ex(ctx, dst + len, &len) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, dst + plain.size()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

bool rawOpen(const QByteArray &key32, const QByteArray &iv, const QByteArray &sealed, QByteArray &out) {
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    const int ctLen = int(sealed.size() - 16);
    out.resize(ctLen);
    QByteArray tag = sealed.right(16);
    bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char *>(key32.data()),
                                 reinterpret_cast<const unsigned char *>(iv.data())) == 1 &&
              EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &len,
                                reinterpret_cast<const unsigned char *>(sealed.data()), ctLen) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data()) == 1 &&
              EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(out.data()) + len, &len) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

// --- the references alone, for their absolute speed ---------------------------------------------------

void BM_RawGcmSeal(benchmark::State &state) {
    const QByteArray plain = bodyBytes(state.range(0));
    const QByteArray k(32, '\x42');
    QByteArray out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rawSeal(k, plain, out));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Sealed once with a fixed nonce, so that the open reference opens real data.
QByteArray fixedSeal(const QByteArray &k, const QByteArray &iv, const QByteArray &plain) {
    QByteArray sealed(plain.size() + 16, Qt::Uninitialized);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    auto *dst = reinterpret_cast<unsigned char *>(sealed.data());
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char *>(k.data()),
                       reinterpret_cast<const unsigned char *>(iv.data()));
    EVP_EncryptUpdate(ctx, dst, &len, reinterpret_cast<const unsigned char *>(plain.data()),
                      int(plain.size()));
    EVP_EncryptFinal_ex(ctx, dst + len, &len);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, dst + plain.size());
    EVP_CIPHER_CTX_free(ctx);
    return sealed;
}

void BM_RawGcmOpen(benchmark::State &state) {
    const QByteArray plain = bodyBytes(state.range(0));
    const QByteArray k(32, '\x42');
    const QByteArray iv(12, '\x01');
    const QByteArray sealed = fixedSeal(k, iv, plain);
    QByteArray out;
    for (auto _ : state) {
        if (!rawOpen(k, iv, sealed, out))
            state.SkipWithError("reference open failed");
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Base64(benchmark::State &state) {
    const QByteArray plain = bodyBytes(state.range(0));
    for (auto _ : state) {
        QByteArray b = plain.toBase64();
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// --- the envelope cipher --------------------------------------------------------------------------------

QByteArray sealedText(qint64 bytes) {
    return *OrloCrypto::encryptJsonText(body(bytes), key());
}

// Runs `op` (false on failure) and the references in turns and reports the ratios.
template <typename Op> void againstReferences(benchmark::State &state, bool opening, Op &&op) {
    const int64_t n = state.range(0);
    const QByteArray plain = bodyBytes(n);
    const QByteArray k(32, '\x42');
    const QByteArray iv(12, '\x01');
    const QByteArray sealed = fixedSeal(k, iv, plain);
    QByteArray out;
    // Batches of about 4 MiB: long enough that each side runs in its steady state (its buffers come
    // back from the allocator warm), short enough that the three sides share what the machine does.
    const int batch = int(std::max<int64_t>(4, (4 << 20) / n));
    double own = 0, gcm = 0, b64 = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < batch; ++i) {
            if (!op())
                state.SkipWithError("the operation failed");
        }
        const auto t1 = Clock::now();
        for (int i = 0; i < batch; ++i) {
            benchmark::DoNotOptimize(opening ? rawOpen(k, iv, sealed, out) : rawSeal(k, plain, out));
            benchmark::ClobberMemory();
        }
        const auto t2 = Clock::now();
        for (int i = 0; i < batch; ++i) {
            QByteArray b = plain.toBase64();
            benchmark::DoNotOptimize(b.data());
        }
        const auto t3 = Clock::now();
        own += std::chrono::duration<double>(t1 - t0).count();
        gcm += std::chrono::duration<double>(t2 - t1).count();
        b64 += std::chrono::duration<double>(t3 - t2).count();
    }
    if (gcm > 0 && b64 > 0) {
        state.counters["x_raw_gcm"] = own / gcm;
        state.counters["x_base64"] = own / b64;
        state.counters["x_gcm_base64"] = own / (gcm + b64);
    }
    state.SetBytesProcessed(state.iterations() * batch * n);
}

void BM_SealJson(benchmark::State &state) {
    const QJsonObject obj = body(state.range(0));
    againstReferences(state, false, [&] {
        auto text = OrloCrypto::encryptJsonText(obj, key());
        benchmark::DoNotOptimize(text);
        return text.has_value();
    });
}

void BM_SealJsonViaObject(benchmark::State &state) {
    const QJsonObject obj = body(state.range(0));
    againstReferences(state, false, [&] {
        auto env = OrloCrypto::encryptJson(obj, key());
        if (!env)
            return false;
        QByteArray text = QJsonDocument(*env).toJson(QJsonDocument::Compact);
        benchmark::DoNotOptimize(text.data());
        return true;
    });
}

void BM_OpenEnvelope(benchmark::State &state) {
    const QByteArray text = sealedText(state.range(0));
    againstReferences(state, true, [&] {
        auto received = OrloCrypto::openJsonText(text, key());
        benchmark::DoNotOptimize(received);
        return received.opened;
    });
}

void BM_OpenEnvelopeViaObject(benchmark::State &state) {
    const QByteArray text = sealedText(state.range(0));
    againstReferences(state, true, [&] {
        auto obj = OrloCrypto::decryptEnvelope(QJsonDocument::fromJson(text).object(), key());
        benchmark::DoNotOptimize(obj);
        return obj.has_value();
    });
}

// Upload chunks: bytes in, sealed bytes out, no JSON.
void BM_EncryptBytes(benchmark::State &state) {
    const QByteArray plain = bodyBytes(state.range(0));
    againstReferences(state, false, [&] {
        auto sealed = OrloCrypto::encryptBytes(plain, key());
        benchmark::DoNotOptimize(sealed);
        return sealed.has_value();
    });
}

// Each size five times; the "_min" rows give the lowest ratio of the five.
#define ORLO_SIZES                                                                                           \
    Arg(1 << 10)                                                                                             \
        ->Arg(64 << 10)                                                                                      \
        ->Arg(1 << 20)                                                                                       \
        ->Repetitions(5)                                                                                     \
        ->ReportAggregatesOnly(true)                                                                         \
        ->ComputeStatistics("min", minOf)
BENCHMARK(BM_RawGcmSeal)->ORLO_SIZES;
BENCHMARK(BM_RawGcmOpen)->ORLO_SIZES;
BENCHMARK(BM_Base64)->ORLO_SIZES;
BENCHMARK(BM_SealJson)->ORLO_SIZES;
BENCHMARK(BM_SealJsonViaObject)->ORLO_SIZES;
BENCHMARK(BM_OpenEnvelope)->ORLO_SIZES;
BENCHMARK(BM_OpenEnvelopeViaObject)->ORLO_SIZES;
BENCHMARK(BM_EncryptBytes)->ORLO_SIZES;

} // namespace

BENCHMARK_MAIN();
