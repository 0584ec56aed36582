// Reading 2,000 messages of the PC into chat messages. The counter "x_parse" is the reader's cost as a
// multiple of parsing the same bytes with QJsonDocument, measured in the same run.

#include "store/conversation/OrloMessageReader.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// A realistic mix: user requests, assistant replies with clips and segments, image markers, files, and
// runs of IDE agent replies that the reader joins.
QByteArray messageBytes() {
    // Built once on the first call and then shared, so both benchmarks work on identical bytes and
    // neither times the building.
    static const QByteArray bytes = [] {
        QJsonArray messages;
        for (int i = 1; i <= 2000; ++i) {
            QJsonObject m{{"id", i}, {"ts", 1700000000.0 + i * 7}};
            // 2,000 messages give 400 of each remainder. Cases 2 and 3 are neighbours, so the
            // agent replies come in runs of two: ids 2 and 3, then 7 and 8, each run ended by a
            // user message.
            switch (i % 5) {
            case 0:
                m.insert("role", "user");
                m.insert("source", "text");
                m.insert("text",
                         QStringLiteral("[Image uploaded: img-%1] What is in this picture, item %1?").arg(i));
                break;
            case 1:
                m.insert("role", "assistant");
                m.insert("source", "orlo");
                m.insert("text",
                         QStringLiteral("Item %1 changed in three places: the header, the totals table and "
                                        "the notes. The totals went up by four percent.")
                             .arg(i));
                m.insert("tts_id", 10000 + i);
                // Both ranges lie inside the text, which is over 100 characters long. For i = 1
                // the clips are 10001 and 20001; the offsets of the three id groups keep clip ids
                // from colliding across messages.
                m.insert("tts_segments",
                         QJsonArray{QJsonObject{{"tts_id", 10000 + i}, {"start", 0}, {"end", 40}},
                                    QJsonObject{{"tts_id", 20000 + i}, {"start", 41}, {"end", 90}}});
                break;
            case 2:
            case 3:
                m.insert("role", "assistant");
                m.insert("source", "antigravity");
                m.insert("text", QStringLiteral("Edited src/file_%1.cpp: 12 lines changed.").arg(i));
                // Clip ids are strings in a list here but a plain number in case 1, so the reader
                // meets both forms.
                m.insert("tts_ids", QJsonArray{QString::number(30000 + i)});
                break;
            default:
                m.insert("role", "user");
                m.insert("source", "text");
                m.insert("text", QStringLiteral("Here is the report for %1").arg(i));
                m.insert("files", QJsonArray{QJsonObject{{"id", QStringLiteral("f%1").arg(i)},
                                                         {"name", "report.pdf"},
                                                         {"size", "204800"},
                                                         {"mime", "application/pdf"}}});
                break;
            }
            messages.append(m);
        }
        return QJsonDocument(messages).toJson(QJsonDocument::Compact);
    }();
    return bytes;
}

// Stays 0 until the reference has run; the reader's benchmark checks for that before dividing.
double &parseSecondsPerIteration() {
    static double s = 0;
    return s;
}

void BM_ParseJsonReference(benchmark::State &state) {
    const QByteArray bytes = messageBytes();
    const auto start = Clock::now();
    for (auto _ : state) {
        QJsonDocument doc = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(doc);
    }
    // The library may call this function several times with growing iteration counts; each call
    // overwrites the figure, so the last one stands.
    parseSecondsPerIteration() =
        std::chrono::duration<double>(Clock::now() - start).count() / state.iterations();
    state.SetItemsProcessed(state.iterations() * 2000);
}

void BM_ReadMessages(benchmark::State &state) {
    // Parsed before the clock starts, so "x_parse" holds the reader's work alone, without the JSON
    // parsing it is compared with.
    const QJsonArray items = QJsonDocument::fromJson(messageBytes()).array();
    qsizetype shown = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        // The list is destroyed at the end of each pass, so freeing the messages counts too, as
        // freeing the document does in the reference.
        const QList<OrloMessage> messages = OrloMessageReader::parseMessages(items);
        shown = messages.size();
        benchmark::DoNotOptimize(messages);
    }
    const double own = std::chrono::duration<double>(Clock::now() - start).count() / state.iterations();
    if (parseSecondsPerIteration() > 0) {
        state.counters["x_parse"] = own / parseSecondsPerIteration();
    }
    // Messages that came out, which joining can make fewer than the 2,000 that went in; the item
    // rate below counts the input.
    state.counters["shown"] = double(shown);
    state.SetItemsProcessed(state.iterations() * 2000);
}

} // namespace

// Benchmarks run in the order they are registered, so the reference must stay first or "x_parse"
// is left out.
BENCHMARK(BM_ParseJsonReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadMessages)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
