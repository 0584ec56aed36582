// Sealing and opening JSON bodies of 1 KiB, 64 KiB and 1 MiB, compared with raw OpenSSL AES-256-GCM and
// with base64 encoding of the same bytes, both measured in the same run. The counters "x_raw_gcm" and
// "x_base64" are the cost of the envelope operation as a multiple of each reference, "x_gcm_base64" as
// a multiple of the two together (the target: at most 1.3).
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
#include <map>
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

// Seconds per iteration of each reference, keyed by name and size: the fastest of its repetitions, the
// one least disturbed by whatever else the machine runs.
std::map<std::pair<std::string, int64_t>, double> &references() {
    static std::map<std::pair<std::string, int64_t>, double> r;
    return r;
}

void keepReference(const char *name, int64_t n, double seconds) {
    auto [it, inserted] = references().try_emplace({name, n}, seconds);
    if (!inserted && seconds < it->second)
        it->second = seconds;
}

double minOf(const std::vector<double> &v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

double perIteration(Clock::time_point start, benchmark::State &state) {
    return std::chrono::duration<double>(Clock::now() - start).count() / double(state.iterations());
}

void report(benchmark::State &state, const char *gcmRef, double own) {
    const int64_t n = state.range(0);
    const auto gcm = references().find({gcmRef, n});
    const auto b64 = references().find({"base64", n});
    if (gcm != references().end() && gcm->second > 0)
        state.counters["x_raw_gcm"] = own / gcm->second;
    if (b64 != references().end() && b64->second > 0)
        state.counters["x_base64"] = own / b64->second;
    if (gcm != references().end() && b64 != references().end())
        state.counters["x_gcm_base64"] = own / (gcm->second + b64->second);
    state.SetBytesProcessed(state.iterations() * n);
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

// --- references, registered first so they run first -------------------------------------------------

void BM_RawGcmSeal(benchmark::State &state) {
    const QByteArray plain = bodyBytes(state.range(0));
    const QByteArray k(32, '\x42');
    QByteArray out;
    const auto start = Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(rawSeal(k, plain, out));
        benchmark::ClobberMemory();
    }
    keepReference("gcm_seal", state.range(0), perIteration(start, state));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_RawGcmOpen(benchmark::State &state) {
    const QByteArray plain = bodyBytes(state.range(0));
    const QByteArray k(32, '\x42');
    const QByteArray iv(12, '\x01');
    QByteArray sealed;
    {
        // Seal once with the fixed nonce so the reference opens real data.
        EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
        int len = 0;
        sealed.resize(plain.size() + 16);
        auto *dst = reinterpret_cast<unsigned char *>(sealed.data());
        EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char *>(k.data()),
                           reinterpret_cast<const unsigned char *>(iv.data()));
        EVP_EncryptUpdate(ctx, dst, &len, reinterpret_cast<const unsigned char *>(plain.data()),
                          int(plain.size()));
        EVP_EncryptFinal_ex(ctx, dst + len, &len);
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, dst + plain.size());
        EVP_CIPHER_CTX_free(ctx);
    }
    QByteArray out;
    const auto start = Clock::now();
    for (auto _ : state) {
        if (!rawOpen(k, iv, sealed, out))
            state.SkipWithError("reference open failed");
        benchmark::ClobberMemory();
    }
    keepReference("gcm_open", state.range(0), perIteration(start, state));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Base64(benchmark::State &state) {
    const QByteArray plain = bodyBytes(state.range(0));
    const auto start = Clock::now();
    for (auto _ : state) {
        QByteArray b = plain.toBase64();
        benchmark::DoNotOptimize(b.data());
    }
    keepReference("base64", state.range(0), perIteration(start, state));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// --- the envelope cipher --------------------------------------------------------------------------------

QByteArray sealedText(qint64 bytes) {
    return *OrloCrypto::encryptJsonText(body(bytes), key());
}

void BM_SealJson(benchmark::State &state) {
    const QJsonObject obj = body(state.range(0));
    const auto start = Clock::now();
    for (auto _ : state) {
        auto text = OrloCrypto::encryptJsonText(obj, key());
        if (!text)
            state.SkipWithError("seal failed");
        benchmark::DoNotOptimize(text);
    }
    report(state, "gcm_seal", perIteration(start, state));
}

void BM_SealJsonViaObject(benchmark::State &state) {
    const QJsonObject obj = body(state.range(0));
    const auto start = Clock::now();
    for (auto _ : state) {
        auto env = OrloCrypto::encryptJson(obj, key());
        if (!env)
            state.SkipWithError("seal failed");
        QByteArray text = QJsonDocument(*env).toJson(QJsonDocument::Compact);
        benchmark::DoNotOptimize(text.data());
    }
    report(state, "gcm_seal", perIteration(start, state));
}

void BM_OpenEnvelope(benchmark::State &state) {
    const QByteArray text = sealedText(state.range(0));
    const auto start = Clock::now();
    for (auto _ : state) {
        auto received = OrloCrypto::openJsonText(text, key());
        if (!received.opened)
            state.SkipWithError("open failed");
        benchmark::DoNotOptimize(received);
    }
    report(state, "gcm_open", perIteration(start, state));
}

void BM_OpenEnvelopeViaObject(benchmark::State &state) {
    const QByteArray text = sealedText(state.range(0));
    const auto start = Clock::now();
    for (auto _ : state) {
        auto obj = OrloCrypto::decryptEnvelope(QJsonDocument::fromJson(text).object(), key());
        if (!obj)
            state.SkipWithError("open failed");
        benchmark::DoNotOptimize(obj);
    }
    report(state, "gcm_open", perIteration(start, state));
}

// Upload chunks: bytes in, sealed bytes out, no JSON.
void BM_EncryptBytes(benchmark::State &state) {
    const QByteArray plain = bodyBytes(state.range(0));
    const auto start = Clock::now();
    for (auto _ : state) {
        auto sealed = OrloCrypto::encryptBytes(plain, key());
        if (!sealed)
            state.SkipWithError("seal failed");
        benchmark::DoNotOptimize(sealed);
    }
    report(state, "gcm_seal", perIteration(start, state));
}

// Each size five times; "_min" rows give the fastest repetition, and the ratios on them compare the
// fastest runs of both sides.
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
