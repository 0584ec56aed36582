// Applying a state dictionary of 500 messages to the store: the first time (every row new) and as an
// unchanged repeat (what every poll costs while nothing happens: the same state, parsed anew from its
// answer), plus the same repeat arriving as a socket frame, and a state with one message more or less
// than the last. Each benchmark also parses the same bytes with QJsonDocument, in turn with its own
// operation (thread CPU time), and the counter "x_parse" is its cost as a multiple of that parse. Each
// runs five times; the "_min" and "_max" rows give the lowest and highest ratio of the five. The pushed
// frames of a growing conversation are measured at 100, 1,000 and 10,000 messages.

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

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using Clock = OrloBenchClock;

QByteArray stateBytesWith(int count) {
    QJsonArray messages;
    for (int i = 1; i <= count; ++i) {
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
}

QByteArray stateBytes() {
    static const QByteArray bytes = stateBytesWith(500);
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
        // An empty list shows nothing and is the last list the store read, so the next one is read
        // in full.
        store->applyStateDict(QJsonObject{{"messages", QJsonArray{}}});
        store->bootTtsPrimed = false;
        store->playedTtsIds.clear();
    }
};

double minOf(const std::vector<double> &v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

double maxOf(const std::vector<double> &v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Parses `bytes` (the reference, timed into `parse`), then times `apply` on the parsed object.
template <typename Apply> void parseThen(const QByteArray &bytes, double &parse, double &own, Apply &&apply) {
    const auto t0 = Clock::now();
    QJsonDocument doc = QJsonDocument::fromJson(bytes);
    const auto t1 = Clock::now();
    apply(doc.object());
    const auto t2 = Clock::now();
    parse += seconds(t0, t1);
    own += seconds(t1, t2);
}

void report(benchmark::State &state, double parse, double own) {
    if (parse > 0) {
        state.counters["x_parse"] = own / parse;
    }
    state.SetBytesProcessed(state.iterations() * stateBytes().size());
}

void BM_ParseReference(benchmark::State &state) {
    const QByteArray bytes = stateBytes();
    for (auto _ : state) {
        QJsonDocument doc = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_ApplyFirst(benchmark::State &state) {
    Harness h;
    double parse = 0, own = 0;
    for (auto _ : state) {
        state.PauseTiming();
        h.reset();
        state.ResumeTiming();
        parseThen(stateBytes(), parse, own, [&](const QJsonObject &dict) { h.store->applyStateDict(dict); });
    }
    if (h.store->messages().size() != 500) {
        state.SkipWithError("the state was not applied");
    }
    report(state, parse, own);
}

void BM_ApplyUnchangedRepeat(benchmark::State &state) {
    Harness h;
    h.store->applyStateDict(QJsonDocument::fromJson(stateBytes()).object());
    double parse = 0, own = 0;
    for (auto _ : state) {
        parseThen(stateBytes(), parse, own, [&](const QJsonObject &dict) { h.store->applyStateDict(dict); });
    }
    report(state, parse, own);
}

void BM_FrameUnchangedRepeat(benchmark::State &state) {
    Harness h;
    const QByteArray frame = frameBytes();
    h.store->applyWebSocketMessage(frame, QStringLiteral("http://127.0.0.1:1"));
    double parse = 0, own = 0;
    for (auto _ : state) {
        // The frame goes in as bytes; the parse only serves as the reference.
        parseThen(frame, parse, own, [&](const QJsonObject &) {
            h.store->applyWebSocketMessage(frame, QStringLiteral("http://127.0.0.1:1"));
        });
    }
    report(state, parse, own);
}

// A new message at the end, then gone again: the rows before it stay as they are.
void BM_ApplyOneMoreOrLess(benchmark::State &state) {
    Harness h;
    const QByteArray fewer = stateBytes();
    const QByteArray more = stateBytesWith(501);
    h.store->applyStateDict(QJsonDocument::fromJson(fewer).object());
    qsizetype i = 0;
    double parse = 0, own = 0;
    for (auto _ : state) {
        parseThen(++i % 2 ? more : fewer, parse, own,
                  [&](const QJsonObject &dict) { h.store->applyStateDict(dict); });
    }
    report(state, parse, own);
}

double processSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Applies a frame and waits until the store shows `rows` messages (large frames are read on a worker
// thread).
void pushAndWait(Harness &h, const QByteArray &frame, qsizetype rows) {
    h.store->applyWebSocketMessage(frame, QStringLiteral("http://127.0.0.1:1"));
    while (h.store->messages().size() != rows) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// A conversation of range(0) messages that the PC pushes one message more at a time, as socket frames:
// each frame repeats the whole list with one new message at its end. "x_parse" is the CPU time of all
// threads as a multiple of a QJsonDocument parse of the same bytes; "gui_ms" the GUI thread's part.
void BM_FramePushOneMore(benchmark::State &state) {
    const int count = int(state.range(0));
    constexpr int kSteps = 16;
    std::vector<QByteArray> frames;
    for (int k = 0; k <= kSteps; ++k) {
        frames.push_back("{\"state\":" + stateBytesWith(count + k) + "}");
    }
    Harness h;
    pushAndWait(h, frames.front(), count);
    size_t next = 1;
    double parse = 0, own = 0, gui = 0;
    for (auto _ : state) {
        if (next == frames.size()) {
            state.PauseTiming();
            h.reset();
            pushAndWait(h, frames.front(), count);
            next = 1;
            state.ResumeTiming();
        }
        const QByteArray &frame = frames.at(next);
        const auto t0 = Clock::now();
        QJsonDocument doc = QJsonDocument::fromJson(frame);
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(doc);
        const double p0 = processSeconds();
        pushAndWait(h, frame, count + qsizetype(next));
        const double p1 = processSeconds();
        const auto t2 = Clock::now();
        parse += seconds(t0, t1);
        own += p1 - p0;
        gui += seconds(t1, t2);
        ++next;
    }
    if (parse > 0) {
        state.counters["x_parse"] = own / parse;
    }
    state.counters["gui_ms"] = 1000.0 * gui / double(state.iterations());
    state.counters["all_ms"] = 1000.0 * own / double(state.iterations());
}

} // namespace

#define ORLO_RUNS                                                                                            \
    Unit(benchmark::kMicrosecond)                                                                            \
        ->Repetitions(5)                                                                                     \
        ->ReportAggregatesOnly(true)                                                                         \
        ->ComputeStatistics("min", minOf)                                                                    \
        ->ComputeStatistics("max", maxOf)
BENCHMARK(BM_ParseReference)->ORLO_RUNS;
BENCHMARK(BM_ApplyFirst)->ORLO_RUNS;
BENCHMARK(BM_ApplyUnchangedRepeat)->ORLO_RUNS;
BENCHMARK(BM_FrameUnchangedRepeat)->ORLO_RUNS;
BENCHMARK(BM_ApplyOneMoreOrLess)->ORLO_RUNS;
BENCHMARK(BM_FramePushOneMore)->Arg(100)->Arg(1000)->Arg(10000)->ORLO_RUNS;

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
