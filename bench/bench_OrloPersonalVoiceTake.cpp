// A 7.9 s take on its way to the PC: building the "/enroll-step" body from the WAV bytes (base64 inside
// a JSON object) and sealing it as the HTTP core does (OrloCrypto::encryptJsonText), against
// OrloCrypto::encryptBytes sealing as many bytes as the body's text in the same run. Both are timed in
// turns on the thread's processor time; "ratio" is ours / the reference (lower is better).

#include "OrloBenchClock.h"
#include "records/OrloCrypto.h"
#include "store/voice/OrloPersonalVoiceBodies.h"
#include "store/voice/PersonalVoiceLiveRecorder.h"

#include <benchmark/benchmark.h>

#include <QJsonDocument>

#include <cmath>

namespace {

using Clock = OrloBenchClock;

const QString &key() {
    static const QString k = QString::fromLatin1(QByteArray(32, '\x42').toBase64());
    return k;
}

// 7.9 s of 48 kHz mono 16-bit speech-like sound, as the recorder writes it.
QByteArray take() {
    const int frames = int(std::lround(7.9 * PersonalVoiceLiveRecorder::kSampleRate));
    QByteArray pcm(qsizetype(frames) * 2, Qt::Uninitialized);
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / PersonalVoiceLiveRecorder::kSampleRate;
        const auto v = qint16(6000 * std::sin(2 * M_PI * 180 * t) + 2000 * std::sin(2 * M_PI * 1270 * t));
        pcm[2 * i] = char(v & 0xFF);
        pcm[2 * i + 1] = char((v >> 8) & 0xFF);
    }
    return PersonalVoiceLiveRecorder::wavHeader(quint32(pcm.size())) + pcm;
}

void BM_EnrollStepBodySealed(benchmark::State &state) {
    const QByteArray wav = take();
    const qsizetype bodyBytes =
        QJsonDocument(OrloPersonalVoiceBodies::enrollStep(QStringLiteral("ch_1"), 3,
                                                          QStringLiteral("My Voice"), wav, true))
            .toJson(QJsonDocument::Compact)
            .size();
    const QByteArray plain(bodyBytes, 'x');
    double ours = 0;
    double reference = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const QJsonObject body = OrloPersonalVoiceBodies::enrollStep(QStringLiteral("ch_1"), 3,
                                                                     QStringLiteral("My Voice"), wav, true);
        const std::optional<QByteArray> sealed = OrloCrypto::encryptJsonText(body, key());
        const auto t1 = Clock::now();
        const auto raw = OrloCrypto::encryptBytes(plain, key());
        const auto t2 = Clock::now();
        if (!sealed || !raw) {
            state.SkipWithError("sealing failed");
            return;
        }
        benchmark::DoNotOptimize(sealed->constData());
        benchmark::DoNotOptimize(&*raw);
        ours += std::chrono::duration<double>(t1 - t0).count();
        reference += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["take_bytes"] = double(wav.size());
    state.counters["body_bytes"] = double(bodyBytes);
    state.counters["ours_ms"] = ours / n * 1000;
    state.counters["seal_only_ms"] = reference / n * 1000;
    state.counters["ratio"] = reference > 0 ? ours / reference : 0;
}

} // namespace

BENCHMARK(BM_EnrollStepBodySealed)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
