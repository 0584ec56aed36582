// Applying a state dictionary of 500 messages to the store: the first time (every row new) and as an
// unchanged repeat (what every poll costs while nothing happens), plus the same repeat arriving as a
// socket frame. The counter "x_parse" is the cost as a multiple of parsing the same bytes with
// QJsonDocument, measured in the same run.

#include "OrloBenchClock.h"
#include "platform/OrloFakePathMonitor.h"
#include "platform/OrloMemorySecureStore.h"
#include "records/OrloPrefs.h"
#include "store/OrloAppStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace {

using Clock = OrloBenchClock;

QByteArray stateBytes() {
    static const QByteArray bytes = [] {
        QJsonArray messages;
        for (int i = 1; i <= 500; ++i) {
            const bool user = i % 2 == 1;
            QString text =
                user ? QStringLiteral("Could you look at item %1 and tell me what changed since yesterday?")
                     : QStringLiteral("Item %1 changed in three places: the header, the totals table and "
                                      "the notes. The totals went up by four percent.");
            messages.append(QJsonObject{{"id", i},
                                        {"ts", 1700000000.0 + i},
                                        {"role", user ? "user" : "assistant"},
                                        {"source", user ? "text" : "orlo"},
                                        {"text", text.arg(i)},
                                        {"tts_id", user ? 0 : 10000 + i}});
        }
        const QJsonObject state{{"state", "idle"},
                                {"status_text", "Ready"},
                                {"busy", false},
                                {"active_cid", "c-1"},
                                {"active_title", "Weekly report"},
                                {"pinned_cids", QJsonArray{"c-1", "c-2"}},
                                {"lang", "en"},
                                {"ui_theme", "dark"},
                                {"auto_speak", true},
                                {"messages", messages},
                                {"latest_tts_id", 10500},
                                {"recent_tts_ids", QJsonArray{10500, 10498, 10496}}};
        return QJsonDocument(state).toJson(QJsonDocument::Compact);
    }();
    return bytes;
}

QByteArray frameBytes() {
    static const QByteArray bytes = "{\"state\":" + stateBytes() + "}";
    return bytes;
}

struct Harness {
    QTemporaryDir dir;
    QSettings settings{dir.filePath(QStringLiteral("bench.ini")), QSettings::IniFormat};
    OrloMemorySecureStore secure;
    std::unique_ptr<OrloAppStore> store;

    Harness() {
        OrloAppStoreDeps deps;
        deps.prefs = new OrloPrefs(&settings, &secure);
        deps.makeVoice = false;
        deps.pathMonitor = new OrloFakePathMonitor;
        deps.deviceLanguages = QStringList{QStringLiteral("en")};
        deps.deviceName = QStringLiteral("bench");
        store = std::make_unique<OrloAppStore>(deps);
    }
    // Back to a store that has shown nothing yet.
    void reset() {
        store->setMessages({});
        store->bootTtsPrimed = false;
        store->playedTtsIds.clear();
    }
};

double &parseSecondsPerIteration() {
    static double s = 0;
    return s;
}

void report(benchmark::State &state, double own) {
    if (parseSecondsPerIteration() > 0) {
        state.counters["x_parse"] = own / parseSecondsPerIteration();
    }
    state.SetBytesProcessed(state.iterations() * stateBytes().size());
}

void BM_ParseReference(benchmark::State &state) {
    const QByteArray bytes = stateBytes();
    const auto start = Clock::now();
    for (auto _ : state) {
        QJsonDocument doc = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(doc);
    }
    parseSecondsPerIteration() =
        std::chrono::duration<double>(Clock::now() - start).count() / state.iterations();
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_ApplyFirst(benchmark::State &state) {
    Harness h;
    const QJsonObject dict = QJsonDocument::fromJson(stateBytes()).object();
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        h.reset();
        state.ResumeTiming();
        const auto start = Clock::now();
        h.store->applyStateDict(dict);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    if (h.store->messages().size() != 500) {
        state.SkipWithError("the state was not applied");
    }
    report(state, seconds / state.iterations());
}

void BM_ApplyUnchangedRepeat(benchmark::State &state) {
    Harness h;
    const QJsonObject dict = QJsonDocument::fromJson(stateBytes()).object();
    h.store->applyStateDict(dict);
    const auto start = Clock::now();
    for (auto _ : state) {
        h.store->applyStateDict(dict);
    }
    report(state, std::chrono::duration<double>(Clock::now() - start).count() / state.iterations());
}

void BM_FrameUnchangedRepeat(benchmark::State &state) {
    Harness h;
    const QByteArray frame = frameBytes();
    h.store->applyWebSocketMessage(frame, QStringLiteral("http://127.0.0.1:1"));
    const auto start = Clock::now();
    for (auto _ : state) {
        h.store->applyWebSocketMessage(frame, QStringLiteral("http://127.0.0.1:1"));
    }
    report(state, std::chrono::duration<double>(Clock::now() - start).count() / state.iterations());
}

} // namespace

BENCHMARK(BM_ParseReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ApplyFirst)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ApplyUnchangedRepeat)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameUnchangedRepeat)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
