// Uploading a 64 MiB file to the fake PC on loopback in 192 KiB chunks through the store (three in
// flight), plain and sealed. The counter "x_plain_post" is the cost as a multiple of one plain POST of
// the same bytes through QNetworkAccessManager to the same fake PC, measured in the same run.

#include "FakePc.h"

#include "platform/OrloFakePathMonitor.h"
#include "platform/OrloMemorySecureStore.h"
#include "records/OrloPrefs.h"
#include "store/conversation/OrloUploader.h"
#include "store/OrloAppStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>

#include <qcoro/qcoronetworkreply.h>

#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;
// 67108864 bytes. In chunks of 192 KiB (196608 bytes) that is 341 full ones and a last one of
// 65536 bytes, 342 in all.
constexpr qint64 kBytes = 64LL * 1024 * 1024;

// The same bytes are kept twice: in memory as the body of the plain POST, and on disk because the
// store uploads from a file URL.
struct Fixture {
    QTemporaryDir dir;
    QString path;
    QByteArray bytes;
    FakePc pc;

    Fixture() {
        bytes = QByteArray(kBytes, Qt::Uninitialized);
        // The fixed seed gives the same content on every run. The fill writes 16777216 words of
        // four bytes, which covers the uninitialized buffer exactly because kBytes is a multiple
        // of 4.
        QRandomGenerator rng(7);
        rng.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        path = dir.filePath(QStringLiteral("upload.bin"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.close();
        pc.start();
        pc.setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/chunk"),
                    FakePc::Reply::json({{"ok", true}}));
        pc.setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/complete"),
                    FakePc::Reply::json({{"ok", true}}));
        pc.setReply(QStringLiteral("POST"), QStringLiteral("/bench/plain"),
                    FakePc::Reply::json({{"ok", true}}));
    }
};

// Built on first use, which is inside a benchmark and so after main has created the application
// object.
Fixture &fixture() {
    static Fixture f;
    return f;
}

struct StoreHarness {
    QTemporaryDir dir;
    QSettings settings{dir.filePath(QStringLiteral("bench.ini")), QSettings::IniFormat};
    OrloMemorySecureStore secure;
    std::unique_ptr<OrloAppStore> store;

    explicit StoreHarness(bool sealed) {
        auto *prefs = new OrloPrefs(&settings, &secure);
        const QString key = sealed ? QString::fromLatin1(QByteArray(32, 'b').toBase64()) : QString();
        prefs->saveManualPairing(QStringLiteral("Bench"), fixture().pc.baseUrl(), QString(),
                                 QStringLiteral("tok"), key, QStringLiteral("pc-bench"));
        // The fake PC is shared and outlives each harness, so its key is set anew for each one;
        // otherwise a run would meet the key of the run before it.
        fixture().pc.setE2eeKey(key.toLatin1());
        OrloAppStoreDeps deps;
        deps.prefs = prefs;
        deps.makeVoice = false;
        deps.pathMonitor = new OrloFakePathMonitor;
        deps.deviceLanguages = QStringList{QStringLiteral("en")};
        deps.deviceName = QStringLiteral("bench");
        store = std::make_unique<OrloAppStore>(deps);
    }
};

double &plainSecondsPerIteration() {
    static double s = 0;
    return s;
}

// The body is taken by value so that the coroutine keeps its own reference across the suspension;
// QByteArray shares its data, so the 64 MiB are not copied for it. The manager is a bare pointer
// and must outlive the task, which holds as the caller waits for the result.
QCoro::Task<bool> plainPost(QNetworkAccessManager *nam, QByteArray body) {
    QNetworkRequest req(QUrl(fixture().pc.baseUrl() + QStringLiteral("/bench/plain")));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    QNetworkReply *reply = nam->post(req, body);
    co_await reply;
    // Only queues the deletion for the event loop, so reading error() on the next line is still
    // valid.
    reply->deleteLater();
    co_return reply->error() == QNetworkReply::NoError;
}

void BM_PlainPostReference(benchmark::State &state) {
    Fixture &f = fixture();
    QNetworkAccessManager nam;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool ok = QCoro::waitFor(plainPost(&nam, f.bytes));
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        if (!ok) {
            state.SkipWithError("the plain POST failed");
        }
        // Comes after the clock has been read, so clearing does not count in the time that
        // x_plain_post is based on.
        f.pc.clearRequests();
    }
    plainSecondsPerIteration() = seconds / state.iterations();
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void runChunked(benchmark::State &state, bool sealed) {
    Fixture &f = fixture();
    // Pairing and building the store happen before the loop and are not timed. Each run gets a
    // store of its own, while the fake PC and the file are shared.
    StoreHarness h(sealed);
    const QUrl url = QUrl::fromLocalFile(f.path);
    const qint64 chunks = OrloUploader::chunkCount(kBytes);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const OrloUploadResult r = QCoro::waitFor(h.store->uploadFileChunksParallel(
            url, QStringLiteral("bench-upload"), kBytes, OrloUploader::kChunkSize, chunks,
            QStringLiteral("orlo"), QStringLiteral("c")));
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        if (!r.ok) {
            state.SkipWithError("the chunked upload failed");
        }
        // The library keeps its own time beside the seconds summed here; the pause keeps the
        // clearing out of that one too.
        state.PauseTiming();
        f.pc.clearRequests();
        state.ResumeTiming();
    }
    // For example, 3 s over 5 uploads is 0.6 s each; against a plain POST of 0.4 s the counter
    // shows 1.5. Without a reference time it is left out.
    const double own = seconds / state.iterations();
    if (plainSecondsPerIteration() > 0) {
        state.counters["x_plain_post"] = own / plainSecondsPerIteration();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_ChunkedPlain(benchmark::State &state) {
    runChunked(state, false);
}

void BM_ChunkedSealed(benchmark::State &state) {
    runChunked(state, true);
}

} // namespace

// The reference is registered first because the chunked runs divide by its time. Wall time is used
// since much of an upload is spent waiting in the event loop, which CPU time would miss.
BENCHMARK(BM_PlainPostReference)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ChunkedPlain)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ChunkedSealed)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
